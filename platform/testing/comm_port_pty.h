#pragma once
// A pseudo-terminal pair standing in for a serial GPS receiver: the test
// writes to the master side and CommPort opens the slave's device, mapped to
// a port number through the profile.

#include "platform/system/profile.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace platform::testing {

class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_device = name;
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Valid() const { return !m_device.empty(); }
    const std::string& Device() const { return m_device; }
    int Slave() const { return m_slave; }

    // Makes the pair port N of the profile.
    void MapToPort(int portNumber) const
    {
        platform::WriteProfileString(QStringLiteral("GPSCom"), QStringLiteral("Device%1").arg(portNumber),
                                     QString::fromStdString(m_device));
    }

    // The receiver unplugged: the port's side sees a hang-up.
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Writes every byte (the pty takes a few kilobytes before it blocks).
    bool Send(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(written));
        }
        ::tcdrain(m_master);
        return true;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
};

} // namespace platform::testing
