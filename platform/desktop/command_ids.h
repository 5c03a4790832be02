#pragma once
// Commands by numeric id: menus, toolbars and accelerators are given as
// tables that carry the ids, and every id reaches one handler, as message
// maps route commands. One QAction per id serves the menu item, the toolbar
// button and the keys, so they always agree.
//
// Before a menu shows, and before any command runs, the id's update handler
// decides whether it is enabled, checked, and what it reads. An id without
// an update handler is enabled exactly when it has a command handler. A
// disabled command is not run, whichever way it was chosen. Toolbars follow
// after every command and whenever the owner calls UpdateCommandUI().

#include "platform/system/win_types.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

class QAction;
class QImage;
class QMenu;
class QMenuBar;
class QSize;
class QToolBar;
class QWidget;

namespace platform {

// One row of a menu table. Depth 0 rows are the menu bar's entries.
// A row without text is a separator; a row with text and id 0 opens a
// submenu holding the deeper rows that follow it. A tab in the text puts
// the key text right of it ("マップ読込(&L)\tCtrl+L").
struct MenuEntry {
    int depth = 0;
    const char* text = nullptr;
    UINT id = 0;
};
inline constexpr const char* MENU_SEPARATOR = nullptr;

// Toolbar buttons left to right; ID_SEPARATOR divides groups. Button
// images are taken in order from a strip, one per button.
inline constexpr UINT ID_SEPARATOR = 0;

// One key of an accelerator table: a key sequence in Qt's portable form
// ("Ctrl+S", "Shift+Insert", "Alt+Backspace", "F6") and its command.
struct Accelerator {
    const char* keys;
    UINT id;
};

// The status-bar prompt and tooltip of a command: "prompt\ntooltip".
struct CommandPrompt {
    UINT id;
    const char* text;
};

// What an update handler sets for its command.
class CmdUI {
public:
    explicit CmdUI(UINT id) : id_(id) {}
    UINT Id() const { return id_; }
    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(int check = 1) { check_ = check; }
    void SetRadio(bool on = true) { check_ = on ? 1 : 0; }
    void SetText(const QString& text) { text_ = text; textSet_ = true; }

    bool IsEnabled() const { return enabled_; }
    int Check() const { return check_; } // -1: never set
    bool TextSet() const { return textSet_; }
    const QString& Text() const { return text_; }

private:
    UINT id_;
    bool enabled_ = true;
    int check_ = -1;
    bool textSet_ = false;
    QString text_;
};

class CommandTable : public QObject {
    Q_OBJECT
public:
    // Actions are added to `window`, so their keys work anywhere in it.
    explicit CommandTable(QWidget* window);
    ~CommandTable() override;

    // The action of `id`, made on first use.
    QAction* Action(UINT id);
    bool HasAction(UINT id) const { return actions_.count(id) != 0; }

    // A later handler for the same id replaces the earlier one.
    void OnCommand(UINT id, std::function<void()> handler);
    void OnCommandRange(UINT first, UINT last, std::function<void(UINT id)> handler);
    void OnUpdateCommandUI(UINT id, std::function<void(CmdUI&)> handler);
    void OnUpdateCommandUIRange(UINT first, UINT last, std::function<void(CmdUI&)> handler);

    // Runs the command as if the user chose it: false when it has no
    // handler or its update handler disables it.
    bool Execute(UINT id);

    // The state the update handler gives `id` now, also applied to its action.
    CmdUI Update(UINT id);
    // Every action of the table.
    void UpdateCommandUI();

    void BuildMenuBar(QMenuBar* bar, std::span<const MenuEntry> entries);
    // A menu of the entries (depth 0 rows are its items); for context menus.
    QMenu* BuildMenu(std::span<const MenuEntry> entries, QWidget* parent);
    void BuildToolBar(QToolBar* bar, std::span<const UINT> buttons, const QImage& strip, const QSize& imageSize);
    void AddAccelerators(std::span<const Accelerator> keys);
    void SetPrompts(std::span<const CommandPrompt> prompts);

private:
    struct Range {
        UINT first;
        UINT last;
    };
    std::function<void()> CommandHandlerOf(UINT id) const;
    std::function<void(CmdUI&)> UpdateHandlerOf(UINT id) const;
    void AddEntries(QMenu* menu, std::span<const MenuEntry> entries, std::size_t& index, int depth);
    void WatchMenu(QMenu* menu);
    void ScheduleUpdate();

    QWidget* window_;
    std::map<UINT, QAction*> actions_;
    std::map<UINT, std::function<void()>> commands_;
    std::vector<std::pair<Range, std::function<void(UINT)>>> commandRanges_;
    std::map<UINT, std::function<void(CmdUI&)>> updates_;
    std::vector<std::pair<Range, std::function<void(CmdUI&)>>> updateRanges_;
    std::set<UINT> promptedTips_;
    bool updateScheduled_ = false;
};

} // namespace platform
