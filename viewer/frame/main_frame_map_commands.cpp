// The frame's commands that replace or change the map as a whole.
#include "viewer/frame/main_frame.h"

#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/legend/legend_view.h"
#include "viewer/workfile/new_map_scale.h"

#include "viewer/crs/new_map_file_dlg.h"
#include "viewer/layer/image_obj.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QUrl>

#include <algorithm>

namespace {

constexpr const char* kXmlFilter = "XML(*.xml)|*.xml|全て(*.*)|*.*||";

// Takes the last three characters alone, in any case: "a.XML" passes, "a.txt" does not, and a name
// shorter than three characters is refused.
bool IsWorkFileName(const QString& path) { return path.size() >= 3 && path.right(3).toLower() == "xml"; }

// Both the drag and the drop handler ask this, so they agree on what counts as a file. Links that
// are not local are left out, and null data gives an empty list.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data)
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

// A copy of the view's coordinate system, taken before and after a change of the defined layer so
// that the two can be compared.
struct MapSystem {
    int projModel = 0;
    int epsg = 0;
    std::string proj4;
    std::string name;
    bool operator==(const MapSystem& other) const
    {
        // Datums of one ellipsoid in one projection (JGD2000 and JGD2011
        // longitude and latitude) draw the same data in the same place.
        if (!proj4.empty() && !other.proj4.empty())
            return projModel == other.projModel && proj4 == other.proj4;
        // Without a projection text on both sides only the codes are left to compare. EPSG 4612
        // and 6668 with the same text are equal above, but differ here when either text is empty.
        // The name never takes part.
        return projModel == other.projModel && epsg == other.epsg;
    }
};

// The values are matched to the members by position, and projModel and epsg are both integers: a
// change of the member order in MapSystem must be made here too.
MapSystem SystemOf(const CDrawCtrl& view) { return {view.ProjModel, view.EPSG, view.Proj4, view.ProjName}; }

// Text for messages: "JGD2011" with 6668 gives "JGD2011 (EPSG:6668)", the code alone gives
// "EPSG:6668", and a name without a positive code stands by itself.
QString SystemText(const MapSystem& system)
{
    const QString name = QString::fromStdString(system.name);
    if (system.epsg > 0)
        return name.isEmpty() ? QStringLiteral("EPSG:%1").arg(system.epsg) : QStringLiteral("%1 (EPSG:%2)").arg(name).arg(system.epsg);
    return name.isEmpty() ? QStringLiteral("座標系なし") : name;
}

// Shape layers and image files hold coordinates of the system they were made
// in and are drawn as they are; GPS layers and the background follow the map.
bool FollowsMapSystem(const CBaseObj& layer)
{
    const int code = layer.Index;
    // Both ranges include their ends: codes 109 and 241 keep their own system, 110 and 200 follow
    // the map.
    return !((code >= 101 && code <= 109) || (code >= 201 && code <= 241));
}

// A background in another system leaves such layers off the map; the user
// would otherwise only see them vanish.
void TellLayersLeftBehind(CLegendView& legend, const MapSystem& before, const MapSystem& after)
{
    if (before == after)
        return;
    QStringList names;
    for (int i = 0; i < legend.topLevelItemCount(); ++i) {
        const CBaseObj* layer = CLegendView::LayerOf(legend.topLevelItem(i));
        // The defined layer is skipped because it is the background that brought the new system.
        // Items without a layer are passed over, and a layer without an alias is listed by its
        // name.
        if (layer && layer != legend.DefinedLayer() && !FollowsMapSystem(*layer))
            names << "・" + QString::fromStdString(layer->LayerAlias.empty() ? layer->Name : layer->LayerAlias);
    }
    if (names.isEmpty())
        return;
    // One arg call with three texts fills the placeholders in a single pass, so a "%2" inside a
    // layer or system name is not replaced. "%1", the old system, appears twice in the message.
    platform::AfxMessageBox(
        QStringLiteral("マップの座標系が「%1」から「%2」に変わりました。\n次のレイヤーは座標系を変えられないため、"
                       "表示されません。\n%3\n表示するには、「%1」の定義レイヤーを選ぶか、変更前に保存したマップを"
                       "開き直してください。")
            .arg(SystemText(before), SystemText(after), names.join("\n")),
        MB_OK | MB_ICONINFORMATION);
}

} // namespace

// Needs the command table, the defined-layer button and the level slider to exist already, since
// it connects to all three.
void CMainFrame::BuildMapCommands()
{
    platform::CommandTable& commands = *m_commands;
    commands.OnCommand(42801, [this] { OnOpenMap(); });
    commands.OnCommand(57600, [this] { OnNewMap(); });
    commands.OnCommand(57604, [this] { OnSaveAs(); });
    commands.OnCommandRange(kRecentFileFirst, kRecentFileFirst + 3, [this](UINT id) { OnRecentFile(id); });
    // An entry with no file is greyed. The offset from the first ID is the index in the list:
    // 57618 asks for File(2), the third entry.
    commands.OnUpdateCommandUIRange(kRecentFileFirst, kRecentFileFirst + 3, [this](platform::CmdUI& ui) {
        ui.Enable(!m_recentFiles.File(static_cast<int>(ui.Id() - kRecentFileFirst)).isEmpty());
    });
    commands.OnCommand(57601, [this] { OnSelectDefinedLayer(); });
    // The dialog bar's button follows the command, as bar controls follow
    // their handlers.
    OnUpdateWithMenuState(57601, [this](platform::CmdUI& ui) {
        // The chooser is a callable that may be empty; without one, both the menu item and the
        // button are disabled.
        const bool available = static_cast<bool>(GetDefinedLayerChooser());
        ui.Enable(available);
        m_definedButton->setEnabled(available);
    });
    commands.OnCommand(62072, [] {
        if (const DefinedLayerSettingsEditor& edit = GetDefinedLayerSettingsEditor())
            edit();
    });
    OnUpdateWithMenuState(62072, [](platform::CmdUI& ui) { ui.Enable(static_cast<bool>(GetDefinedLayerSettingsEditor())); });
    commands.OnCommand(62006, [this] { OnAllMeshShape(); });
    commands.OnCommand(62007, [this] { OnViewMeshShape(); });

    connect(m_definedButton, &QPushButton::clicked, this, [this] { OnDefinedLayerButton(); });
    // Only the release of the mouse applies a level, not keys or wheel.
    m_levelSlider->installEventFilter(this);

    // Runs the update handler once now, because the button gets its state from that handler and
    // would otherwise wait for the next menu update.
    commands.Update(57601);
    // The list is read before the menu is filled from it.
    m_recentFiles.ReadList();
    m_recentFiles.UpdateMenu(commands, kRecentFileFirst, QString::fromUtf8("最近使ったファイル"));
    setAcceptDrops(true);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_levelSlider && event->type() == QEvent::MouseButtonRelease) {
        // After the slider has taken the release and settled its position.
        QMetaObject::invokeMethod(this, [this] { OnLevelTrackbar(); }, Qt::QueuedConnection);
    }
    // The release is passed on, not consumed: returning true here would keep it from the slider,
    // which would never let go of its thumb.
    return QMainWindow::eventFilter(watched, event);
}

// --- Work files -------------------------------------------------------------------

std::optional<QString> CMainFrame::ChooseWorkFile(bool open)
{
    platform::FileDialogRequest request;
    request.open = open;
    request.defaultExtension = "xml";
    request.filter = kXmlFilter;
    // Only saving asks before an existing file is overwritten.
    request.promptOverwrite = !open;
    request.rememberKind = "WorkFile";
    std::optional<QString> chosen = platform::RunFileDialog(request, this);
    // An empty path counts as cancelled, so callers need only test whether there is a value.
    if (chosen && chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

void CMainFrame::OnOpenMap()
{
    const std::optional<QString> path = ChooseWorkFile(true);
    // The question about unsaved changes comes after the picker, so cancelling the picker never
    // raises it. If it is cancelled or the save fails, the current map stays.
    if (path && SaveModified())
        ReadWorkFile(*path);
}

// The result of the write is not needed here: WriteWorkFile tells the user about a failure itself
// and then keeps the old path and title.
void CMainFrame::OnSaveAs()
{
    if (const std::optional<QString> path = ChooseWorkFile(false))
        WriteWorkFile(*path);
}

void CMainFrame::OnRecentFile(UINT id)
{
    // Turns the command ID into a list index, 57616 into 0 and 57619 into 3. An empty entry does
    // nothing and asks nothing.
    const QString path = m_recentFiles.File(static_cast<int>(id - kRecentFileFirst));
    if (!path.isEmpty() && SaveModified())
        ReadWorkFile(path);
}

// Each file read replaces the one before: of "a.xml", "b.txt" and "c.XML", a is read, b is skipped
// without a question, and c is the map that remains. Cancelling the save question skips that file
// only; the loop goes on to the next.
void CMainFrame::OnDropFiles(const QStringList& files)
{
    for (const QString& file : files) {
        if (IsWorkFileName(file) && SaveModified())
            ReadWorkFile(file);
    }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any local file is accepted at this point, whatever its type; OnDropFiles picks out the work
    // files.
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OnDropFiles(files);
}

// --- New map ----------------------------------------------------------------------

void CMainFrame::OnNewMap()
{
    // Unlike opening a file, the save question comes before the dialog. Cancelling the dialog
    // still leaves the map as it was, because only ApplyNewMap clears it.
    if (!SaveModified())
        return;
    CNewMapFileDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    ApplyNewMap(dialog.Facts);
}

void CMainFrame::ApplyNewMap(const NewMapFileFacts& facts)
{
    // The table holds a pointer to its linked layer, so it is emptied before the legend drops the
    // layers.
    ClearTable();
    m_legend->ClearLayers();
    // With no path, a later save has to go through Save As and cannot overwrite the previous map's
    // file.
    m_mapPath.clear();
    SetDocumentTitle({});
    ShowDefinedLayerName();
    m_view->RebuildViewBuffer();

    // The corners may be given in either order: left 10 and right 4 become minX 4 and maxX 10,
    // with the centre at 7.
    const double minX = std::min(facts.WorldLeft, facts.WorldRight);
    const double maxX = std::max(facts.WorldLeft, facts.WorldRight);
    const double minY = std::min(facts.WorldTop, facts.WorldBottom);
    const double maxY = std::max(facts.WorldTop, facts.WorldBottom);
    const double cx = (minX + maxX) * 0.5;
    const double cy = (minY + maxY) * 0.5;

    // The system and scale must be in the view before the base layer is created, because the
    // legend fits the layer's scale limits to the map's units.
    CMapView& view = *m_view;
    view.ProjModel = facts.ProjModel;
    view.EPSG = facts.EPSG;
    view.ProjName = facts.ProjName;
    view.DatumName = facts.DatumName;
    view.Radius = facts.Radius;
    view.Factor = facts.Factor;
    view.UpPlus = facts.UpPlus;
    // A map without a system has no text either, not the previous map's.
    view.Proj4 = facts.ProjModel != -1 ? facts.CoordinateSystem().Proj4 : std::string();

    const int clientWidth = view.width();
    const int clientHeight = view.height();
    if (facts.BaseFileType == kBaseFileShape) {
        // The extent's width fills the window: 800 pixels over 4 units give 200 pixels per unit.
        // An extent of no width, such as a single point, keeps the present scale instead of
        // dividing by zero.
        if (maxX > minX)
            view.PixelsPerUnitX = clientWidth / (maxX - minX);
        const double ratio = facts.ProjModel == 2 ? NewMapUnitRatio(cx, cy, facts.Radius, facts.Factor) : 1.0;
        // In projection model 2 the two axes differ in scale: with 200 pixels per unit in X, a
        // ratio of 0.8 gives 250 in Y. In other models the ratio is 1 and both are equal.
        view.PixelsPerUnitY = view.PixelsPerUnitX / ratio;
    } else if (facts.BaseFileType == kBaseFileTiff || facts.BaseFileType == kBaseFileEcw
               || facts.BaseFileType == kBaseFileMrSid) {
        // These image types bring their own scale in the facts. A type in neither branch leaves
        // the view's scale unchanged.
        view.PixelsPerUnitX = facts.PixelsPerUnitX;
        view.PixelsPerUnitY = facts.PixelsPerUnitY;
    }

    // The world rectangle is passed as its upper left corner, then its lower right one, hence maxY
    // before minY.
    view.SetDeviceRectKeepScale(0, 0, clientWidth, clientHeight, minX, maxY, maxX, minY);
    view.SetWorldCenter(cx, cy);

    CBaseObj* layer = m_legend->CreateLayerFromFile(facts.BaseFilePath);
    if (!layer) {
        platform::AfxMessageBox(QString::fromUtf8("ファイルが読み込みエラーになります。ファイルが確認する必要です。"));
        // The new system and extent stay although the layer could not be made. The empty map
        // becomes the state that later changes are measured against.
        RememberSavedState();
        return;
    }
    // The legend has fitted the layer's scale limits to the map's units.
    if (facts.BaseFileType == kBaseFileTiff) {
        if (auto* image = dynamic_cast<CImageObj*>(layer)) {
            image->ProjModel = facts.ProjModel;
            image->UpPlus = facts.UpPlus;
        }
    }
    RequestFullRedraw();
    RememberSavedState();
    // The state just remembered would make this map look unchanged, so the flag records that it
    // has not been written to a file yet.
    m_newMapUnsaved = true;
}

// --- Defined layer and its level ---------------------------------------------------------

void CMainFrame::OnSelectDefinedLayer()
{
    if (const DefinedLayerChooser& choose = GetDefinedLayerChooser())
        ApplyDefinedLayerChoice(choose(), true);
}

// Same path as the menu command, except that the false leaves the button's text and the slider
// alone.
void CMainFrame::OnDefinedLayerButton()
{
    if (const DefinedLayerChooser& choose = GetDefinedLayerChooser())
        ApplyDefinedLayerChoice(choose(), false);
}

void CMainFrame::ApplyDefinedLayerChoice(const DefinedLayerChoice& choice, bool fromMenu)
{
    // A negative index means that nothing was chosen.
    if (choice.index < 0)
        return;
    // Checked before anything is changed, so a refused choice leaves the present background in
    // place.
    if (!m_legend->HasDefinedLayerClass(choice.index)) {
        platform::AfxMessageBox(QString::fromUtf8("「%1」の定義レイヤーはこのシステムで表示できません。")
                                    .arg(QString::fromStdString(choice.name)));
        return;
    }
    // Has to be copied before the layer is set or replaced, since that may give the view another
    // system.
    const MapSystem before = SystemOf(*m_view);
    if (CImageObj* defined = m_legend->DefinedLayer()) {
        // Choosing the layer already shown, compared by name, ends here without a redraw or a
        // message.
        if (defined->Name == choice.name)
            return;
        m_legend->ReplaceDefinedLayer(choice.index);
    } else if (!m_legend->SetDefinedLayer(choice.index, 0, 0)) {
        // No defined layer could be set, so the steps that depend on one are skipped.
        return;
    }
    // Layers of GPS positions take the new background's placing before
    // anything of them is edited, not only at their next drawing.
    for (int i = 0; i < m_legend->topLevelItemCount(); ++i)
        if (CBaseObj* layer = CLegendView::LayerOf(m_legend->topLevelItem(i)))
            layer->FollowView(m_view);
    RequestFullRedraw();
    TellLayersLeftBehind(*m_legend, before, SystemOf(*m_view));
    if (fromMenu) {
        m_definedButton->setText(QString::fromStdString(choice.name));
        m_levelSlider->setEnabled(true);
    }
}

// Reached through the event queue after the mouse is released, so the slider's value is already
// the final one. Without a defined layer there is no level to set and the slider is disabled.
void CMainFrame::OnLevelTrackbar()
{
    CImageObj* defined = m_legend->DefinedLayer();
    if (!defined) {
        m_levelSlider->setEnabled(false);
        return;
    }
    m_levelSlider->setEnabled(true);
    // The level is set first because the view then snaps to the level the defined layer has.
    defined->SetLevel(m_levelSlider->value());
    m_view->SnapToDefinedLevel();
    m_view->RedrawAll = 1;
    m_view->ClearBackBuffer();
    m_view->Invalidate();
}

// --- Mesh Shape files -------------------------------------------------------------------

void CMainFrame::OnAllMeshShape()
{
    // Both mesh commands write from the defined layer; without one the user is told to select it
    // and nothing is written.
    CImageObj* defined = m_legend->DefinedLayer();
    if (!defined) {
        platform::AfxMessageBox(QString::fromUtf8(
            "定義済みレイヤーを選択し、定義メッシュ作成できます。\n定義済みレイヤーない場合、作成できません。"));
        return;
    }
    defined->WriteAllMeshShape();
}

// Differs from OnAllMeshShape only in the writer it calls; the check for a defined layer is the
// same.
void CMainFrame::OnViewMeshShape()
{
    CImageObj* defined = m_legend->DefinedLayer();
    if (!defined) {
        platform::AfxMessageBox(QString::fromUtf8(
            "定義済みレイヤーを選択し、定義メッシュ作成できます。\n定義済みレイヤーない場合、作成できません。"));
        return;
    }
    defined->WriteViewMeshShape();
}
