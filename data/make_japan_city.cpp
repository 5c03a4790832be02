// Writes the city list of the defined-layer settings dialog: one line per
// prefectural office, "No,県名,市名,緯度,経度,PR,UTM" without a header, in
// CP932. PR is the plane rectangular zone whose box holds the office.
#include "platform/system/text_codec.h"
#include "viewer/layer/image_obj.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

// Rows are gathered as UTF-8 in memory, converted in one call and written last, so a row with too
// few fields or a name without a CP932 form ends the run with code 1 before the output file is
// opened.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_japan_city <prefectural_offices.csv> <JapanCity.csv>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string utf8;
    std::string line;
    int number = 0;
    bool header = true;
    while (std::getline(in, line)) {
        // Skipped before the header test, so comments and blank lines may stand above the header
        // row.
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false; // name,office,lat,lon
            continue;
        }
        std::stringstream fields(line);
        std::string prefecture, city, lat, lon;
        if (!std::getline(fields, prefecture, ',') || !std::getline(fields, city, ',') || !std::getline(fields, lat, ',')
            || !std::getline(fields, lon, ',')) {
            std::cerr << "bad line: " << line << "\n";
            return 1;
        }
        const double latitude = std::stod(lat);
        const double longitude = std::stod(lon);
        // Longitude goes first here, the reverse of the column order.
        const int zone = CImageObj::FindPlaneZone(longitude, latitude);
        // UTM zones are 6 degrees wide and count from 180 degrees west: 139.69 gives floor(319.69
        // / 6) = 53, plus 1 is zone 54.
        const int utm = static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1;
        utf8 += std::to_string(++number) + "," + prefecture + "," + city + "," + lat + "," + lon + ","
            + std::to_string(zone) + "," + std::to_string(utm) + "\r\n";
    }
    std::string cp932;
    if (!platform::Utf8ToCp932(utf8, cp932)) {
        std::cerr << "a name has no CP932 form\n";
        return 1;
    }
    // Binary mode keeps the CP932 bytes and the "\r\n" line ends exactly as built.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(cp932.data(), static_cast<std::streamsize>(cp932.size()));
    return out ? 0 : 1;
}
