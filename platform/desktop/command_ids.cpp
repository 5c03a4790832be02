/*
 * Routes numeric command ids to handlers and keeps one QAction per id in step with their state.
 * The builders turn tables into menus, toolbars and keys, and draw their actions from Action(), so
 * a click or key ends in Execute(). Execute() looks up the command handler, asks Update() whether
 * the id is enabled, and only then runs it. Registering a handler or running a command requests a
 * refresh, which is gathered into one pass on the event loop. Menus refresh their own items just
 * before they show.
 */
#include "platform/desktop/command_ids.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QRegularExpression>
#include <QSize>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

namespace platform {
namespace {

// Menu text without mnemonics and key text, for tooltips.
QString PlainText(const QString& menuText)
{
    QString text = menuText.section('\t', 0, 0);
    // The pattern is anchored at the end, so the key text must already be cut off:
    // "マップ読込(&L)\tCtrl+L" gives "マップ読込".
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    // A doubled ampersand stands for a literal one, so it is parked as \x01 while the single ones
    // are removed: "A && &B" becomes "A & B".
    text.replace("&&", "\x01").remove('&').replace('\x01', '&');
    return text;
}

} // namespace

CommandTable::CommandTable(QWidget* window) : QObject(window), window_(window) {}

CommandTable::~CommandTable() = default;

QAction* CommandTable::Action(UINT id)
{
    auto found = actions_.find(id);
    if (found != actions_.end())
        return found->second;
    // The window owns the action, so menus and toolbars that show it can be deleted without losing
    // it.
    auto* action = new QAction(window_);
    action->setData(id);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    if (window_)
        window_->addAction(action);
    actions_.emplace(id, action);
    return action;
}

void CommandTable::OnCommand(UINT id, std::function<void()> handler)
{
    commands_[id] = std::move(handler);
    // A new handler can change the enabled state of an id that has no update handler.
    ScheduleUpdate();
}

void CommandTable::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    commandRanges_.emplace_back(Range{first, last}, std::move(handler));
    ScheduleUpdate();
}

void CommandTable::OnUpdateCommandUI(UINT id, std::function<void(CmdUI&)> handler)
{
    updates_[id] = std::move(handler);
    ScheduleUpdate();
}

void CommandTable::OnUpdateCommandUIRange(UINT first, UINT last, std::function<void(CmdUI&)> handler)
{
    updateRanges_.emplace_back(Range{first, last}, std::move(handler));
    ScheduleUpdate();
}

// Returns a copy, so a handler may replace its own registration while it runs. An empty function
// stored for the id counts as none, and the search goes on to the ranges.
std::function<void()> CommandTable::CommandHandlerOf(UINT id) const
{
    if (auto found = commands_.find(id); found != commands_.end() && found->second)
        return found->second;
    // The latest range wins, as a later single handler does.
    for (auto it = commandRanges_.rbegin(); it != commandRanges_.rend(); ++it)
        if (id >= it->first.first && id <= it->first.last && it->second)
            return [handler = it->second, id] { handler(id); };
    return {};
}

std::function<void(CmdUI&)> CommandTable::UpdateHandlerOf(UINT id) const
{
    // An exact id wins over a range, whichever was registered later.
    if (auto found = updates_.find(id); found != updates_.end() && found->second)
        return found->second;
    for (auto it = updateRanges_.rbegin(); it != updateRanges_.rend(); ++it)
        if (id >= it->first.first && id <= it->first.last && it->second)
            return it->second;
    return {};
}

// A CmdUI starts enabled, so an update handler that sets nothing leaves the command enabled even
// without a command handler. Check and text are applied only when set; otherwise the action keeps
// what it had.
CmdUI CommandTable::Update(UINT id)
{
    CmdUI state(id);
    if (auto update = UpdateHandlerOf(id))
        update(state);
    else
        state.Enable(static_cast<bool>(CommandHandlerOf(id)));

    if (auto found = actions_.find(id); found != actions_.end()) {
        QAction* action = found->second;
        action->setEnabled(state.IsEnabled());
        if (state.Check() >= 0) {
            action->setCheckable(true);
            action->setChecked(state.Check() != 0);
        }
        if (state.TextSet())
            action->setText(state.Text());
    }
    return state;
}

bool CommandTable::Execute(UINT id)
{
    auto handler = CommandHandlerOf(id);
    // The state is worked out afresh here, because the action may still show an older one.
    if (!handler || !Update(id).IsEnabled())
        return false;
    handler();
    ScheduleUpdate();
    return true;
}

void CommandTable::UpdateCommandUI()
{
    // Cleared before the loop, so that a request made by an update handler schedules another pass
    // instead of being lost.
    updateScheduled_ = false;
    for (const auto& [id, action] : actions_)
        Update(id);
}

void CommandTable::ScheduleUpdate()
{
    if (updateScheduled_)
        return;
    updateScheduled_ = true;
    // Zero delay runs this once control is back in the event loop, so a series of registrations
    // costs one pass. If UpdateCommandUI() was called directly meanwhile, the flag is clear and
    // the timer does nothing.
    QTimer::singleShot(0, this, [this] {
        if (updateScheduled_)
            UpdateCommandUI();
    });
}

void CommandTable::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->menu())
                Update(action->data().toUInt());
    });
}

// Consumes rows from the shared index until one is shallower than depth, and leaves that row to
// the caller. With depths 1 (submenu), 2, 1, the inner call takes the second row and the outer
// call continues with the third.
void CommandTable::AddEntries(QMenu* menu, std::span<const MenuEntry> entries, std::size_t& index, int depth)
{
    while (index < entries.size() && entries[index].depth >= depth) {
        const MenuEntry& entry = entries[index++];
        if (!entry.text) {
            menu->addSeparator();
        } else if (entry.id == 0) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(entry.text));
            WatchMenu(sub);
            AddEntries(sub, entries, index, entry.depth + 1);
        } else {
            QAction* action = Action(entry.id);
            action->setText(QString::fromUtf8(entry.text));
            menu->addAction(action);
        }
    }
}

void CommandTable::BuildMenuBar(QMenuBar* bar, std::span<const MenuEntry> entries)
{
    std::size_t index = 0;
    while (index < entries.size()) {
        const MenuEntry& entry = entries[index++];
        // Skips separators on the bar and deeper rows that have no open menu above them, such as
        // those following a direct command.
        if (entry.depth != 0 || !entry.text)
            continue;
        if (entry.id != 0) {
            // A command right on the bar.
            QAction* action = Action(entry.id);
            action->setText(QString::fromUtf8(entry.text));
            bar->addAction(action);
            continue;
        }
        QMenu* menu = bar->addMenu(QString::fromUtf8(entry.text));
        WatchMenu(menu);
        AddEntries(menu, entries, index, 1);
    }
}

QMenu* CommandTable::BuildMenu(std::span<const MenuEntry> entries, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    WatchMenu(menu);
    std::size_t index = 0;
    AddEntries(menu, entries, index, 0);
    return menu;
}

void CommandTable::BuildToolBar(QToolBar* bar, std::span<const UINT> buttons, const QImage& strip, const QSize& imageSize)
{
    // Counts images, not buttons: separators take no cell. For ids 10, ID_SEPARATOR, 11 and cells
    // 16 wide, id 11 is cut at x = 16.
    int image = 0;
    if (imageSize.isValid())
        bar->setIconSize(imageSize);
    for (UINT id : buttons) {
        if (id == ID_SEPARATOR) {
            bar->addSeparator();
            continue;
        }
        QAction* action = Action(id);
        const QRect cell(image * imageSize.width(), 0, imageSize.width(), imageSize.height());
        ++image;
        if (!strip.isNull() && strip.rect().contains(cell))
            action->setIcon(QPixmap::fromImage(strip.copy(cell)));
        // Uses the action's text as it stands now, so menus should be built before the toolbar. A
        // tooltip from SetPrompts() is kept.
        if (!promptedTips_.count(id))
            action->setToolTip(PlainText(action->text()));
        bar->addAction(action);
    }
}

void CommandTable::AddAccelerators(std::span<const Accelerator> keys)
{
    // setShortcuts() replaces the whole list, so the keys are gathered per id and appended to the
    // existing ones; repeated calls add up.
    std::map<UINT, QList<QKeySequence>> byId;
    for (const Accelerator& key : keys)
        byId[key.id].append(QKeySequence(QString::fromLatin1(key.keys), QKeySequence::PortableText));
    for (auto& [id, sequences] : byId) {
        QAction* action = Action(id);
        QList<QKeySequence> all = action->shortcuts();
        all.append(sequences);
        action->setShortcuts(all);
    }
}

void CommandTable::SetPrompts(std::span<const CommandPrompt> prompts)
{
    for (const CommandPrompt& prompt : prompts) {
        const QString text = QString::fromUtf8(prompt.text);
        QAction* action = Action(prompt.id);
        action->setStatusTip(text.section('\n', 0, 0));
        // Without a newline there is only a status prompt, and the tooltip stays open to
        // BuildToolBar().
        if (text.contains('\n')) {
            action->setToolTip(text.section('\n', 1));
            promptedTips_.insert(prompt.id);
        }
    }
}

} // namespace platform
