/*
 * Checks that a job can hold off sleep and the screen saver through D-Bus, and that both locks are
 * given back on release and on destruction. The test starts its own message bus, puts two fake
 * services on it from a second thread, and gives the bus address to the object under test. The
 * fakes record what is held: one by a pipe whose closing can be seen, the other by a counter and a
 * cookie. The last test uses an address where nothing listens.
 */
#include "platform/system/keep_awake.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Stand-ins for the two session services, answering on their own thread so
// that the blocking calls of the code under test can be served.
class FakeLogin1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Atomic because the service thread raises it while the test thread reads it.
    std::atomic<int> inhibits{0};
    // The read end of the newest pipe. The test closes it, once per successful acquire.
    int readEnd = -1;
    QString lastWhat;

public slots:
    // Hands out the write end of a pipe as the lock and keeps the read end. When the last copy of
    // the write end is closed, the read end reports end of file, which is how the test sees that
    // the lock was given up.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString&)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        // Stored before the counter goes up; the test loads the counter before it reads this text.
        lastWhat = what;
        readEnd = fds[0];
        QDBusUnixFileDescriptor handed(fds[1]); // takes a copy
        ::close(fds[1]);
        ++inhibits;
        return handed;
    }
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Goes back to zero only if each Inhibit is matched by an UnInhibit with the right cookie.
    std::atomic<int> held{0};
    std::atomic<int> wrongCookies{0};

public slots:
    uint Inhibit(const QString&, const QString&)
    {
        ++held;
        // A fixed number that UnInhibit expects back, so a caller that loses or mixes up its
        // cookie shows in wrongCookies.
        return 4711;
    }
    void UnInhibit(uint cookie)
    {
        if (cookie == 4711)
            --held;
        else
            ++wrongCookies;
    }
};

// A private message bus for the test, so that nothing reaches the user's
// own session.
class PrivateBus {
public:
    // Leaves the address empty if the daemon is not found or prints nothing within ten seconds;
    // the test checks for that before going on.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral(
            "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                         .arg(dir_.path())
                         .toUtf8());
        // Closing flushes the file, which must be complete before the daemon reads it.
        config.close();
        // Without forking the daemon stays the child of this process, so the destructor can end
        // it. It prints its address on standard output, where the constructor reads it.
        daemon_.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--config-file=") + config.fileName()});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    QString Address() const { return address_; }

private:
    // Declared first and so removed last, after the daemon that has its socket and configuration
    // in it.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Waits up to two seconds for something to happen on the pipe. A read of 0 bytes means that no
// write end is left open; a timeout counts as not closed.
bool PipeClosed(int readEnd)
{
    pollfd p{readEnd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return false;
    char byte;
    return ::read(readEnd, &byte, 1) == 0;
}

TEST(KeepAwake, HoldsBothInhibitorsForTheJobAndGivesThemBack)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon (Debian package dbus-daemon) is needed for this test";

    QThread serviceThread;
    FakeLogin1 login1;
    FakeScreenSaver screenSaver;
    // Slots of an object run on the thread it lives on, so this must come before the services are
    // registered and called.
    login1.moveToThread(&serviceThread);
    screenSaver.moveToThread(&serviceThread);
    serviceThread.start();

    // A connection with its own name, apart from the one used by the code under test.
    QDBusConnection service = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("fake-services"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &login1, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    {
        // Both services are on the one private bus, so the same address is passed twice.
        platform::KeepAwake keepAwake(QStringLiteral("Levelbuilder"), QStringLiteral("job"), bus.Address(), bus.Address());
        EXPECT_TRUE(keepAwake.Acquire());
        EXPECT_TRUE(keepAwake.IsHeld());
        EXPECT_TRUE(keepAwake.Acquire()) << "a second acquire keeps what is held";
        // Still 1 after two calls to Acquire, so the second one asked for no further lock.
        EXPECT_EQ(login1.inhibits.load(), 1);
        EXPECT_EQ(login1.lastWhat, QStringLiteral("sleep:idle"));
        EXPECT_EQ(screenSaver.held.load(), 1);

        keepAwake.Release();
        EXPECT_FALSE(keepAwake.IsHeld());
        EXPECT_EQ(screenSaver.held.load(), 0);
        EXPECT_EQ(screenSaver.wrongCookies.load(), 0);
        EXPECT_TRUE(PipeClosed(login1.readEnd)) << "the login1 lock descriptor must be closed on release";
        ::close(login1.readEnd);

        // Acquired again and not released by hand, so the end of the scope has to do it. This also
        // made a new pipe, to which readEnd now refers.
        EXPECT_TRUE(keepAwake.Acquire());
        EXPECT_EQ(screenSaver.held.load(), 1);
    }
    EXPECT_EQ(screenSaver.held.load(), 0) << "destruction gives back what is held";
    EXPECT_TRUE(PipeClosed(login1.readEnd));
    ::close(login1.readEnd);

    // The fakes come off the bus before their thread stops, as no call could be answered after
    // that.
    service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-services"));
    serviceThread.quit();
    serviceThread.wait();
}

TEST(KeepAwake, DoesNothingWhereNoBusAnswers)
{
    QTemporaryDir dir;
    // A socket path in a fresh folder where no bus was started, so connecting fails.
    const QString nowhere = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
    platform::KeepAwake keepAwake(QStringLiteral("Levelbuilder"), QStringLiteral("job"), nowhere, nowhere);
    EXPECT_FALSE(keepAwake.Acquire());
    EXPECT_FALSE(keepAwake.IsHeld());
    // Releasing when nothing is held must do no harm.
    keepAwake.Release();
}

} // namespace

#include "keep_awake_test.moc"
