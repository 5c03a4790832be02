/*
 * Builds a popup menu from table rows, a row without text becoming a separator, and waits until it
 * closes.
 */
#include "viewer/panes/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

UINT TrackCommandMenu(std::span<const platform::MenuEntry> entries, const QPoint& global, QWidget* owner,
                      const std::function<bool(UINT)>& enabled)
{
    QMenu menu(owner);
    for (const platform::MenuEntry& entry : entries) {
        if (!entry.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(entry.text));
        // The id is stored in the action so that the chosen one can be read back after exec.
        action->setData(entry.id);
        // Without a predicate, items stay enabled.
        action->setEnabled(!enabled || enabled(entry.id));
    }
    QAction* chosen = menu.exec(global);
    return chosen ? chosen->data().toUInt() : 0;
}
