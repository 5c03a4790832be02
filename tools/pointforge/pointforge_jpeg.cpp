/*
 * Turns the JPEG photos of a folder into a Shape file, with either one point and one table row per
 * photo that has a GPS position, or a single line through those positions.
 * ConvertJpegFolderToShape collects the paths, creates the output and hands each photo to
 * ReadJpegExif, which loads the file whole and passes its bytes to ReadJpegFacts. That fills one
 * JpegFacts from two passes over the same bytes, a marker scan for image size and quality and a
 * libexif read for the camera and GPS data. ReadJpegExif then saves the thumbnail if asked and
 * writes the row, so a row is written before its point is appended. Both use the same record
 * number, which advances only for photos with a position.
 */
#include "tools/pointforge/pointforge_jpeg.h"

#include "platform/system/handles.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/pointforge/pointforge_shape_output.h"

#include <libexif/exif-data.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace pointforge {

namespace {

// The luminance table the common encoders scale by quality.
constexpr int kStandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};

// The values are the field positions in the point table. AddPointFields must add its fields in
// exactly this order, because WriteRecord addresses them by position and not by name; a field
// inserted in one place only would shift every later value into the wrong column.
enum Field {
    kId, kFName, kFSize, kFTime, kMaker, kModel, kCTime, kResolution, kFlash, kExposure, kAperture, kIso,
    kWhiteBalance, kMeterMode, kExposureProgram, kGpsLat, kGpsLon, kGpsAlt, kQuality
};


// Does no bounds check, so the caller must know that at + 1 lies inside the bytes. The casts keep
// a byte such as 0xD8 from being sign-extended where char is signed.
unsigned Be16(std::string_view bytes, std::size_t at)
{
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

// Size from the frame header, quantisation table 0 from the tables before
// the first scan.
void ScanMarkers(std::string_view bytes, JpegFacts& facts)
{
    // Starts behind the two-byte start-of-image marker, which ReadJpegFacts has already checked.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        // Any number of 0xFF fill bytes may stand before a marker, so only one is skipped and the
        // next is looked at again as a possible marker start.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone without a length; reading the next two bytes as one would jump
        // to a wrong place.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // Behind a start of scan comes compressed data rather than segments, so the walk must end
        // here.
        if (marker == 0xDA || marker == 0xD9)
            return;
        const std::size_t length = Be16(bytes, at + 2);
        // The length counts its own two bytes. A value below 2 would make length - 2 wrap round,
        // and one that runs past the end means a truncated file; facts found up to here are kept.
        if (length < 2 || at + 2 + length > bytes.size())
            return;
        // Segments are stepped over whole, so the markers of a thumbnail embedded in the EXIF
        // segment are not taken for those of the photo itself.
        const std::string_view segment = bytes.substr(at + 4, length - 2);
        if (marker == 0xDB) {
            // One segment may hold several tables, each led by a byte with the entry size in its
            // high half and the table number in its low half. Entries take one or two bytes, so a
            // table is 64 or 128 bytes long.
            std::size_t p = 0;
            while (p < segment.size()) {
                const unsigned info = static_cast<unsigned char>(segment[p++]);
                const bool wide = (info >> 4) != 0;
                const std::size_t need = wide ? 128 : 64;
                // Leaves only the loop over the tables; the marker walk goes on with the next
                // segment.
                if (p + need > segment.size())
                    break;
                if ((info & 0x0F) == 0) {
                    std::vector<int> table;
                    for (std::size_t i = 0; i < 64; ++i)
                        table.push_back(wide ? static_cast<int>(Be16(segment, p + 2 * i))
                                             : static_cast<unsigned char>(segment[p + i]));
                    facts.quality = EstimateJpegQuality(table);
                }
                p += need;
            }
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (segment.size() >= 5) {
                facts.height = static_cast<int>(Be16(segment, 1));
                facts.width = static_cast<int>(Be16(segment, 3));
            }
        }
        at += 2 + length;
    }
}

// The entry belongs to the ExifData and must not be used after that is freed. Null stands for a
// missing directory or tag, and the readers below accept it.
ExifEntry* Entry(ExifData* data, ExifIfd ifd, ExifTag tag)
{
    return data->ifd[ifd] ? exif_content_get_entry(data->ifd[ifd], tag) : nullptr;
}

// Gives the text up to the first NUL without trailing blanks, so a tag a camera filled with blanks
// counts as empty. A tag of another format gives an empty text too.
std::string Ascii(ExifEntry* entry)
{
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII)
        return {};
    std::string text(reinterpret_cast<const char*>(entry->data), entry->size);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Reads the rational at the given index, 8 bytes each. On failure, a zero denominator included,
// value and raw stay untouched, so the caller's defaults survive; ReadExif relies on this where it
// ignores the result.
bool Rational(ExifEntry* entry, ExifByteOrder order, unsigned index, double& value, ExifRational* raw = nullptr)
{
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_RATIONAL || index >= entry->components
        || entry->size < 8 * (index + 1))
        return false;
    const ExifRational r = exif_get_rational(entry->data + 8 * index, order);
    if (r.denominator == 0)
        return false;
    value = static_cast<double>(r.numerator) / r.denominator;
    if (raw)
        *raw = r;
    return true;
}

// SHORT or LONG; -1 when absent.
int Integer(ExifEntry* entry, ExifByteOrder order)
{
    if (!entry || !entry->data || entry->components < 1)
        return -1;
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
        return exif_get_short(entry->data, order);
    // The cap at 2^30 keeps a large LONG from turning negative in an int, where it could pass for
    // the -1 of an absent tag.
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
        return static_cast<int>(std::min<ExifLong>(exif_get_long(entry->data, order), 1u << 30));
    // The altitude reference is stored as a BYTE, so this format is needed as well.
    if (entry->format == EXIF_FORMAT_BYTE && entry->size >= 1)
        return entry->data[0];
    return -1;
}

// A rational with as many decimals as it needs (at most six).
std::string RationalText(const ExifRational& r)
{
    // The denominator must not be 0, which Rational has ensured. Example: 2845/100 leaves
    // remainders 45 and 50, then 0 after two steps, giving "28.45"; 1/3 never divides evenly and
    // stops at "0.333333". A 32-bit numerator times 10^6 still fits in 64 bits.
    int decimals = 0;
    unsigned long long scaled = r.numerator;
    while (decimals < 6 && scaled % r.denominator != 0) {
        scaled *= 10;
        ++decimals;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(r.numerator) / r.denominator);
    return text;
}

// Degrees from the three rationals, so that minutes with decimals keep them.
bool Position(ExifData* data, ExifByteOrder order, ExifTag refTag, ExifTag valueTag, char positive, char negative,
              double& degrees, std::string& text)
{
    // Without a valid hemisphere letter the sign would be unknown, so the position is refused
    // rather than guessed.
    const std::string ref = Ascii(Entry(data, EXIF_IFD_GPS, refTag));
    ExifEntry* value = Entry(data, EXIF_IFD_GPS, valueTag);
    if (ref.empty() || (ref[0] != positive && ref[0] != negative))
        return false;
    ExifRational parts[3];
    double d = 0, m = 0, s = 0;
    if (!Rational(value, order, 0, d, &parts[0]) || !Rational(value, order, 1, m, &parts[1])
        || !Rational(value, order, 2, s, &parts[2]))
        return false;
    // Example: N with 35/1, 3945/100 and 0/1 gives 35 + 39.45/60 = 35.6575 and the text "N 35d
    // 39.45m 0s"; with S the degrees become -35.6575.
    degrees = (d + m / 60.0 + s / 3600.0) * (ref[0] == negative ? -1.0 : 1.0);
    text = std::string(1, ref[0]) + " " + RationalText(parts[0]) + "d " + RationalText(parts[1]) + "m "
        + RationalText(parts[2]) + "s";
    return std::isfinite(degrees);
}

void ReadExif(std::string_view bytes, JpegFacts& facts)
{
    platform::ExifDataKeeper data(exif_data_new());
    if (!data)
        return;
    // Read as stored: no entries made up for missing ones.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Takes the whole JPEG, as libexif looks for the EXIF segment itself. The option above has to
    // be cleared before this call, since it acts while the data is loaded.
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFFu)));
    ExifData* d = data.get();
    const ExifByteOrder order = exif_data_get_byte_order(d);
    facts.make = Ascii(Entry(d, EXIF_IFD_0, EXIF_TAG_MAKE));
    facts.model = Ascii(Entry(d, EXIF_IFD_0, EXIF_TAG_MODEL));
    facts.shotTime = Ascii(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
    // The original shooting time is preferred; the general date tag of the main image only stands
    // in for it.
    if (facts.shotTime.empty())
        facts.shotTime = Ascii(Entry(d, EXIF_IFD_0, EXIF_TAG_DATE_TIME));
    facts.flash = Integer(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_FLASH), order);
    Rational(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME), order, 0, facts.exposureTime);
    Rational(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER), order, 0, facts.fNumber);
    // An absent tag (-1) becomes 0 here and for the exposure program, the value WriteRecord takes
    // as nothing to write. Flash, white balance and metering mode keep the -1.
    facts.iso = std::max(0, Integer(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS), order));
    facts.whiteBalance = Integer(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_WHITE_BALANCE), order);
    facts.meteringMode = Integer(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_METERING_MODE), order);
    facts.exposureProgram = std::max(0, Integer(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_PROGRAM), order));
    // Both coordinates are needed: the longitude is read only if the latitude succeeded, and one
    // alone leaves hasGps false.
    facts.hasGps = Position(d, order, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), 'N', 'S', facts.lat, facts.latText)
        && Position(d, order, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), 'E', 'W', facts.lon, facts.lonText);
    double altitude = 0;
    if (Rational(Entry(d, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE)), order, 0, altitude)) {
        // Reference 1 means below sea level. A missing reference gives -1 and so leaves the
        // altitude positive.
        if (Integer(Entry(d, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE_REF)), order) == 1)
            altitude = -altitude;
        char text[64];
        std::snprintf(text, sizeof text, "%.2fm", altitude);
        facts.altText = text;
    }
    if (d->data && d->size > 0)
        facts.thumbnail.assign(reinterpret_cast<const char*>(d->data), d->size);
}

// The pattern must hold exactly one conversion, and that for a double.
std::string Printf(const char* pattern, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The width repeats the one given to the field in AddPointFields; the two must be changed
// together.
void WriteText(DBFHandle table, int record, int field, const std::string& utf8, std::size_t width)
{
    DBFWriteStringAttribute(table, record, field,
                            toolcommon::TableText(platform::DbfTextEncoding(table), utf8, width).c_str());
}

// Needs t above 0, which WriteRecord checks. Up to half a second the fraction is added, rounded to
// the nearest whole denominator: 0.004 gives "0.004 1/250s". Longer times stay plain, so 2 gives
// "2.000s".
std::string ExposureText(double t)
{
    std::string text = Printf(t < 0.01 ? "%6.4fs" : "%5.3fs", t);
    if (t <= 0.5) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%5.3f 1/%ds", t, static_cast<int>(1.0 / t + 0.5));
        text = buffer;
    }
    return text;
}

std::string MeteringText(int mode)
{
    switch (mode) {
    case 1: return "average\n";
    case 2: return "center weight\n";
    case 3: return "spot\n";
    case 4: return "multi spot\n";
    case 5: return "pattern\n";
    case 6: return "partial\n";
    case 255: return "other\n";
    default: return "unknown (" + std::to_string(mode) + ")\n";
    }
}

std::string ProgramText(int program)
{
    switch (program) {
    case 1: return "Manual\n";
    case 2: return "program (auto)\n";
    case 3: return "aperture priority (semi-auto)\n";
    case 4: return "shutter priority (semi-auto)\n";
    case 5: return "Creative Program (based towards depth of field)\n";
    case 6: return "Action program (based towards fast shutter speed)\n";
    case 7: return "Portrait Mode\n";
    case 8: return "LandscapeMode \n";
    default: return "unknown(" + std::to_string(program) + ") \n";
    }
}

// Writes only what is known for most fields, leaving the others of the row unwritten. The numbers
// in the guards (-1 or 0) are the "absent" values ReadExif and ScanMarkers leave behind.
void WriteRecord(DBFHandle table, int record, const std::string& path, const struct stat& status, const JpegFacts& f)
{
    DBFWriteIntegerAttribute(table, record, kId, record + 1);
    WriteText(table, record, kFName, path, 50);
    DBFWriteDoubleAttribute(table, record, kFSize, static_cast<double>(status.st_size));
    std::tm local{};
    char when[64] = "";
    if (localtime_r(&status.st_mtime, &local))
        std::strftime(when, sizeof when, "%Y:%m:%d %H:%M:%S", &local);
    WriteText(table, record, kFTime, when, 50);
    if (!f.make.empty()) {
        WriteText(table, record, kMaker, f.make, 50);
        WriteText(table, record, kModel, f.model, 50);
    }
    if (!f.shotTime.empty())
        WriteText(table, record, kCTime, f.shotTime, 50);
    if (f.width > 0 || f.height > 0)
        WriteText(table, record, kResolution, std::to_string(f.width) + " x " + std::to_string(f.height) + "\n", 20);
    // Bit 0 alone tells whether the flash fired; the higher bits describe its mode. So 25 gives
    // "Yes" and 16 gives "No".
    if (f.flash >= 0)
        WriteText(table, record, kFlash, (f.flash & 1) ? "Yes" : "No", 20);
    if (f.exposureTime > 0)
        WriteText(table, record, kExposure, ExposureText(f.exposureTime), 50);
    if (f.fNumber != 0)
        WriteText(table, record, kAperture, Printf("f/%3.1f\n", f.fNumber), 20);
    if (f.iso != 0)
        DBFWriteIntegerAttribute(table, record, kIso, f.iso);
    WriteText(table, record, kWhiteBalance, f.whiteBalance == 0 ? "Auto\n" : f.whiteBalance == 1 ? "Manual\n" : "Unknown\n",
              20);
    if (f.meteringMode > 0)
        WriteText(table, record, kMeterMode, MeteringText(f.meteringMode), 20);
    if (f.exposureProgram != 0)
        WriteText(table, record, kExposureProgram, ProgramText(f.exposureProgram), 50);
    WriteText(table, record, kGpsLat, f.latText + "\n", 20);
    WriteText(table, record, kGpsLon, f.lonText + "\n", 20);
    if (!f.altText.empty())
        WriteText(table, record, kGpsAlt, f.altText + "\n", 20);
    if (f.quality != 0)
        DBFWriteIntegerAttribute(table, record, kQuality, f.quality);
}

// The order here is that of the enum Field, which WriteRecord depends on. Only the point form has
// these fields; the line's table gets a single ID field.
void AddPointFields(DBFHandle table)
{
    DBFAddField(table, "ID", FTInteger, 10, 0);
    DBFAddField(table, "FName", FTString, 50, 0);
    DBFAddField(table, "FSizeMB", FTDouble, 19, 6);
    DBFAddField(table, "FTime", FTString, 50, 0);
    DBFAddField(table, "CMaker", FTString, 50, 0);
    DBFAddField(table, "CModel", FTString, 50, 0);
    DBFAddField(table, "CTime", FTString, 50, 0);
    DBFAddField(table, "Resolut", FTString, 20, 0);
    DBFAddField(table, "Flash", FTString, 20, 0);
    DBFAddField(table, "Exposure", FTString, 50, 0);
    DBFAddField(table, "Aperture", FTString, 20, 0);
    DBFAddField(table, "ISO", FTInteger, 10, 0);
    DBFAddField(table, "WhiteBlan", FTString, 20, 0);
    DBFAddField(table, "MeterMode", FTString, 20, 0);
    DBFAddField(table, "Exposure", FTString, 50, 0);
    DBFAddField(table, "GPS Lat", FTString, 20, 0);
    DBFAddField(table, "GPS Lon", FTString, 20, 0);
    DBFAddField(table, "GPS Alt", FTString, 20, 0);
    DBFAddField(table, "JQuality", FTInteger, 10, 0);
}

} // namespace

// Scales the standard table for each quality from 100 down to 1 and returns the one whose sum is
// nearest to that of the given table. Only sums are compared, so the order in which the file
// stores the 64 entries does not matter. Returns 0 for a table of another size.
int EstimateJpegQuality(const std::vector<int>& table)
{
    if (table.size() != 64)
        return 0;
    long long sum = 0;
    for (const int v : table)
        sum += v;
    int best = 0;
    long long bestDiff = -1;
    // From the top, so that of equal tables the highest quality is named.
    for (int q = 100; q >= 1; --q) {
        // Quality 50 gives scale 100, the standard table unchanged. At 75 the scale is 50 and the
        // entry 16 becomes (800 + 50) / 100 = 8; at 25 it is 200 and 16 becomes 32. At 100 the
        // scale is 0 and the clamp lifts every entry to 1.
        const long long scale = q < 50 ? 5000 / q : 200 - 2 * q;
        long long scaled = 0;
        for (const int s : kStandardLuminance)
            scaled += std::clamp<long long>((s * scale + 50) / 100, 1, 255);
        const long long diff = std::llabs(scaled - sum);
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            best = q;
        }
    }
    return best;
}

// False only for bytes that do not start like a JPEG; missing EXIF data or a missing position
// still gives true. The facts are reset first, so nothing of an earlier photo is carried over.
bool ReadJpegFacts(std::string_view bytes, JpegFacts& facts)
{
    facts = JpegFacts{};
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    ScanMarkers(bytes, facts);
    ReadExif(bytes, facts);
    // A position outside the globe counts as none, which keeps the photo out of the output.
    if (facts.hasGps && (facts.lat < -90 || facts.lat > 90 || facts.lon < -180 || facts.lon > 180))
        facts.hasGps = false;
    return true;
}

// True only for a photo with a usable position; otherwise lon, lat and the table are left as they
// were, and the caller must not advance its record number.
bool ReadJpegExif(const std::string& path, DBFHandle table, int record, double& lon, double& lat, bool withAttributes,
                  JpegRun& run)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JpegFacts facts;
    if (in.bad() || !ReadJpegFacts(bytes, facts))
        return false;
    // Done before the position is checked, so photos without GPS data get their thumbnail too.
    // "IMG.jpg" gives "IMGT.jpg"; the length check guards the cut of the last four characters.
    if (run.thumbnails && !facts.thumbnail.empty() && path.size() >= 4) {
        const std::string thumbnail = path.substr(0, path.size() - 4) + "T.jpg";
        std::error_code error;
        // Looks at the name itself without following a link, so even a link to a missing file
        // counts as existing and nothing is written through it.
        if (std::filesystem::exists(std::filesystem::symlink_status(thumbnail, error))) {
            ++run.thumbnailsKept;
        } else {
            std::ofstream out(thumbnail, std::ios::binary);
            out.write(facts.thumbnail.data(), static_cast<std::streamsize>(facts.thumbnail.size()));
            // Closing flushes the last bytes, so a full disk shows up in the test that follows; a
            // partly written thumbnail is then removed.
            out.close();
            if (!out)
                std::filesystem::remove(thumbnail, error);
        }
    }
    if (!facts.hasGps)
        return false;
    lon = facts.lon;
    lat = facts.lat;
    if (withAttributes && table)
        WriteRecord(table, record, path, status, facts);
    return true;
}

bool ConvertJpegFolderToShape(const JpegFolderRequest& request, toolcommon::JobReporter& reporter)
{
    ForwardProgress progress(reporter);
    progress.Reset();
    if (request.folder.empty() || request.outputPath.empty()) {
        Inform(reporter, "入力パス/出力ファイル名は設定されません");
        return false;
    }
    if (!ConfirmReplace(reporter, request.outputPath))
        return false;
    toolcommon::DeleteShapeFileSet(request.outputPath);
    std::vector<FilePathEntry> photos;
    std::string folder = request.folder;
    // Drops trailing slashes so that the pattern below gets exactly one, but keeps a lone "/", the
    // root folder.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    CollectFilesByExtension(folder + "/*.*", "jpg", photos);
    if (photos.empty()) {
        Inform(reporter, "選択されたフォルターにはJPGファイルがありません");
        return false;
    }
    // The photos' paths go into the table: CP932 unless one has a character CP932 lacks.
    std::vector<std::string> paths;
    for (const FilePathEntry& photo : photos)
        paths.push_back(photo.path);
    ShapePairOutput output;
    if (!output.Create(reporter, request.outputPath, request.points ? SHPT_POINT : SHPT_ARC,
                       toolcommon::OutputTextEncoding(platform::DbfEncoding::Cp932, paths)))
        return false;
    if (request.points)
        AddPointFields(output.Dbf());
    else
        DBFAddField(output.Dbf(), "ID", FTInteger, 10, 0);
    JpegRun run;
    run.thumbnails = request.thumbnails;
    std::vector<double> xs, ys;
    int record = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (reporter.CancelRequested())
            return false;
        double lon = 0, lat = 0;
        // The record number passed is that of the next point to be appended. It rises only after
        // success, so row n keeps belonging to point n even when photos in between are skipped.
        if (ReadJpegExif(photos[i].path, output.Dbf(), record, lon, lat, request.points, run)) {
            if (request.points) {
                SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &lon, &lat, nullptr);
                SHPWriteObject(output.Shp(), -1, point);
                SHPDestroyObject(point);
                ++record;
            } else {
                // The vertices follow the order in which the photos were collected; they are not
                // sorted by shooting time here.
                xs.push_back(lon);
                ys.push_back(lat);
            }
        }
        progress.Set(static_cast<double>(i + 1), static_cast<double>(photos.size()));
    }
    if (!request.points) {
        // No position at all gives a null shape: a line without vertices is none.
        SHPObject* line = xs.empty()
            ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
            : SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
        SHPWriteObject(output.Shp(), -1, line);
        SHPDestroyObject(line);
        // The line is the only record, and its ID field holds the number of vertices: 12 photos
        // with a position give 12, none gives 0.
        DBFWriteIntegerAttribute(output.Dbf(), 0, 0, static_cast<int>(xs.size()));
    }
    if (!output.Finish(reporter))
        return false;
    std::string message = request.outputPath + " Shapeファイルが作成しました。";
    if (run.thumbnailsKept > 0)
        message += "\n既にあるサムネイル " + std::to_string(run.thumbnailsKept) + " 件はそのまま残しました。";
    Inform(reporter, message.c_str());
    return true;
}

} // namespace pointforge
