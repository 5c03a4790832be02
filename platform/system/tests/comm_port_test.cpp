/*
 * Exercises CommPort against a pseudo-terminal instead of serial hardware: each test maps the pair
 * to a port number and opens that number. The first follows bytes from the master to the reader,
 * the second compares the slave's terminal settings before and after two opens, and the third goes
 * through refused opens and two records competing for one port.
 */
#include "platform/system/comm_port.h"

#include "platform/system/profile.h"
#include "platform/testing/comm_port_pty.h"

#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <termios.h>
#include <thread>
#include <sys/ioctl.h>
#include <algorithm>
#include <vector>

using platform::testing::PtyPair;

namespace {

// Bytes written to the master reach the slave's queue shortly after.
int ReadAfterArrival(CommPort& port, char* buffer, int maxBytes, int expected)
{
    int got = 0;
    // Gives up after 200 tries of 5 ms, about one second, and returns 0. Waiting for the full
    // count first keeps a partly arrived message from being read short.
    for (int tries = 0; tries < 200 && got == 0; ++tries) {
        int waiting = 0;
        ::ioctl(port.Handle(), FIONREAD, &waiting);
        if (waiting >= expected)
            got = port.Read(buffer, maxBytes);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

} // namespace

TEST(CommPort, ReadsOnlyWhatHasArrivedAndAtMostTheBuffer)
{
    // Declared before the port and so destroyed after it.
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(7);
    CommPort port;
    ASSERT_EQ(port.Open(7, 9600), 1);

    char buffer[512];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, 256), 0) << "nothing waiting";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "a read never waits";

    // 300 bytes against a limit of 256 leave 44 for the second read. The repeating alphabet shows
    // a wrong offset: byte 256 is "W", not "A".
    std::string sent(300, 'x');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('A' + i % 26);
    ASSERT_TRUE(pty.Send(sent));
    ASSERT_EQ(ReadAfterArrival(port, buffer, 256, 300), 256);
    EXPECT_EQ(std::string(buffer, 256), sent.substr(0, 256));
    ASSERT_EQ(port.Read(buffer, 256), 44);
    EXPECT_EQ(std::string(buffer, 44), sent.substr(256));
    EXPECT_EQ(port.Read(buffer, 256), 0);

    // Raw mode: a carriage return is not turned into a line feed.
    ASSERT_TRUE(pty.Send("$GP\r\n"));
    ASSERT_EQ(ReadAfterArrival(port, buffer, 256, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "$GP\r\n");
}

TEST(CommPort, SecondOpenKeepsTheFirstSetUp)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // Odd parity and two stop bits, as a driver might have them (a pty
    // keeps only what it supports: read back what it holds).
    termios before {};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
    before.c_cflag |= PARENB | PARODD | CSTOPB;
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
    // The pty must have kept the stop bit, or the last check could not tell whether Open preserved
    // it.
    ASSERT_TRUE(before.c_cflag & CSTOPB);
    pty.MapToPort(3);

    CommPort port;
    ASSERT_EQ(port.Open(3, 4800), 1);
    // Expected to succeed on the open port yet ignore the 19200: the speed read below must still
    // be 4800.
    EXPECT_EQ(port.Open(3, 19200), 1);
    termios now {};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &now), 0);
    EXPECT_EQ(::cfgetispeed(&now), static_cast<speed_t>(B4800));
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(now.c_cflag & (PARENB | PARODD), before.c_cflag & (PARENB | PARODD)) << "parity kept";
    EXPECT_TRUE(now.c_cflag & CSTOPB) << "stop bits kept";
}

TEST(CommPort, FailuresLeaveTheRecordClosed)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(4);
    // Port 5 gets an entry whose device does not exist; port 250 gets no entry here.
    platform::WriteProfileString(QStringLiteral("GPSCom"), QStringLiteral("Device5"),
                                 QStringLiteral("/dev/no-such-serial-device"));

    // Port 4 does have a device, so its case is there for the rate alone; 12345 is not among the
    // termios speed constants.
    static const struct {
        const char* name;
        int port;
        int baud;
    } cases[] = {
        {"no device", 5, 9600},
        {"no device for the number", 250, 9600},
        {"rate the driver has not", 4, 12345},
        {"port number 0", 0, 9600},
    };
    for (const auto& c : cases) {
        CommPort port;
        EXPECT_EQ(port.Open(c.port, c.baud), 0) << c.name;
        EXPECT_FALSE(port.IsOpen()) << c.name;
        char buffer[8];
        EXPECT_EQ(port.Read(buffer, 8), 0) << c.name;
        // Close is expected to report 1 even where nothing was opened.
        EXPECT_EQ(port.Close(), 1) << c.name;
    }

    // A port held by another record is busy: not opened twice, but listed.
    CommPort holder;
    ASSERT_EQ(holder.Open(4, 9600), 1);
    // This record is refused now and reused at the end, which shows that a failed Open leaves it
    // able to open later.
    CommPort second;
    EXPECT_EQ(second.Open(4, 9600), 0);
    EXPECT_EQ(platform::ProbeCommPort(4), platform::CommPortState::Busy);
    EXPECT_EQ(platform::ProbeCommPort(5), platform::CommPortState::Missing);
    const std::vector<int> listed = platform::ListCommPorts(10);
    EXPECT_NE(std::find(listed.begin(), listed.end(), 4), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), 5), listed.end());
    holder.Close();
    EXPECT_EQ(platform::ProbeCommPort(4), platform::CommPortState::Free);
    EXPECT_EQ(second.Open(4, 9600), 1) << "free again after Close";
}
