#pragma once
// Answers the next file or folder picker once it is up, as a user would,
// noting its title and the folder it opened in.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include <functional>

namespace platform::testing {

inline void WhenPickerOpens(std::function<void(QFileDialog*)> answer, QString* seenTitle, QString* seenFolder)
{
    QTimer::singleShot(0, [=] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!picker) {
            WhenPickerOpens(answer, seenTitle, seenFolder);
            return;
        }
        *seenTitle = picker->windowTitle();
        *seenFolder = QDir(picker->directory()).absolutePath();
        answer(picker);
    });
}

} // namespace platform::testing
