/*
 * Finds the height at a longitude and latitude, either from a web service or from a folder of
 * elevation tiles. The constructor loads the sources, addresses, folders and interpolation from
 * the profile, or takes defaults when no interpolation is stored. Each lookup chooses the Japan or
 * the world settings by a coordinate box, then builds a query or a tile path from the position and
 * lets a reply parser or the tile reader produce the number. A source that fails gives
 * kNoElevation; the other source is not tried.
 */
#include "geodata/elevation.h"

#include "platform/formats/tile_path_finder.h"
#include "platform/network/http_download.h"
#include "platform/system/profile.h"
#include "geodata/alos_tile_names.h"
#include "geodata/dem_tile_reader.h"
#include "geodata/regional_mesh.h"

#include <picojson.h>

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

namespace keys = elevation_settings;

// A value text of exactly this length is still parsed; a longer one counts as no elevation.
constexpr std::size_t kMaxJapanValueLength = 19;

QString ReadString(const char* entry)
{
    return platform::GetProfileString(keys::kSection, entry, QString());
}

// All four bounds are exclusive, so a point exactly on the edge, such as latitude 45.5, is looked
// up with the world settings.
bool IsInJapanBox(double lon, double lat)
{
    return 122.5 < lon && lon < 154 && 20.5 < lat && lat < 45.5;
}

// Six decimals whatever the process locale says.
std::string Fixed6(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// A number with optional blanks around it, nothing else.
double ParseNumber(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // from_chars does not accept a plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must end where the text ends, so "12.5m" is refused instead of read as 12.5.
    // from_chars also accepts "inf" and "nan", which the finite test removes.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return kNoElevation;
    return value;
}

// Cuts out the text between the first colon and the next comma instead of parsing JSON:
// {"elevation":25.3,"hsrc":"x"} gives 25.3. This relies on the height being the first member with
// another one after it; a reply without that comma gives kNoElevation.
double ParseJapanReply(std::string_view reply)
{
    const std::size_t colon = reply.find(':');
    if (colon == std::string_view::npos)
        return kNoElevation;
    const std::size_t comma = reply.find(',', colon + 1);
    if (comma == std::string_view::npos)
        return kNoElevation;
    const std::string_view value = reply.substr(colon + 1, comma - colon - 1);
    // The value is a raw slice of the reply, so the dashes are compared together with their
    // quotes.
    if (value.size() > kMaxJapanValueLength || value == "\"-----\"")
        return kNoElevation;
    return ParseNumber(value);
}

// Only the first result is used: {"results":[{"elevation":12.0}]} gives 12. Each type is tested
// before the value is taken, and a null height is not a number, so it gives kNoElevation.
double ParseWorldReply(const std::string& reply)
{
    picojson::value root;
    const std::string error = picojson::parse(root, reply);
    if (!error.empty() || !root.is<picojson::object>())
        return kNoElevation;
    // A missing key comes back as a null value, which the array test then rejects.
    const picojson::value& results = root.get("results");
    if (!results.is<picojson::array>() || results.get<picojson::array>().empty())
        return kNoElevation;
    const picojson::value& first = results.get<picojson::array>().front();
    if (!first.is<picojson::object>())
        return kNoElevation;
    const picojson::value& elevation = first.get("elevation");
    if (!elevation.is<double>())
        return kNoElevation;
    return elevation.get<double>();
}

} // namespace

CElevation::CElevation()
    : CElevation(FirstRun::WriteDefaults)
{
}

// The stored interpolation doubles as the sign that the section was written. If it is missing or
// -1, the other stored settings are not read, and defaults take their place.
CElevation::CElevation(FirstRun firstRun)
{
    interpolation_ = platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1);
    if (interpolation_ == -1) {
        japanSource_ = keys::kSourceWeb;
        japanServiceAddress_ = keys::kDefaultJapanServiceAddress;
        japanTileFolder_ = keys::DefaultJapanTileFolder();
        worldSource_ = keys::kSourceWeb;
        worldServiceAddress_ = keys::kDefaultWorldServiceAddress;
        worldTileFolder_ = keys::DefaultWorldTileFolder();
        interpolation_ = keys::kNearest;
        // In the other mode the defaults live only in this object and the profile stays untouched.
        if (firstRun == FirstRun::WriteDefaults) {
            // The interpolation goes last: it marks the section as complete.
            platform::WriteProfileInt(keys::kSection, keys::kJapanSource, japanSource_);
            platform::WriteProfileString(keys::kSection, keys::kJapanServiceAddress,
                                         QString::fromUtf8(japanServiceAddress_));
            platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, QString::fromUtf8(japanTileFolder_));
            platform::WriteProfileInt(keys::kSection, keys::kWorldSource, worldSource_);
            platform::WriteProfileString(keys::kSection, keys::kWorldServiceAddress,
                                         QString::fromUtf8(worldServiceAddress_));
            platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder, QString::fromUtf8(worldTileFolder_));
            platform::WriteProfileInt(keys::kSection, keys::kInterpolation, interpolation_);
        }
        return;
    }
    japanSource_ = platform::GetProfileInt(keys::kSection, keys::kJapanSource, -1);
    japanServiceAddress_ = ReadString(keys::kJapanServiceAddress).toStdString();
    japanTileFolder_ = ReadString(keys::kJapanTileFolder).toStdString();
    worldSource_ = platform::GetProfileInt(keys::kSection, keys::kWorldSource, -1);
    worldServiceAddress_ = ReadString(keys::kWorldServiceAddress).toStdString();
    worldTileFolder_ = ReadString(keys::kWorldTileFolder).toStdString();
}

CElevation::~CElevation() = default;

double CElevation::GetElevation(double lon, double lat) const
{
    // No tile or service can name a point that is not one.
    if (!std::isfinite(lon) || !std::isfinite(lat))
        return kNoElevation;
    // Longitude comes first here and in the two methods called, while the mesh, tile name and tile
    // reading functions take latitude first.
    return IsInJapanBox(lon, lat) ? JapanElevation(lon, lat) : WorldElevation(lon, lat);
}

double CElevation::JapanElevation(double lon, double lat) const
{
    // The parameters are appended directly, so the stored address must already end in a way that
    // lets a query parameter follow. Any source value other than kSourceWeb means the tile folder.
    if (japanSource_ == keys::kSourceWeb)
        return QueryJapanService(japanServiceAddress_ + "lon=" + Fixed6(lon) + "&lat=" + Fixed6(lat) + "&outtype=JSON");
    // Tile trees copied from Windows may spell names in any case ("5339/533946.TIF").
    const std::string path = TilePathFinder().Find(japanTileFolder_, {RegionalMeshCode(kMeshLevelFirst, lat, lon),
                                                                      RegionalMeshCode(kMeshLevelSecond, lat, lon) + ".tif"});
    return path.empty() ? kNoElevation : ReadDemTileFloat(path, lat, lon);
}

double CElevation::WorldElevation(double lon, double lat) const
{
    // The world query puts latitude before longitude in one parameter: latitude 47.4 and longitude
    // 8.5 become "locations=47.400000,8.500000".
    if (worldSource_ == keys::kSourceWeb)
        return QueryWorldService(worldServiceAddress_ + "locations=" + Fixed6(lat) + "," + Fixed6(lon));
    // Latitude 47.4, longitude 8.5 leads to folder N045E005_N050E010 and file N047E008.tif.
    const std::string group = AlosGroupName(lat, lon);
    const std::string tile = AlosTileName(lat, lon);
    // Finite coordinates far out of range still reach this point and have no names; stopping here
    // keeps empty parts out of the path search.
    if (group.empty() || tile.empty())
        return kNoElevation;
    const std::string path = TilePathFinder().Find(worldTileFolder_, {group, tile + ".tif"});
    return path.empty() ? kNoElevation : ReadDemTileInt16(path, lat, lon);
}

double CElevation::QueryJapanService(const std::string& url) const
{
    std::string reply;
    if (!platform::HttpGetText(url, requestTimeout_, reply))
        return kNoElevation;
    return ParseJapanReply(reply);
}

double CElevation::QueryWorldService(const std::string& url) const
{
    std::string reply;
    if (!platform::HttpGetText(url, requestTimeout_, reply))
        return kNoElevation;
    // picojson reports through its result, but a malformed document must not
    // escape as an exception either way.
    try {
        return ParseWorldReply(reply);
    } catch (const std::exception&) {
        return kNoElevation;
    }
}

// Japanese tiles are read as 32-bit floats and world tiles as 16-bit integers. A tile of the other
// type in either folder gives kNoElevation rather than a misread number.
double CElevation::ReadDemTileFloat(const std::string& path, double lat, double lon) const
{
    return ReadDemTileSample(path, lat, lon, DemSampleType::Float32, interpolation_);
}

double CElevation::ReadDemTileInt16(const std::string& path, double lat, double lon) const
{
    return ReadDemTileSample(path, lat, lon, DemSampleType::Int16, interpolation_);
}
