#include "platform/desktop/single_instance.h"
#include "platform/testing/test_hooks.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace platform;

// Runs `work` on its own thread while this thread keeps serving events (the
// first instance answers on this thread); returns once `work` is done.
template <typename Work>
void WhileServing(Work work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
}

TEST(SingleInstance, SecondInstanceIsRefusedAndRaisesTheFirst)
{
    QTemporaryDir folder;
    SingleInstance first("Chartwise", folder.path());
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_TRUE(first.IsFirst());
    QWidget window;
    window.showMinimized();
    first.SetWindow(&window);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    bool secondAcquired = true;
    bool confirmed = false;
    WhileServing([&] {
        SingleInstance second("Chartwise", folder.path());
        secondAcquired = second.TryAcquire();
        confirmed = second.RaiseFirstInstance();
    });
    EXPECT_FALSE(secondAcquired);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(raised.count(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    // Other programs and other folders are not guarded by this one.
    SingleInstance otherProgram("Tablewright", folder.path());
    EXPECT_TRUE(otherProgram.TryAcquire());
}

TEST(SingleInstance, TheLockIsFreeAgainWhenTheFirstEnds)
{
    QTemporaryDir folder;
    auto first = std::make_unique<SingleInstance>("Reprojector", folder.path());
    ASSERT_TRUE(first->TryAcquire());
    first.reset();
    SingleInstance next("Reprojector", folder.path());
    EXPECT_TRUE(next.TryAcquire());
}

TEST(SingleInstance, OnlyTheRaiseRequestIsHonoured)
{
    QTemporaryDir folder;
    SingleInstance first("Chartwise", folder.path());
    ASSERT_TRUE(first.TryAcquire());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    WhileServing([&] {
        for (const QByteArray& request : {QByteArray("open /etc/passwd\n"), QByteArray(200, 'x'), QByteArray("raise")}) {
            QLocalSocket socket;
            socket.connectToServer(first.SocketPath());
            if (socket.waitForConnected(2000)) {
                socket.write(request);
                socket.waitForBytesWritten(2000);
                socket.waitForDisconnected(300);
            }
        }
    });
    QTest::qWait(50);
    EXPECT_EQ(raised.count(), 0);
}

TEST(SingleInstance, GuardShowsTheMessageAndRaisesOnlyWhenAsked)
{
    QTemporaryDir folder;
    SingleInstance first("Chartwise", folder.path());
    ASSERT_TRUE(first.TryAcquire());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    static const struct {
        const char* name;
        bool raiseFirst;
        int raises;
    } cases[] = {{"chartwise_raises", true, 1}, {"tool_does_not", false, 0}};
    for (const auto& c : cases) {
        raised.clear();
        platform::testing::ScriptedMessageBoxes boxes;
        bool allowed = true;
        WhileServing([&] {
            SingleInstance second("Chartwise", folder.path());
            allowed = GuardSingleInstance(second, "Chartwise二重起動", c.raiseFirst);
        });
        EXPECT_FALSE(allowed) << c.name;
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].text, "Chartwise二重起動") << c.name;
        EXPECT_EQ(calls[0].type, MB_OK) << c.name;
        QTest::qWait(20);
        EXPECT_EQ(raised.count(), c.raises) << c.name;
    }

    platform::testing::ScriptedMessageBoxes none;
    QTemporaryDir otherFolder;
    SingleInstance elsewhere("Chartwise", otherFolder.path());
    EXPECT_TRUE(GuardSingleInstance(elsewhere, "Chartwise二重起動", true));
    EXPECT_TRUE(none.Calls().empty());
}

// Chartwise itself as the first instance: it answers a later start, and a
// lock left by its crash does not block the next start.
TEST(SingleInstance, RunningChartwiseComesForwardAndItsCrashLeavesNoBlock)
{
    QTemporaryDir runtime;
    QProcess chartwise;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    chartwise.setProcessEnvironment(environment);
    chartwise.setProgram(QStringLiteral(CHARTWISE_PROGRAM_DIR) + "/Chartwise");
    chartwise.start();
    ASSERT_TRUE(chartwise.waitForStarted(5000));

    SingleInstance probe("Chartwise", runtime.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(probe.SocketPath()); }, 10000));
    EXPECT_FALSE(probe.TryAcquire());
    EXPECT_TRUE(probe.RaiseFirstInstance());

    chartwise.kill();
    chartwise.waitForFinished(5000);
    ASSERT_TRUE(QFileInfo::exists(probe.LockFilePath())) << "a killed process leaves its lock";
    SingleInstance next("Chartwise", runtime.path());
    EXPECT_TRUE(next.TryAcquire());
    EXPECT_TRUE(next.IsFirst());
}

} // namespace
