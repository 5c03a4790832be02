/*
 * A worker thread hands a function to RunOnUiThread while the test's thread keeps processing
 * events, and the test checks where the function ran and that the call waited for it. A direct
 * call from the application's own thread follows.
 */
#include "platform/system/ui_thread_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(RunOnUiThread, RunsOnTheUiThreadAndWaitsForIt)
{
    QThread* uiThread = QCoreApplication::instance()->thread();
    QThread* ranOn = nullptr;
    std::atomic<bool> done{false};
    bool finishedBeforeReturn = false;
    std::thread worker([&] {
        bool ran = false;
        platform::RunOnUiThread([&] {
            ranOn = QThread::currentThread();
            ran = true;
        });
        finishedBeforeReturn = ran;
        done = true;
    });
    QEventLoop loop;
    // The worker blocks until this thread handles its queued call, so joining before the loop has
    // ended would hang both.
    while (!done)
        loop.processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_TRUE(finishedBeforeReturn);

    // On the user-interface thread itself it runs at once.
    bool direct = false;
    platform::RunOnUiThread([&] { direct = true; });
    EXPECT_TRUE(direct);
}

} // namespace
