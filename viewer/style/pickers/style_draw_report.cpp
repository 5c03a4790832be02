/*
 * Keeps the texts already reported in one process-wide set and hands each new one to the event
 * loop for display.
 */
#include "viewer/style/pickers/style_draw_report.h"

#include "platform/desktop/message_box.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

namespace {

QSet<QString>& Reported()
{
    static QSet<QString> reported;
    return reported;
}

} // namespace

void ReportStyleDrawFailure(const QString& text, const QString& caption)
{
    if (Reported().contains(text))
        return;
    Reported().insert(text);
    if (!QCoreApplication::instance())
        return;
    // Captured by copy, because the caller's strings may be gone when the timer fires.
    QTimer::singleShot(0, QCoreApplication::instance(), [text, caption] { platform::MessageBox(text, caption, MB_OK); });
}

void ResetStyleDrawFailureReports()
{
    Reported().clear();
}
