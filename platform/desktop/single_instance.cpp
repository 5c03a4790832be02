#include "platform/desktop/single_instance.h"

#include "platform/desktop/message_box.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

namespace platform {
namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseDone = "raised\n";
constexpr qint64 kMaxRequest = 64;

bool SomeoneListens(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

} // namespace

SingleInstance::SingleInstance(const QString& programName, const QString& folder, QObject* parent)
    : QObject(parent), name_(programName), folder_(folder)
{
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder_.isEmpty())
        folder_ = QDir::tempPath();
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::LockFilePath() const
{
    return folder_ + '/' + name_ + ".lock";
}

QString SingleInstance::SocketPath() const
{
    return folder_ + '/' + name_ + ".socket";
}

bool SingleInstance::TryAcquire()
{
    if (lock_)
        return true;
    auto lock = std::make_unique<QLockFile>(LockFilePath());
    // The first instance may run for days: only a dead owner makes a lock stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // A folder we cannot write is no reason to refuse the program: it
        // runs unguarded rather than claiming that another copy runs.
        return lock->error() != QLockFile::LockFailedError;
    }
    // The lock file names its owner by process id and program file; an owner
    // whose file was replaced while it runs looks dead. Its socket still answers.
    if (SomeoneListens(SocketPath())) {
        lock->unlock();
        return false;
    }
    lock_ = std::move(lock);

    QLocalServer::removeServer(SocketPath()); // left by a crashed owner; the lock says it is ours now
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    if (!server_->listen(SocketPath())) {
        delete server_;
        server_ = nullptr;
    }
    return true;
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxRequest) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine(kMaxRequest + 1) == kRaiseRequest) {
                BringWindowForward();
                emit raiseRequested();
                socket->write(kRaiseDone);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::BringWindowForward()
{
    if (!window_)
        return;
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool SingleInstance::RaiseFirstInstance(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && reply.size() <= kMaxRequest) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.read(kMaxRequest);
    }
    return reply == kRaiseDone;
}

bool GuardSingleInstance(SingleInstance& guard, const QString& message, bool raiseFirst)
{
    if (guard.TryAcquire())
        return true;
    MessageBox(message, {}, MB_OK);
    if (raiseFirst)
        guard.RaiseFirstInstance();
    return false;
}

} // namespace platform
