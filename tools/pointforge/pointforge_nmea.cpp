/*
 * Turns an NMEA log into a point or polyline Shape file in two phases. ReadFixes first streams the
 * whole log through an epoch reader and gathers the usable fixes in memory; only then does
 * ConvertNmeaToShape delete the old output, create the new pair and fill it. The checks run in a
 * fixed order, so that a refusal, a cancelled read or a log without enough fixes leaves an
 * existing output alone. The writes are not checked one by one: ShapePairOutput::Finish reports
 * their failures at the end, so its result decides success.
 */
#include "tools/pointforge/pointforge_nmea.h"

#include "platform/nmea/gps_time.h"
#include "platform/nmea/nmea_parser.h"
#include "platform/system/handles.h"
#include "tools/common/shape_files.h"
#include "tools/pointforge/pointforge_shape_output.h"

#include <shapefil.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace pointforge {

namespace {

const char kLogUnreadableText[] = "入力ファイルは開くことができません";
const char kTooFewText[] = "ファイルのデータが少ないため、作成できません。";
const char kNoFixText[] = "ログに測位できた位置がないため、作成できません。";

// One usable epoch. The position is already in degrees, while the time stays in UTC until
// WritePoints converts it.
struct Fix {
    double lon = 0;
    double lat = 0;
    double elevation = 0;
    platform::CivilTime utc;
    bool hasDate = false;
};

// Reads the whole log, moving the bar by the bytes read; false when it was
// cancelled or could not be read to its end.
bool ReadFixes(std::ifstream& in, std::uintmax_t size, toolcommon::JobReporter& reporter, std::vector<Fix>& fixes)
{
    ForwardProgress progress(reporter);
    progress.Reset();
    // The callback appends to the caller's vector by reference, so fixes must outlive the reader.
    // An unusable epoch is dropped here and leaves no gap in the record numbers.
    platform::NmeaEpochReader reader([&fixes](const platform::NmeaInfo& info) {
        if (!platform::NmeaFixUsable(info))
            return;
        Fix fix;
        fix.lon = platform::NmeaToDegrees(info.lon);
        fix.lat = platform::NmeaToDegrees(info.lat);
        fix.elevation = info.elevation;
        fix.utc = {info.year, info.month, info.day, info.hour, info.minute, info.second};
        fix.hasDate = info.hasDate;
        fixes.push_back(fix);
    });
    std::vector<char> block(1 << 16);
    std::uintmax_t done = 0;
    // The last block is usually short: read() then fails, but gcount() still holds the bytes it
    // got, and the second test lets them through. A log of 100000 bytes comes as 65536, then
    // 34464, then 0, which ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        if (reporter.CancelRequested())
            return false;
        reader.Feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
        done += static_cast<std::uintmax_t>(in.gcount());
        progress.Set(static_cast<double>(done), static_cast<double>(size));
    }
    // Reaching the end of the file also ends the loop, so only bad() tells a read error from a
    // normal end.
    if (in.bad())
        return false;
    // Blocks are cut without regard to sentences, so the reader has to be told that no more bytes
    // follow.
    reader.Finish();
    return true;
}

std::string Format(const char* pattern, int a, int b, int c)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

void WritePoints(SHPHandle shp, DBFHandle dbf, const std::vector<Fix>& fixes)
{
    const int id = DBFAddField(dbf, "id", FTInteger, 10, 0);
    // Eleven characters just hold a sign, three digits, the point and six decimals, as in
    // -179.123456.
    const int lat = DBFAddField(dbf, "lat", FTDouble, 11, 6);
    const int lon = DBFAddField(dbf, "lon", FTDouble, 11, 6);
    // Ten characters: elevations of 100 m and more keep their decimals.
    const int ele = DBFAddField(dbf, "ele", FTDouble, 10, 2);
    const int date = DBFAddField(dbf, "localdate", FTString, 15, 0);
    const int time = DBFAddField(dbf, "localtime", FTString, 15, 0);
    // Counts in step with the shapes, which are appended with -1, so record n of the table
    // describes shape n. The id column is one higher and starts at 1.
    int record = 0;
    for (const Fix& fix : fixes) {
        double x = fix.lon;
        double y = fix.lat;
        SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, point);
        SHPDestroyObject(point);
        DBFWriteIntegerAttribute(dbf, record, id, record + 1);
        DBFWriteDoubleAttribute(dbf, record, lat, fix.lat);
        DBFWriteDoubleAttribute(dbf, record, lon, fix.lon);
        DBFWriteDoubleAttribute(dbf, record, ele, fix.elevation);
        platform::CivilTime local;
        // The date is taken after the conversion because it can differ from the UTC one: 20:00 UTC
        // is 05:00 on the next day at UTC+9. A time that does not convert leaves both texts empty
        // but keeps the point.
        if (platform::UtcToLocal(fix.utc, local)) {
            DBFWriteStringAttribute(dbf, record, date,
                                    fix.hasDate ? Format("%04d-%02d-%02d", local.year, local.month, local.day).c_str() : "");
            DBFWriteStringAttribute(dbf, record, time, Format("%02d-%02d-%02d", local.hour, local.minute, local.second).c_str());
        } else {
            DBFWriteStringAttribute(dbf, record, date, "");
            DBFWriteStringAttribute(dbf, record, time, "");
        }
        ++record;
    }
}

} // namespace

bool ConvertNmeaToShape(const NmeaToShapeRequest& request, toolcommon::JobReporter& reporter)
{
    if (request.inputPath.empty() || request.outputPath.empty()) {
        Inform(reporter, kNoPathsText);
        return false;
    }
    std::ifstream in(request.inputPath, std::ios::binary);
    std::error_code error;
    // On some platforms a folder opens as a stream without error, so it is tested for separately.
    if (!in || std::filesystem::is_directory(request.inputPath, error)) {
        Inform(reporter, kLogUnreadableText);
        return false;
    }
    // Must come before the deletion below, which would otherwise remove the log itself when it
    // belongs to the output set.
    if (RefuseSourceAsOutput(reporter, request.outputPath, {request.inputPath}))
        return false;
    if (!ConfirmReplace(reporter, request.outputPath))
        return false;
    if (request.kind != ShapeKind::Point && request.kind != ShapeKind::Polyline) {
        Inform(reporter, "出力ファイルタイプは違います");
        return false;
    }
    const bool points = request.kind == ShapeKind::Point;
    const std::uintmax_t size = std::filesystem::file_size(request.inputPath, error);
    std::vector<Fix> fixes;
    // When the size is unknown, 0 is passed on instead of the huge value file_size returns on
    // error. Only the progress bar uses it.
    if (!ReadFixes(in, error ? 0 : size, reporter, fixes)) {
        // A user who cancelled gets no message; only a failed read is told.
        if (!reporter.CancelRequested())
            Inform(reporter, kLogUnreadableText);
        return false;
    }
    // Refused before the output is touched: a log that gives nothing leaves
    // no empty set, and the set it would have replaced stays.
    if (points && fixes.empty()) {
        // A log of a receiver that never had a fix holds no position.
        Inform(reporter, kNoFixText);
        return false;
    }
    // A line needs two vertices, so a log with one fix can become a point file but not a polyline.
    if (!points && fixes.size() <= 1) {
        Inform(reporter, kTooFewText);
        return false;
    }
    toolcommon::DeleteShapeFileSet(request.outputPath);
    ShapePairOutput output;
    if (!output.Create(reporter, request.outputPath, points ? SHPT_POINT : SHPT_ARC))
        return false;
    if (points) {
        WritePoints(output.Shp(), output.Dbf(), fixes);
    } else {
        // The polyline has one record, whose "no" holds the number of vertices: 250 fixes give
        // 250.
        const int no = DBFAddField(output.Dbf(), "no", FTInteger, 10, 0);
        std::vector<double> xs, ys;
        for (const Fix& fix : fixes) {
            xs.push_back(fix.lon);
            ys.push_back(fix.lat);
        }
        SHPObject* line = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
        SHPWriteObject(output.Shp(), -1, line);
        SHPDestroyObject(line);
        DBFWriteIntegerAttribute(output.Dbf(), 0, no, static_cast<int>(xs.size()));
    }
    if (!output.Finish(reporter))
        return false;
    Inform(reporter, kCompletedText);
    return true;
}

} // namespace pointforge
