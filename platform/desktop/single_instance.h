#pragma once
// One running instance per program name, per user. The first instance holds
// a lock file and listens on a local socket beside it; a later start finds
// the lock taken and can ask the first one, over the socket, to bring its
// window forward.
//
// A lock left behind by a crashed instance does not block: its process is
// gone, so the lock is taken over. The socket is reachable only by the same
// user, and the only request it honours is the one to come forward.
// Both files live in the user's runtime folder (or a test's folder).

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` empty: the user's runtime folder.
    explicit SingleInstance(const QString& programName, const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // False when another live instance holds the lock. True when this one
    // now holds it until destruction (IsFirst), and also when the folder
    // cannot hold a lock at all: the program then runs unguarded.
    bool TryAcquire();
    bool IsFirst() const { return lock_ != nullptr; }

    // From a later instance: asks the first one to bring its window forward;
    // true once it confirmed.
    bool RaiseFirstInstance(int timeoutMs = 2000);

    // The window the first instance brings forward when asked.
    void SetWindow(QWidget* window) { window_ = window; }

    QString LockFilePath() const;
    QString SocketPath() const;

signals:
    void raiseRequested();

private:
    void OnConnection();
    void BringWindowForward();

    QString name_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
};

// The start-up check of a program with a single-instance guard: true when
// this is the first instance. Otherwise shows `message` (OK button, the
// application title as caption), asks the first instance to come forward
// when `raiseFirst` is set, and returns false: the program then ends.
bool GuardSingleInstance(SingleInstance& guard, const QString& message, bool raiseFirst);

} // namespace platform
