/*
 * Opens raster files for reading one window at a chosen size, with the decoder picked by
 * extension. A driver registered for the lower-cased extension gets the file; otherwise GDAL does,
 * after a walk through any JPEG 2000 structure and before a check of the declared block sizes. In
 * the GDAL reader SetView must succeed before ReadLineBgr, because it decodes the whole view into
 * memory and the line calls only copy from there. The driver table is shared by the whole process
 * and used under its mutex; a reader has no lock.
 */
#include "platform/formats/raster_region_reader.h"

#include "platform/system/handles.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace platform {
namespace {

// A dot before the last separator belongs to a folder, so "/maps.v2/scan" gives empty text, while
// "/maps.v2/scan.ECW" gives "ecw".
std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    // tolower is undefined for negative values, which bytes of UTF-8 text can be where char is
    // signed; hence the cast.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string UpperText(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The formats whose decoders are licensed separately.
RasterRegionDriver MissingDecoder()
{
    // The path is looked at only when the driver runs, so the same function serves both
    // extensions: "a/photo.sid" puts SID in front of the text.
    return [](const std::string& path, std::string* error) -> std::unique_ptr<RasterRegionReader> {
        if (error)
            *error = UpperText(LowerExtension(path)) + "ファイルを読む機能がありません。";
        return nullptr;
    };
}

// The refusing driver from MissingDecoder is itself a non-empty entry in `drivers`, so that map
// alone cannot tell whether a real decoder exists. `missing` records it, and both maps must change
// together under the mutex.
struct DriverTable {
    std::mutex mutex;
    std::map<std::string, RasterRegionDriver> drivers;
    std::map<std::string, bool> missing;
};

DriverTable& Drivers()
{
    // Built on first use, which the language makes thread-safe for a local static, and never
    // deleted, so it stays usable while other statics are being destroyed.
    static DriverTable* table = [] {
        auto* t = new DriverTable;
        t->drivers["ecw"] = MissingDecoder();
        t->drivers["sid"] = MissingDecoder();
        t->missing["ecw"] = true;
        t->missing["sid"] = true;
        return t;
    }();
    return *table;
}

// --- JPEG 2000 structure ------------------------------------------------------
//
// The JPEG 2000 decoder stops the whole process (an assertion) when a marker
// segment or tile-part reads past the code stream's declared end, so a file
// whose code stream does not hold together is refused before it is opened.
// Only the structure is walked (box, marker and tile-part lengths); the
// decoder judges the rest.

class ByteSource {
public:
    explicit ByteSource(const std::string& path)
        : m_file(std::fopen(path.c_str(), "rb"), &std::fclose)
    {
        // If the file cannot be opened or measured, the size stays 0 and every Read fails its
        // range test before it touches the stream.
        if (m_file && std::fseek(m_file.get(), 0, SEEK_END) == 0) {
            const long size = std::ftell(m_file.get());
            m_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        }
    }
    bool IsOpen() const { return m_file != nullptr; }
    std::uint64_t Size() const { return m_size; }
    // `count` bytes at `at` as a big-endian number; false past the end.
    bool Read(std::uint64_t at, int count, std::uint64_t& value)
    {
        std::array<unsigned char, 8> bytes{};
        // `at > m_size` is tested first so that the subtraction cannot wrap, and subtracting
        // avoids an overflow of at + count. With a size of 10, four bytes at 8 are refused because
        // only 2 remain. `value` is untouched on failure.
        if (count < 1 || count > 8 || at > m_size || m_size - at < static_cast<std::uint64_t>(count) ||
            std::fseek(m_file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, static_cast<std::size_t>(count), m_file.get()) != static_cast<std::size_t>(count))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[static_cast<std::size_t>(i)];
        return true;
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    std::uint64_t m_size = 0;
};

// The delimiters of a JPEG 2000 code stream: its start, the start of a tile-part, the start of
// that part's data, and the end of the stream.
constexpr std::uint64_t kSoc = 0xFF4F, kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9;

// A marker not listed here makes the whole file refused, so a further kind of header segment must
// be added before such files open. SOT is absent because WalkSegments compares with its stop
// marker before it asks.
bool IsMainHeaderMarker(std::uint64_t m)
{
    switch (m) {
    case 0xFF50: case 0xFF51: case 0xFF52: case 0xFF53: case 0xFF55: case 0xFF57: case 0xFF59: case 0xFF5C:
    case 0xFF5D: case 0xFF5E: case 0xFF5F: case 0xFF60: case 0xFF63: case 0xFF64: case 0xFF74: case 0xFF75:
    case 0xFF77: case 0xFF78:
        return true;
    default:
        return false;
    }
}

// Neither list contains the other: 0xFF58 and 0xFF61 are accepted only here, and the main header
// has several of its own.
bool IsTilePartHeaderMarker(std::uint64_t m)
{
    switch (m) {
    case 0xFF52: case 0xFF53: case 0xFF58: case 0xFF5C: case 0xFF5D: case 0xFF5E: case 0xFF5F: case 0xFF61:
    case 0xFF64:
        return true;
    default:
        return false;
    }
}

// Walks marker segments from `at` up to `stop` (SOT or SOD), each inside `end`.
bool WalkSegments(ByteSource& file, std::uint64_t& at, std::uint64_t end, std::uint64_t stop,
                  bool (*allowed)(std::uint64_t))
{
    for (;;) {
        std::uint64_t marker = 0, length = 0;
        if (at + 2 > end || !file.Read(at, 2, marker))
            return false;
        // `at` is left on the stop marker itself, not behind it; the caller goes on from there.
        if (marker == stop)
            return true;
        // The length counts its own two bytes but not the marker, so less than 2 is impossible. A
        // segment at 100 with length 10 puts the next marker at 112. Each turn moves on by at
        // least 4 bytes, so the loop ends.
        if (!allowed(marker) || at + 4 > end || !file.Read(at + 2, 2, length) || length < 2 || at + 2 + length > end)
            return false;
        at += 2 + length;
    }
}

// Checks the stream between `at` and `end` by hopping from one tile-part to the next by their
// declared lengths; the compressed data is not read. At least one tile-part is required, since the
// main header walk succeeds only on an SOT marker.
bool CodeStreamHoldsTogether(ByteSource& file, std::uint64_t at, std::uint64_t end)
{
    std::uint64_t marker = 0;
    if (!file.Read(at, 2, marker) || marker != kSoc)
        return false;
    at += 2;
    if (!WalkSegments(file, at, end, kSot, IsMainHeaderMarker))
        return false;
    while (at < end) {
        if (!file.Read(at, 2, marker) || at + 2 > end)
            return false;
        if (marker == kEoc)
            return true;
        std::uint64_t length = 0, partLength = 0;
        // The start segment takes 12 bytes: the marker, a length that must be 10, two bytes, the
        // part length at offset 6, and two more bytes.
        if (marker != kSot || at + 12 > end || !file.Read(at + 2, 2, length) || length != 10 ||
            !file.Read(at + 6, 4, partLength))
            return false;
        // A tile-part length of 0 runs to the end of the code stream.
        const std::uint64_t partEnd = partLength == 0 ? end : at + partLength;
        // 14 bytes are the least a part can have: the 12 of its start segment and the SOD marker.
        // A part at 200 with length 14 ends at 214, and its header walk must find SOD at 212.
        if (partLength != 0 && (partLength < 14 || partEnd > end))
            return false;
        std::uint64_t header = at + 12;
        if (!WalkSegments(file, header, partEnd, kSod, IsTilePartHeaderMarker))
            return false;
        if (partLength == 0)
            return true;
        at = partEnd;
    }
    // A stream that stops exactly at the end of a tile-part is accepted without an end marker.
    return true;
}

// True for files that are no JPEG 2000 (GDAL judges them) and for JPEG 2000
// files whose code stream holds together.
bool Jpeg2000StructureIsSound(const std::string& path)
{
    ByteSource file(path);
    std::uint64_t head = 0;
    // A file that cannot be opened or has fewer than 8 bytes passes too, which leaves the error
    // text to GDAL.
    if (!file.IsOpen() || !file.Read(0, 8, head))
        return true;
    // The top 16 bits are the file's first two bytes: a bare code stream with no boxes around it.
    if (head >> 48 == kSoc)
        return CodeStreamHoldsTogether(file, 0, file.Size());
    if (head != 0x0000000C6A502020ULL) // the JP2 signature box
        return true;
    std::uint64_t at = 0;
    while (at < file.Size()) {
        std::uint64_t length = 0, type = 0;
        if (!file.Read(at, 4, length) || !file.Read(at + 4, 4, type))
            return false;
        std::uint64_t content = at + 8;
        // A length of 1 means the real one follows as 8 bytes, which makes the box header 16 bytes
        // long; 0 means the box runs to the end of the file.
        if (length == 1) {
            if (!file.Read(at + 8, 8, length))
                return false;
            content = at + 16;
        } else if (length == 0) {
            length = file.Size() - at;
        }
        // The length includes the box header, so it must cover at least that, which also keeps the
        // loop moving. The signature box has length 12 and content at 8, so the walk goes on at
        // 12.
        if (length < content - at || length > file.Size() - at)
            return false;
        if (type == 0x6A703263) // "jp2c"
            return CodeStreamHoldsTogether(file, content, at + length);
        at += length;
    }
    // A file with the JP2 signature but no code stream box is refused.
    return false;
}

// Holds the open dataset and one decoded view. `m_lines` has three bytes per pixel of the
// requested size, so memory grows with the view and not with the file; `m_next` is the line handed
// out next.
class GdalRegionReader : public RasterRegionReader {
public:
    explicit GdalRegionReader(GdalDatasetKeeper dataset)
        : m_dataset(std::move(dataset))
    {
    }

    int Width() const override { return GDALGetRasterXSize(m_dataset.get()); }

    RasterGeoInfo GeoInfo() const override
    {
        RasterGeoInfo info;
        // GDAL's order: for column c and row r, x = t[0] + c*t[1] + r*t[2] and y = t[3] + c*t[4] +
        // r*t[5]. RotationX is therefore the shift in x per row.
        double transform[6] = {0, 1, 0, 0, 0, 1};
        if (GDALGetGeoTransform(m_dataset.get(), transform) == CE_None) {
            info.HasTransform = true;
            info.OriginX = transform[0];
            info.CellIncrementX = transform[1];
            info.RotationX = transform[2];
            info.OriginY = transform[3];
            info.RotationY = transform[4];
            info.CellIncrementY = transform[5];
        }
        OGRSpatialReferenceH srs = GDALGetSpatialRef(m_dataset.get());
        if (!srs)
            return info;
        // The system returned by GDAL belongs to the dataset, and the identification below may
        // write codes into what it is given, so it works on a clone that must be destroyed here.
        OGRSpatialReferenceH copy = OSRClone(srs);
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // Identification can fail for a definition that already carries a code, which the second
        // test catches. A code of another authority leaves Epsg at -1.
        if (OSRAutoIdentifyEPSG(copy) == OGRERR_NONE || OSRGetAuthorityCode(copy, nullptr)) {
            const char* authority = OSRGetAuthorityName(copy, nullptr);
            const char* code = OSRGetAuthorityCode(copy, nullptr);
            if (authority && code && std::string(authority) == "EPSG")
                info.Epsg = std::atoi(code);
        }
        CPLPopErrorHandler();
        // The texts belong to the clone, so they are copied into `info` before it is destroyed.
        if (const char* name = OSRGetName(copy))
            info.ProjectionName = name;
        if (const char* datum = OSRGetAttrValue(copy, "DATUM", 0))
            info.DatumName = datum;
        OSRDestroySpatialReference(copy);
        return info;
    }
    int Height() const override { return GDALGetRasterYSize(m_dataset.get()); }
    int BandCount() const override { return GDALGetRasterCount(m_dataset.get()); }

    bool SetView(const std::vector<int>& bands, int left, int top, int right, int bottom, int width,
                 int height) override
    {
        // The old view goes first: with a height of 0, ReadLineBgr fails after a refused SetView
        // instead of delivering stale lines.
        m_lines.clear();
        m_next = 0;
        m_width = 0;
        m_height = 0;
        if (bands.size() != 1 && bands.size() != 3) {
            m_error = "one or three bands can be shown";
            return false;
        }
        for (int band : bands) {
            if (band < 0 || band >= BandCount()) {
                m_error = "no band " + std::to_string(band);
                return false;
            }
        }
        // Both corners are included: the full width of a 100-pixel image is 0 to 99, and left ==
        // right is a window one pixel wide.
        if (left < 0 || top < 0 || right < left || bottom < top || right >= Width() || bottom >= Height()) {
            m_error = "the window lies outside the image";
            return false;
        }
        if (width < 1 || height < 1) {
            m_error = "the view has no pixels";
            return false;
        }
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        try {
            m_lines.assign(pixels * 3, 0);
        } catch (const std::bad_alloc&) {
            m_error = "out of memory";
            return false;
        }
        // Blue, green, red: the third band of a colour image comes first.
        for (std::size_t i = 0; i < 3; ++i) {
            // For bands {0, 1, 2} the turns read 2, 1, 0; a single band is read three times, which
            // gives grey. GDAL counts bands from 1, hence the + 1 below.
            const int band = bands.size() == 1 ? bands[0] : bands[2 - i];
            GDALRasterBandH raster = GDALGetRasterBand(m_dataset.get(), band + 1);
            // Clears older errors so that the message picked up after a failure belongs to this
            // read.
            CPLErrorReset();
            const CPLErr failed = GDALRasterIO(raster, GF_Read, left, top, right - left + 1, bottom - top + 1,
                                               m_lines.data() + i, width, height, GDT_Byte, 3, width * 3);
            if (failed != CE_None) {
                m_error = CPLGetLastErrorMsg();
                if (m_error.empty())
                    m_error = "the image cannot be read";
                m_lines.clear();
                return false;
            }
        }
        m_width = width;
        m_height = height;
        return true;
    }

    RegionReadStatus ReadLineBgr(unsigned char* line) override
    {
        if (m_next >= m_height) {
            m_error = "no more lines in the view";
            return RegionReadStatus::Failed;
        }
        // The caller's buffer needs exactly this many bytes; lines are packed without padding.
        const std::size_t bytes = static_cast<std::size_t>(m_width) * 3;
        std::copy_n(m_lines.data() + bytes * static_cast<std::size_t>(m_next), bytes, line);
        ++m_next;
        return RegionReadStatus::Read;
    }

private:
    GdalDatasetKeeper m_dataset;
    std::vector<unsigned char> m_lines;
    int m_width = 0;
    int m_height = 0;
    int m_next = 0;
};

// GDAL reads and caches whole blocks; a damaged header can declare a block
// of gigabytes, which tiled and striped images of any size never need.
constexpr double kMaxBlockBytes = 256.0 * 1024 * 1024;

// Uses only the declared sizes, so nothing is decoded. The product is formed in double because an
// int could overflow. One-byte blocks of 16384 x 16384 are exactly at the limit and pass; with
// two-byte values they are refused.
bool BlocksFit(GDALDatasetH dataset)
{
    for (int band = 1; band <= GDALGetRasterCount(dataset); ++band) {
        GDALRasterBandH raster = GDALGetRasterBand(dataset, band);
        int blockWidth = 0, blockHeight = 0;
        GDALGetBlockSize(raster, &blockWidth, &blockHeight);
        if (double(blockWidth) * blockHeight * GDALGetDataTypeSizeBytes(GDALGetRasterDataType(raster)) > kMaxBlockBytes)
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<RasterRegionReader> OpenGdalRegionReader(const std::string& path, std::string* error)
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    // Must come before GDALOpen, which may already hand the file to the decoder.
    if (!Jpeg2000StructureIsSound(path)) {
        if (error)
            *error = "JPEG 2000ファイルの構造が壊れています。";
        return nullptr;
    }
    CPLErrorReset();
    // The quiet handler stops the printing, but GDAL still records the last error, which is read
    // below after the handler is popped.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GdalDatasetKeeper dataset(GDALOpen(path.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    if (!dataset || GDALGetRasterCount(dataset.get()) < 1) {
        if (error) {
            *error = dataset ? std::string("the file holds no image") : std::string(CPLGetLastErrorMsg());
            if (error->empty())
                *error = "the file cannot be opened";
        }
        return nullptr;
    }
    if (!BlocksFit(dataset.get())) {
        if (error)
            *error = "画像のブロックが大きすぎるため読めません（ファイルが壊れています）。";
        return nullptr;
    }
    return std::make_unique<GdalRegionReader>(std::move(dataset));
}

std::unique_ptr<RasterRegionReader> OpenRasterRegionReader(const std::string& path, std::string* error)
{
    // The driver is copied under the lock and called after its release, so a slow open does not
    // block other threads and a driver may itself use the table without a deadlock.
    RasterRegionDriver driver;
    {
        DriverTable& table = Drivers();
        std::lock_guard lock(table.mutex);
        if (auto found = table.drivers.find(LowerExtension(path)); found != table.drivers.end())
            driver = found->second;
    }
    if (driver)
        return driver(path, error);
    return OpenGdalRegionReader(path, error);
}

bool HasRasterRegionDecoder(const std::string& extension)
{
    std::string key = extension;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    DriverTable& table = Drivers();
    std::lock_guard lock(table.mutex);
    const auto found = table.missing.find(key);
    // An extension without an entry counts as readable because GDAL will try it: "tif" gives true,
    // "ECW" false until a driver is registered.
    return found == table.missing.end() || !found->second;
}

void RegisterRasterRegionDriver(const std::string& extension, RasterRegionDriver driver)
{
    std::string key = extension;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    DriverTable& table = Drivers();
    std::lock_guard lock(table.mutex);
    const bool licensed = key == "ecw" || key == "sid";
    // Must be worked out before `driver` is moved from below. An empty driver marks "ecw" as
    // missing again, while for "tif" it only removes the entry, and GDAL serves the extension once
    // more.
    table.missing[key] = !driver && licensed;
    if (driver)
        table.drivers[key] = std::move(driver);
    else if (licensed)
        table.drivers[key] = MissingDecoder();
    else
        table.drivers.erase(key);
}

} // namespace platform
