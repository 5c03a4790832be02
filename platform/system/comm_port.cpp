/*
 * Finds serial devices, numbers them as ports and reads from them without waiting. Port numbers
 * are turned into device paths by a profile value or by the position in a fresh scan of /dev, and
 * both opening and probing go through that lookup. An opened record holds its descriptor with a
 * lock on it until Close, and the probes test for the same lock to tell a busy port from a free
 * one. Read depends on the raw, non-blocking setup done in OpenDevice and reports trouble through
 * Failed.
 */
#include "platform/system/comm_port.h"

#include "platform/system/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Only the listed rates are accepted, by exact match: 9600 gives B9600, while 9601 gives false and
// leaves *speed alone.
bool SpeedOf(int baudRate, speed_t* speed)
{
    static const struct {
        int rate;
        speed_t speed;
    } rates[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
                 {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                 {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                 {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
                 {576000, B576000}, {921600, B921600}};
    for (const auto& entry : rates) {
        if (entry.rate == baudRate) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

// The leading "/dev/ttyXXX" group and the number after it, for sorting
// ttyS10 after ttyS9.
int DeviceNumber(const QString& name, int prefixLength)
{
    // A rest that is not a number gives -1, which the caller uses to drop the name: with prefix
    // length 4, ttyS10 gives 10 and ttySAC0 gives -1.
    bool ok = false;
    const int number = name.mid(prefixLength).toInt(&ok);
    return ok ? number : -1;
}

bool IsUart(const QString& path)
{
    // sysfs tells every user the UART type, also of ports only the dialout
    // group may open; the ioctl is for systems without it.
    QFile type(QStringLiteral("/sys/class/tty/") + QFileInfo(path).fileName() + QStringLiteral("/type"));
    if (type.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = QString::fromLatin1(type.readAll()).trimmed().toInt(&ok);
        // An unreadable number counts as no UART. The ioctl below is not tried once the sysfs file
        // could be opened.
        return ok && value != PORT_UNKNOWN;
    }
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // A busy device is one that somebody holds exclusively, so it counts as present and keeps its
    // place in the numbering.
    if (fd < 0)
        return errno == EBUSY;
    serial_struct info {};
    const bool uart = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return uart;
}

} // namespace

BOOL CommPort::Open(int portNumber, int baudRate)
{
    // Checked here as well as in OpenDevice, so that an open record does not scan /dev again.
    if (m_open)
        return 1;
    const std::string device = platform::CommPortDevice(portNumber);
    if (device.empty())
        return 0;
    return OpenDevice(device, baudRate);
}

BOOL CommPort::OpenDevice(const std::string& device, int baudRate)
{
    if (m_open)
        return 1;
    // The rate is looked up before the device is touched, so an unsupported one needs no cleanup.
    speed_t speed = 0;
    if (!SpeedOf(baudRate, &speed))
        return 0;
    // O_NONBLOCK keeps open from waiting for a carrier, O_NOCTTY keeps the port from becoming the
    // controlling terminal, and O_CLOEXEC keeps started programs from inheriting the descriptor
    // and with it the flock.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    termios settings {};
    // TIOCEXCL keeps other programs out but not root; the flock also keeps
    // out a second record of this process.
    const bool taken = ::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    bool ready = taken && ::tcgetattr(fd, &settings) == 0;
    if (ready) {
        // Without these input flags off, the line discipline would translate carriage returns and
        // swallow the XON and XOFF bytes.
        settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        settings.c_oflag &= ~OPOST;
        settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        settings.c_cflag &= ~CSIZE;
        // CLOCAL ignores the modem control lines, so a cable without carrier detect still works.
        settings.c_cflag |= CS8 | CREAD | CLOCAL;
        // With both at 0 a read returns at once with whatever is there.
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ready = ::cfsetispeed(&settings, speed) == 0 && ::cfsetospeed(&settings, speed) == 0 &&
                ::tcsetattr(fd, TCSANOW, &settings) == 0;
    }
    if (ready) {
        // tcsetattr succeeds when any part was taken: check the rate stuck.
        termios applied {};
        ready = ::tcgetattr(fd, &applied) == 0 && ::cfgetispeed(&applied) == speed &&
                (applied.c_cflag & CSIZE) == CS8;
    }
    if (!ready) {
        ::close(fd);
        return 0;
    }
    // The members change only after every step has succeeded; a failed open leaves the record as
    // it was.
    m_fd = fd;
    m_open = true;
    m_gone = false;
    return 1;
}

int CommPort::Read(char* buffer, int maxBytes)
{
    if (!m_open || m_fd < 0 || !buffer || maxBytes <= 0)
        return 0;
    // A zero timeout makes poll a pure status query, whose revents are looked at only when no
    // bytes are waiting.
    pollfd state {m_fd, POLLIN, 0};
    if (::poll(&state, 1, 0) < 0)
        return errno == EINTR ? 0 : Failed(false);
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
        return Failed(errno == EIO || errno == ENXIO || errno == ENODEV || errno == EBADF);
    // What arrived before a hang-up is still handed out.
    if (waiting <= 0) {
        if (state.revents & (POLLHUP | POLLNVAL))
            return Failed(true);
        if (state.revents & POLLERR)
            return Failed(false);
        return 0;
    }
    // Asks for no more than is waiting: with 300 bytes queued and maxBytes 128 it takes 128, and
    // the rest stays for the next call.
    const ssize_t count = ::read(m_fd, buffer, static_cast<size_t>(std::min(waiting, maxBytes)));
    if (count < 0 && errno != EAGAIN && errno != EINTR)
        return Failed(errno == EIO || errno == ENXIO || errno == ENODEV);
    return count > 0 ? static_cast<int>(count) : 0;
}

// Records the kind of the latest failure and gives Read its -1. The descriptor stays open, so the
// caller still has to call Close; m_gone keeps its value until the next failure or successful
// open.
int CommPort::Failed(bool gone)
{
    m_gone = gone;
    return -1;
}

BOOL CommPort::Close()
{
    if (m_open && m_fd >= 0) {
        ::close(m_fd); // releases the flock and the exclusive mode
        m_fd = -1;
        m_open = false;
    }
    return 1;
}

namespace platform {

std::vector<std::string> SerialDeviceCandidates()
{
    std::vector<std::string> devices;
    const QDir dev(QStringLiteral("/dev"));
    const struct {
        const char* pattern;
        // The length of the fixed part of the name, where DeviceNumber starts reading: 6 for
        // ttyUSB, 4 for ttyS.
        int prefix;
        bool needsUart;
    } groups[] = {{"ttyUSB*", 6, false}, {"ttyACM*", 6, false}, {"ttyS*", 4, true}};
    for (const auto& group : groups) {
        // Device nodes are listed only with QDir::System; QDir::Files alone would leave them out.
        QStringList names = dev.entryList({QString::fromLatin1(group.pattern)}, QDir::System | QDir::Files);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const QString& name) { return DeviceNumber(name, group.prefix) < 0; }),
                    names.end());
        std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            return DeviceNumber(a, group.prefix) < DeviceNumber(b, group.prefix);
        });
        for (const QString& name : names) {
            const QString path = dev.filePath(name);
            if (!group.needsUart || IsUart(path))
                devices.push_back(path.toStdString());
        }
    }
    return devices;
}

namespace {

std::string DeviceOf(int portNumber, const std::vector<std::string>& devices)
{
    if (portNumber < 1)
        return {};
    // A mapping replaces the counted device without shifting the others: with ttyUSB0 and ttyACM0
    // found and Device1 set to /dev/ttyS0, port 1 is ttyS0 and port 2 is still ttyACM0.
    const QString mapped = GetProfileString(QStringLiteral("GPSCom"), QStringLiteral("Device%1").arg(portNumber));
    if (!mapped.isEmpty())
        return mapped.toStdString();
    return portNumber <= static_cast<int>(devices.size()) ? devices[portNumber - 1] : std::string();
}

CommPortState ProbeDevice(const std::string& device)
{
    if (device.empty())
        return CommPortState::Missing;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A device that exists but may not be opened by this user is reported as busy, not missing.
    if (fd < 0)
        return (errno == EBUSY || errno == EACCES) ? CommPortState::Busy : CommPortState::Missing;
    // The exclusive mode does not stop root from opening, so the flock is tried too. Closing the
    // descriptor gives up a lock gained here.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held ? CommPortState::Busy : CommPortState::Free;
}

} // namespace

std::string CommPortDevice(int portNumber)
{
    return portNumber < 1 ? std::string() : DeviceOf(portNumber, SerialDeviceCandidates());
}

CommPortState ProbeCommPort(int portNumber)
{
    return ProbeDevice(CommPortDevice(portNumber));
}

std::vector<int> ListCommPorts(int lastPort)
{
    // One scan serves all port numbers, so they are counted against the same list.
    const std::vector<std::string> devices = SerialDeviceCandidates();
    std::vector<int> ports;
    for (int port = 1; port <= lastPort; ++port) {
        if (ProbeDevice(DeviceOf(port, devices)) != CommPortState::Missing)
            ports.push_back(port);
    }
    return ports;
}

} // namespace platform
