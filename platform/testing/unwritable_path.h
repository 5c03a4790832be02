#pragma once
// Makes a file or folder unwritable for this process while the guard lives:
// by its mode, or for the superuser, whom modes do not bind, by the
// immutable attribute (nothing can be created in, removed from or written to
// it), which the guard lifts again so that the temporary folder can go.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::testing {

class UnwritablePath {
public:
    explicit UnwritablePath(const QString& path) : m_path(path.toStdString())
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(path);
            const QFile::Permissions readOnly = QFileInfo(path).isDir()
                ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser
                : QFile::ReadOwner | QFile::ReadUser;
            m_ok = QFile::setPermissions(path, readOnly);
            m_restoreMode = m_ok;
            if (!m_ok)
                m_error = "cannot change the mode";
            return;
        }
        m_ok = SetImmutable(true);
        m_immutable = m_ok;
    }
    ~UnwritablePath()
    {
        if (m_immutable)
            SetImmutable(false);
        if (m_restoreMode)
            QFile::setPermissions(QString::fromStdString(m_path), m_permissions);
    }
    UnwritablePath(const UnwritablePath&) = delete;
    UnwritablePath& operator=(const UnwritablePath&) = delete;
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (!done)
            m_error = std::string("the file system refuses the immutable attribute (chattr +i): ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_ok = false;
    bool m_immutable = false;
    bool m_restoreMode = false;
    QFile::Permissions m_permissions;
    std::string m_error;
};

} // namespace platform::testing
