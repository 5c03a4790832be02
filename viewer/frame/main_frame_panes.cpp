// The frame's routing of the legend's and the map view's commands, and the
// menu states the panes set as they become active.
#include "viewer/frame/main_frame.h"

#include "viewer/dialogs/file_properties_dlg.h"
#include "viewer/dialogs/msg_select_dlg.h"
#include "viewer/legend/legend_view.h"
#include "viewer/table/grid_view.h"

#include <QApplication>
#include <QSet>

namespace {

// Commands handed to the legend. An ID added here is both routed and greyed by the loops below;
// 62029 alone has its own update handler, for its check mark.
constexpr UINT kLegendCommands[] = {62017, 62018, 62085, 62121, 62126, 62036, 62035,
                                    62174, 62019, 62020, 62021, 62134, 62029};

// Climbs from the widget through its parents to the first one of the pane's type, so a focused
// child counts as its pane. Null, or a widget outside such a pane, gives null.
template <typename Pane>
Pane* PaneOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* pane = qobject_cast<Pane*>(w))
            return pane;
    }
    return nullptr;
}

} // namespace

void CMainFrame::BuildPaneCommands()
{
    platform::CommandTable& commands = *m_commands;
    QSet<UINT> handled;
    for (UINT id : kLegendCommands) {
        // The ID is captured by value because the handler runs long after the loop has ended.
        commands.OnCommand(id, [this, id] { m_legend->OnCmdMsg(id); });
        handled.insert(id);
    }
    OnUpdateWithMenuState(62029, [this](platform::CmdUI& ui) { ui.SetCheck(m_legend->AttributeTableOn() ? 1 : 0); });
    for (UINT id : CMapView::CommandIds()) {
        commands.OnCommand(id, [this, id] { m_view->OnCmdMsg(id); });
        OnUpdateWithMenuState(id, [this](platform::CmdUI& ui) { m_view->OnUpdateCommand(ui); });
        handled.insert(id);
    }
    // These go to the view as well, but through OnMapCommand and OnUpdateMapCommand, not the pair
    // used above.
    for (UINT id : CMapView::MapCommandIds()) {
        commands.OnCommand(id, [this, id] { m_view->OnMapCommand(id); });
        OnUpdateWithMenuState(id, [this](platform::CmdUI& ui) { m_view->OnUpdateMapCommand(ui); });
    }
    for (UINT id : kLegendCommands) {
        // 62029 has its handler from above; the others need no rule of their own and are enabled
        // unless a pane has greyed them.
        if (id != 62029)
            OnUpdateWithMenuState(id);
    }
    // Items that other commands of the frame serve keep their handlers;
    // the states only grey them.
    OnUpdateWithMenuState(57601);
}

void CMainFrame::OnUpdateWithMenuState(UINT id, std::function<void(platform::CmdUI&)> update)
{
    m_commands->OnUpdateCommandUI(id, [this, id, update = std::move(update)](platform::CmdUI& ui) {
        // The order decides: enabled by default, then the command's own rule, then the pane's
        // grey, which wins even when the rule has just enabled the item. The grey is looked up at
        // each update, so later changes count.
        ui.Enable(true);
        if (update)
            update(ui);
        if (m_menuStates.IsGreyed(id))
            ui.Enable(false);
    });
}

void CMainFrame::SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed)
{
    m_menuStates.Apply(enabled, greyed);
    // The handlers read the states just applied, so the refresh has to come second.
    m_commands->UpdateCommandUI();
}

void CMainFrame::OnPaneActivated(QWidget* previous, QWidget* now)
{
    // The pane a widget belongs to (the view's text box is the view's).
    auto paneOf = [this](QWidget* widget) -> QWidget* {
        // Comparing with the member lets only this frame's own pane count, not another widget of
        // the same class.
        if (CLegendView* legend = PaneOf<CLegendView>(widget); legend && legend == m_legend)
            return legend;
        if (CGridView* table = PaneOf<CGridView>(widget); table && table == m_table)
            return table;
        if (CMapView* view = PaneOf<CMapView>(widget); view && view == m_view)
            return view;
        return nullptr;
    };
    // The panes differ on leaving: the legend is told of both directions, the table applies the
    // same states either way, and the view acts only when entered.
    auto setStates = [this](QWidget* pane, bool activate) {
        if (pane == m_legend) {
            m_legend->OnActivateView(activate);
        } else if (pane == m_table) {
            const MenuItemStates states = TableActivationStates();
            SetMenuItemStates(states.enabled, states.greyed);
        } else if (pane == m_view && activate) {
            m_view->OnActivateView(true);
        }
    };
    QWidget* left = paneOf(previous);
    QWidget* entered = paneOf(now);
    // Focus moving inside one pane, or between widgets outside the panes, changes no states.
    if (left == entered)
        return;
    // Leaving comes before entering so that the entered pane has the last word on an item both of
    // them set. When the focus goes outside the panes, only this half runs.
    if (left)
        setStates(left, false);
    if (entered)
        setStates(entered, true);
}

bool CMainFrame::CommandEnabled(UINT id)
{
    // Runs the update handlers at the time of asking, so the answer includes what the panes have
    // greyed.
    return m_commands->Update(id).IsEnabled();
}

bool CMainFrame::RunFrameCommand(UINT id)
{
    m_commands->Execute(id);
    // True whatever the command did; whether it is enabled is not checked here, that is what
    // CommandEnabled answers.
    return true;
}

void CMainFrame::ShowTableOf(CBaseObj* layer)
{
    if (!m_table)
        return;
    // A newly loaded table finds its layer in the legend again by file and
    // name; the linked one is only repainted.
    const bool linked = layer == m_table->LinkedLayer;
    // The comparison above is made before this call because the call may link the table to the new
    // layer. The table is set up again only if loading succeeded and the layer is another one.
    if (m_table->ShowLayerTable(layer) && !linked)
        m_table->OnInitialUpdate();
}

CBaseObj* CMainFrame::TableLayer()
{
    // Null both when there is no table and when the table shows no layer.
    return m_table ? m_table->LinkedLayer : nullptr;
}

void CMainFrame::RepaintTable()
{
    if (m_table)
        m_table->update();
}

bool CMainFrame::ObjectSelectOn()
{
    return m_view && m_view->ObjectSelectOn;
}

void CMainFrame::CenterOnRecord(int row)
{
    if (m_view)
        m_view->CenterOnRecord(row);
}

int CMainFrame::ChoosePointOrLine(const PointLineQuestion& question)
{
    CCMsgSelectDlg dialog(this);
    dialog.Caption = question.title.toStdString();
    dialog.Prompt = question.prompt.toStdString();
    dialog.Button1Text = question.first.toStdString();
    dialog.Button2Text = question.second.toStdString();
    dialog.Button3Text = question.cancel.toStdString();
    dialog.DoModal();
    // The answer is read from the dialog's Result, not from what DoModal returns.
    return dialog.Result;
}

void CMainFrame::ShowFileProperties(CBaseObj* layer)
{
    if (!layer)
        return;
    // The dialog is modal and ends with this call, so it does not keep the layer pointer beyond
    // it.
    CFilePropertiesDlg dialog(this);
    dialog.Layer = layer;
    dialog.DoModal();
}
