/*
 * Runs a function on the application's thread: directly when already there or when no application
 * exists, otherwise through its event loop.
 */
#include "platform/system/ui_thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform {

void RunOnUiThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // Blocking until the function has run keeps the captured reference valid; on the application's
    // own thread it would deadlock, hence the check above.
    QMetaObject::invokeMethod(app, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

} // namespace platform
