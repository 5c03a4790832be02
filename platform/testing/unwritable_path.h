#pragma once
// Makes a file or folder unwritable for this process while the guard lives,
// by its mode. The superuser, whom modes do not bind, gets the immutable
// attribute where the system allows it (nothing can be created in, removed
// from or written to it, by any thread or child); where that needs a
// capability the process lacks (CAP_LINUX_IMMUTABLE, often missing in
// containers), the calling thread instead sets aside the capabilities that
// override modes, access() checks with that same set (SECBIT_NO_SETUID_FIXUP)
// and programs it starts get none (SECBIT_NOROOT), which needs only
// CAP_SETPCAP. Both are undone when the guard goes, so that the
// temporary folder can go. Ok() is false, with the reason in Error(), when
// no way is open; tests then use CHARTWISE_MISSING_CHECKER.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/securebits.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::testing {

class UnwritablePath {
public:
    explicit UnwritablePath(const QString& path) : m_path(path.toStdString())
    {
        if (::geteuid() == 0) {
            m_ok = SetImmutable(true);
            m_immutable = m_ok;
            if (m_ok)
                return;
            const std::string immutableError = m_error;
            if (!SetReadOnlyMode(path))
                return;
            m_ok = SetAsideOverrides();
            if (!m_ok)
                m_error = immutableError + "; " + m_error;
            return;
        }
        m_ok = SetReadOnlyMode(path);
    }
    ~UnwritablePath()
    {
        if (m_immutable)
            SetImmutable(false);
        if (m_overridesAside)
            RestoreOverrides();
        if (m_restoreMode)
            QFile::setPermissions(QString::fromStdString(m_path), m_permissions);
    }
    UnwritablePath(const UnwritablePath&) = delete;
    UnwritablePath& operator=(const UnwritablePath&) = delete;
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

private:
    bool SetReadOnlyMode(const QString& path)
    {
        m_permissions = QFile::permissions(path);
        const QFile::Permissions readOnly = QFileInfo(path).isDir()
            ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser
            : QFile::ReadOwner | QFile::ReadUser;
        m_restoreMode = QFile::setPermissions(path, readOnly);
        if (!m_restoreMode)
            m_error = "cannot change the mode";
        return m_restoreMode;
    }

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

    static bool GetCaps(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool SetCaps(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    // The owner's mode bits then bind the superuser as any owner.
    bool SetAsideOverrides()
    {
        const int bits = ::prctl(PR_GET_SECUREBITS);
        if (bits < 0 || ::prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(bits) | SECBIT_NOROOT | SECBIT_NO_SETUID_FIXUP) != 0) {
            m_error = std::string("programs started cannot be kept from the superuser's capabilities "
                                  "(the secure bits need CAP_SETPCAP): ") + std::strerror(errno);
            return false;
        }
        m_secureBits = bits;
        __user_cap_data_struct caps[2]{};
        if (!GetCaps(caps)) {
            m_error = std::string("cannot read the capabilities: ") + std::strerror(errno);
            ::prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(m_secureBits));
            return false;
        }
        m_effective = caps[0].effective;
        caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        if (!SetCaps(caps)) {
            m_error = std::string("cannot set aside the capabilities that override modes: ") + std::strerror(errno);
            ::prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(m_secureBits));
            return false;
        }
        m_overridesAside = true;
        return true;
    }
    void RestoreOverrides()
    {
        __user_cap_data_struct caps[2]{};
        if (GetCaps(caps)) {
            caps[0].effective = m_effective;
            SetCaps(caps);
        }
        ::prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(m_secureBits));
    }

    std::string m_path;
    bool m_ok = false;
    bool m_immutable = false;
    bool m_restoreMode = false;
    bool m_overridesAside = false;
    int m_secureBits = 0;
    unsigned m_effective = 0;
    QFile::Permissions m_permissions;
    std::string m_error;
};

} // namespace platform::testing
