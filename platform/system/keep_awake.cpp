/*
 * Holds two independent inhibitors, each taken by one blocking D-Bus call: a file descriptor from
 * login1 and a numeric cookie from the screensaver service. Acquire asks for the ones it lacks and
 * Release returns what is there, both under one mutex that the Impl methods leave to their
 * callers. The bus connections are the process-wide ones, or private ones for given addresses,
 * opened on first use. Giving back the cookie needs its connection, so the destructor releases
 * before Impl closes anything.
 */
#include "platform/system/keep_awake.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace platform {

namespace {

// A call to a service that is missing returns at once; a hung one must not
// stall the job that asked.
constexpr int kCallTimeoutMs = 3000;

const char kLogin1Service[] = "org.freedesktop.login1";
const char kLogin1Path[] = "/org/freedesktop/login1";
const char kLogin1Interface[] = "org.freedesktop.login1.Manager";
const char kScreenSaverService[] = "org.freedesktop.ScreenSaver";
const char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";
const char kScreenSaverInterface[] = "org.freedesktop.ScreenSaver";

// The one counter serves both kinds, so the first two names may end in "system-0" and "session-1".
// Qt keeps connections by name for the whole process, and a repeated name would hand two objects
// the same connection.
QString UniqueConnectionName(const char* kind)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("chartwise-keepawake-%1-%2").arg(QLatin1String(kind)).arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

struct KeepAwake::Impl {
    QString who;
    QString why;
    std::optional<QString> systemAddress; // none: the user's own buses
    std::optional<QString> sessionAddress;
    QString systemName;
    QString sessionName;

    mutable QMutex mutex;
    QDBusUnixFileDescriptor sleepLock; // valid while login1 holds our lock
    std::optional<uint> screenSaverCookie;

    ~Impl()
    {
        // Names are set only for private connections, so the shared systemBus() and sessionBus()
        // stay open for other users in the process.
        if (!systemName.isEmpty())
            QDBusConnection::disconnectFromBus(systemName);
        if (!sessionName.isEmpty())
            QDBusConnection::disconnectFromBus(sessionName);
    }

    QDBusConnection SystemBus()
    {
        if (!systemAddress)
            return QDBusConnection::systemBus();
        if (systemName.isEmpty())
            systemName = UniqueConnectionName("system");
        return QDBusConnection::connectToBus(*systemAddress, systemName);
    }

    QDBusConnection SessionBus()
    {
        if (!sessionAddress)
            return QDBusConnection::sessionBus();
        if (sessionName.isEmpty())
            sessionName = UniqueConnectionName("session");
        return QDBusConnection::connectToBus(*sessionAddress, sessionName);
    }

    void TakeSleepLock()
    {
        QDBusConnection bus = SystemBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Interface,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << who << why << QStringLiteral("block");
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        // An error or a timeout comes back as another message type, and constFirst needs at least
        // one argument.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        if (fd.isValid())
            sleepLock = fd;
    }

    void TakeScreenSaverInhibit()
    {
        QDBusConnection bus = SessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverInterface, QStringLiteral("Inhibit"));
        call << who << why;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        // The service picks the cookie, and 0 counts as one too: ok tells a number from a failed
        // conversion, and the optional tells "held" from "not held".
        bool ok = false;
        const uint cookie = reply.arguments().constFirst().toUInt(&ok);
        if (ok)
            screenSaverCookie = cookie;
    }

    // Needs a cookie, since it is dereferenced unchecked; Release tests for it first.
    void GiveBackScreenSaverInhibit()
    {
        QDBusConnection bus = SessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverInterface, QStringLiteral("UnInhibit"));
        call << *screenSaverCookie;
        bus.call(call, QDBus::Block, kCallTimeoutMs);
        // Forgotten whatever the reply was, so a later Acquire asks for a new one.
        screenSaverCookie.reset();
    }
};

KeepAwake::KeepAwake(QString who, QString why) : impl_(std::make_unique<Impl>())
{
    impl_->who = std::move(who);
    impl_->why = std::move(why);
}

KeepAwake::KeepAwake(QString who, QString why, QString systemBusAddress, QString sessionBusAddress)
    : KeepAwake(std::move(who), std::move(why))
{
    impl_->systemAddress = std::move(systemBusAddress);
    impl_->sessionAddress = std::move(sessionBusAddress);
}

KeepAwake::~KeepAwake()
{
    Release();
}

// The mutex stays locked through both calls, each of which may wait up to 3000 ms, so IsHeld on
// another thread can block for that time.
bool KeepAwake::Acquire()
{
    QMutexLocker lock(&impl_->mutex);
    // Each half is tested by itself: if only login1 answered the first time, a second Acquire asks
    // the screensaver alone and keeps the lock it has.
    if (!impl_->sleepLock.isValid())
        impl_->TakeSleepLock();
    if (!impl_->screenSaverCookie)
        impl_->TakeScreenSaverInhibit();
    return impl_->sleepLock.isValid() || impl_->screenSaverCookie.has_value();
}

void KeepAwake::Release()
{
    QMutexLocker lock(&impl_->mutex);
    // login1 drops the lock when the last copy of its descriptor closes.
    impl_->sleepLock = QDBusUnixFileDescriptor();
    if (impl_->screenSaverCookie)
        impl_->GiveBackScreenSaverInhibit();
}

bool KeepAwake::IsHeld() const
{
    QMutexLocker lock(&impl_->mutex);
    return impl_->sleepLock.isValid() || impl_->screenSaverCookie.has_value();
}

} // namespace platform
