#pragma once
// Receiver logs for the NMEA layer tests, checksums computed here, and the
// process's time zone set for one test.

#include "platform/testing/nmea_line.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace gpstest {

using platform::testing::NmeaLine;

// Receiver order, GGA GSA GSV RMC VTG every second, across a year end: a GSV
// before any position, an epoch without a position (dropped), three GP
// epochs (the second's GSV has a wrong checksum), a GN epoch, and a last GP
// epoch in the south-west. A sentence straddles byte 128.
inline std::string ReceiverLog()
{
    const std::string gsv = "GPGSV,3,1,10,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45";
    std::string log = NmeaLine(gsv);
    log += NmeaLine("GPGGA,235957.00,,,,,0,00,99.9,,M,,M,,");
    log += NmeaLine("GPRMC,235957.00,V,,,,,,,311223,,,N");
    struct Epoch {
        const char *time, *lat, *lon, *ele, *date;
        bool damagedGsv;
    };
    const Epoch epochs[] = {{"235958.00", "3540.8742", "13946.0275", "40.5", "311223", false},
                            {"235959.00", "3540.8800", "13946.0400", "1234.56", "311223", true},
                            {"000000.00", "3540.8900", "13946.0500", "41.0", "010124", false}};
    for (const Epoch& e : epochs) {
        log += NmeaLine(std::string("GPGGA,") + e.time + "," + e.lat + ",N," + e.lon + ",E,1,08,0.9," + e.ele
                        + ",M,39.4,M,,");
        log += NmeaLine("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
        log += NmeaLine(gsv, e.damagedGsv);
        log += NmeaLine(std::string("GPRMC,") + e.time + ",A," + e.lat + ",N," + e.lon + ",E,0.5,54.7," + e.date
                        + ",,,A");
        log += NmeaLine("GPVTG,054.7,T,034.4,M,000.5,N,000.9,K");
    }
    log += NmeaLine("GNGGA,000001.00,3541.0000,N,13947.0000,E,1,08,0.9,43.0,M,39.4,M,,");
    log += NmeaLine("GNRMC,000001.00,A,3541.0000,N,13947.0000,E,0.5,54.7,010124,,,A");
    log += NmeaLine("GPGGA,000002.00,3540.9000,S,13946.0600,W,1,08,0.9,42.0,M,39.4,M,,");
    log += NmeaLine("GPRMC,000002.00,A,3540.9000,S,13946.0600,W,0.5,54.7,010124,,,A");
    return log;
}

// A GGA and an RMC for each position; lat and lon in degrees (north, east).
inline std::string TrackLog(const std::vector<std::pair<double, double>>& latLon, const char* date = "050124")
{
    std::string log;
    int second = 0;
    for (const auto& [lat, lon] : latLon) {
        char time[16], position[64];
        std::snprintf(time, sizeof time, "00%02d%02d", second / 60, second % 60);
        const int latDeg = static_cast<int>(lat), lonDeg = static_cast<int>(lon);
        std::snprintf(position, sizeof position, "%02d%07.4f,N,%03d%07.4f,E", latDeg, (lat - latDeg) * 60.0, lonDeg,
                      (lon - lonDeg) * 60.0);
        log += NmeaLine(std::string("GPGGA,") + time + "," + position + ",1,08,0.9," + std::to_string(10 + second)
                        + ",M,,M,,");
        log += NmeaLine(std::string("GPRMC,") + time + ",A," + position + ",0.0,0.0," + date + ",,,A");
        ++second;
    }
    return log;
}

// The process's zone for one scope.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        m_had = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace gpstest
