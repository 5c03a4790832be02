#pragma once
// A serial port that a GPS receiver sends NMEA text on, opened for reading
// only what has already arrived: Read never waits. Nothing is written to the
// receiver.
//
// Port N is the device named by the profile value "GPSCom"/"Device<N>"
// (for example /dev/ttyUSB0); without that value it is the N-th, counted
// from 1, of the USB serial adapters (/dev/ttyUSB*), the modems
// (/dev/ttyACM*) and the /dev/ttyS* ports behind which the kernel reports a
// UART, in that order and by number.
//
// Open takes the device for this process alone (TIOCEXCL and an exclusive
// flock, so that a second program, or a second record, finds it busy), puts
// it in raw mode with 8 data bits at the baud rate, and keeps the parity and
// stop bits the driver has. It fails (0, the record stays closed) when the
// device is missing, busy or refused, or when the driver refuses the rate.
// A record is used by one thread at a time.

#include "platform/system/win_types.h"

#include <string>
#include <vector>

class CommPort {
public:
    CommPort() = default;
    ~CommPort() { Close(); }
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    // 1 when open; an open record returns 1 at once and changes nothing.
    BOOL Open(int portNumber, int baudRate);
    // The same on a device path.
    BOOL OpenDevice(const std::string& device, int baudRate);
    // At most maxBytes of the bytes that have arrived; 0 when none has, or
    // the port is not open; -1 when the device reports an error or has gone
    // (unplugged, hung up: then Gone()). The buffer is not terminated.
    int Read(char* buffer, int maxBytes);
    bool Gone() const { return m_gone; }
    // Returns 1; a closed record is left as it is.
    BOOL Close();

    bool IsOpen() const { return m_open; }
    int Handle() const { return m_fd; }

private:
    int Failed(bool gone);

    int m_fd = -1;
    bool m_open = false;
    bool m_gone = false;
};

namespace platform {

// The device of port N by the rule above; empty when there is none.
std::string CommPortDevice(int portNumber);
// The serial devices found on the machine, in the order ports count them.
std::vector<std::string> SerialDeviceCandidates();

enum class CommPortState { Missing, Free, Busy };
// Whether port N exists and another holder keeps it.
CommPortState ProbeCommPort(int portNumber);
// The ports from 1 to lastPort that exist, free or busy, in order.
std::vector<int> ListCommPorts(int lastPort = 255);

} // namespace platform
