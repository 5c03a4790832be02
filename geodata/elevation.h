#pragma once
// Ground elevation of a longitude/latitude point, in metres. Inside a box
// around Japan (122.5 < lon < 154, 20.5 < lat < 45.5, all strict) the Japan
// source answers, elsewhere the world source; each source is a web service or
// a folder of elevation GeoTIFF tiles, with nearest or bilinear sampling of
// the tiles. The choice lives in the profile section "DEMInerpolation"
// (elevation_settings.h), read once when the object is built: a change of the
// settings reaches only lookups built afterwards.
//
// Japan tiles: <folder>/<first-level code>/<second-level code>.tif, 32-bit
// floats, one per second-level regional mesh. World tiles:
// <folder>/<ALOS group>/<ALOS tile>.tif, signed 16-bit integers, one per
// degree cell. Either separator may stand in the stored folders.
//
// Every failure gives kNoElevation (-9999) and nothing else: no message, no
// log, no exception. Each call blocks for its whole transfer or file read and
// keeps nothing open between calls. For the user-interface thread; instances
// share nothing but the profile.

#include "geodata/elevation_settings.h"

#include <chrono>
#include <string>

class CElevation {
public:
    // Chartwise writes the defaults on a first run; the Measurer tool only
    // uses them.
    enum class FirstRun { WriteDefaults, UseDefaultsUnwritten };

    static constexpr std::chrono::milliseconds kDefaultRequestTimeout{15000};

    CElevation();
    explicit CElevation(FirstRun firstRun);
    virtual ~CElevation();

    CElevation(const CElevation&) = default;
    CElevation& operator=(const CElevation&) = default;

    // Longitude first.
    double GetElevation(double lon, double lat) const;

    // One GET of the Japan service: its reply is read as text, the value
    // between the first ':' and the ',' after it; a missing value, the
    // service's "-----" mark or a text that is not a number give -9999.
    double QueryJapanService(const std::string& url) const;
    // One GET of the world service: the number at results[0].elevation of
    // its JSON reply, -9999 for any other reply.
    double QueryWorldService(const std::string& url) const;

    // Latitude first. See dem_tile_reader.h.
    double ReadDemTileFloat(const std::string& path, double lat, double lon) const;
    double ReadDemTileInt16(const std::string& path, double lat, double lon) const;

    // A service that has not answered within this time counts as no value.
    void SetRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

private:
    double JapanElevation(double lon, double lat) const;
    double WorldElevation(double lon, double lat) const;

    int interpolation_ = elevation_settings::kNearest;
    int japanSource_ = elevation_settings::kSourceWeb;
    std::string japanServiceAddress_;
    std::string japanTileFolder_;
    int worldSource_ = elevation_settings::kSourceWeb;
    std::string worldServiceAddress_;
    std::string worldTileFolder_;
    std::chrono::milliseconds requestTimeout_ = kDefaultRequestTimeout;
};
