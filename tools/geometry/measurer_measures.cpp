/*
 * Measures the records of one Shape file and stores the results in gs-named fields of its .dbf.
 * MeasurePolygons, MeasurePolylines and MeasurePoints each hand MeasureFile a list of fields and a
 * function that measures one record. MeasureFile opens the shapes, works on a temporary copy of
 * the table through TableRewrite, prepares the fields, runs the function per record and finally
 * puts the copy in place of the table. Field values travel through ValueWriter by their position
 * in the field list, so the lists and the measuring functions must agree. Problems gather in the
 * caller's MeasureCounts, and a return of 0 means the table was not replaced.
 */
#include "tools/geometry/measurer_measures.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "tools/common/source_records.h"
#include "tools/common/tool_outputs.h"
#include "tools/geometry/ground_measures.h"
#include "geodata/elevation.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace geometry {

namespace {

using toolcommon::GeosGeometryKeeper;

using platform::DbfKeeper;
using platform::ShpKeeper;

// The width counts the whole text, with sign, point and decimals: 20 wide with 3 decimals leaves
// 16 characters before the point.
struct FieldSpec {
    const char* name;
    int width;
    int decimals;
};

// MeasurePolygons writes by position, 0 to 8, so a change of order here needs the same change
// there. The names are looked up in existing tables; respelling one, gsLeghth included, would add
// a second column instead of reusing the old one.
const FieldSpec kPolygonFields[] = {
    {"gsID", 10, 0},   {"gsArea", 20, 3}, {"gsLeghth", 20, 3}, {"gsPx", 20, 5},   {"gsPy", 20, 5},
    {"gsXmin", 20, 5}, {"gsXmax", 20, 5}, {"gsYmin", 20, 5},   {"gsYmax", 20, 5},
};
// Positions 0 to 2 as MeasurePolylines writes them. RoundedBearing rounds to the three decimals of
// gsAngle.
const FieldSpec kPolylineFields[] = {{"gsID", 10, 0}, {"gsLeghth", 20, 3}, {"gsAngle", 20, 3}};
// Positions 0 to 3 as MeasurePoints writes them. gsPx and gsPy have three decimals here against
// five for polygons.
const FieldSpec kPointFields[] = {{"gsID", 10, 0}, {"gsPx", 20, 3}, {"gsPy", 20, 3}, {"gsEle", 10, 1}};

// Vertex indices of one ring; end is exclusive.
struct Range {
    int start;
    int end;
};

// Splits the vertices at the part starts: starts 0 and 5 with 9 vertices give 0 to 5 and 5 to 9. A
// record that has vertices but no part list counts as one ring, and one without vertices or parts
// gives an empty list.
std::vector<Range> Rings(const SHPObject& record)
{
    std::vector<Range> rings;
    const int parts = record.nParts > 0 ? record.nParts : (record.nVertices > 0 ? 1 : 0);
    for (int k = 0; k < parts; ++k) {
        const int start = record.nParts > 0 ? record.panPartStart[k] : 0;
        const int end = k + 1 < record.nParts ? record.panPartStart[k + 1] : record.nVertices;
        rings.push_back({start, end});
    }
    return rings;
}

// A stored ring that does not end on its first vertex gets a closing vertex,
// rather than losing its last real one.
GEOSGeometry* MakeClosedRing(GEOSContextHandle_t context, const SHPObject& record, Range ring)
{
    // Part starts that run backwards would give a negative count; they are treated as an empty
    // ring instead.
    const int stored = std::max(ring.end - ring.start, 0);
    // The test for stored vertices comes first because an empty ring has no last vertex to
    // compare.
    const bool open = stored > 0 && (record.padfX[ring.start] != record.padfX[ring.end - 1] ||
                                     record.padfY[ring.start] != record.padfY[ring.end - 1]);
    // Four corners stored without the repeat need a sequence of five, while an already closed ring
    // keeps its size.
    const int size = stored + (open ? 1 : 0);
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(size), 2);
    if (!sequence)
        return nullptr;
    for (int i = 0; i < stored; ++i)
        GEOSCoordSeq_setXY_r(context, sequence, static_cast<unsigned>(i), record.padfX[ring.start + i],
                             record.padfY[ring.start + i]);
    if (open)
        GEOSCoordSeq_setXY_r(context, sequence, static_cast<unsigned>(stored), record.padfX[ring.start],
                             record.padfY[ring.start]);
    // The ring takes over the sequence, so it is not destroyed here. The result is null when GEOS
    // refuses the ring, for instance for too few points.
    return GEOSGeom_createLinearRing_r(context, sequence);
}

// Clearing the list afterwards keeps the freed pointers from being used or destroyed again.
void DestroyAll(GEOSContextHandle_t context, std::vector<GEOSGeometry*>& geometries)
{
    for (GEOSGeometry* geometry : geometries)
        GEOSGeom_destroy_r(context, geometry);
    geometries.clear();
}

// The text shapelib writes for the value: a value whose text is wider
// than the field is cut to the field's width (160000 reads back as 16000).
bool ValueFits(double value, int width, int decimals)
{
    // "nan" would fit and read back as no number at all.
    if (!std::isfinite(value))
        return false;
    // A finite double can have 309 digits before the point. Should the text still outgrow the
    // buffer, snprintf returns the length it would have needed, so the comparison with the width
    // stays right.
    char text[400];
    // Without decimals the value is cut towards zero, as the integer cast in ValueWriter::Put
    // does: 7.9 is judged as "7".
    const int length = decimals > 0 ? std::snprintf(text, sizeof text, "%.*f", decimals, value)
                                    : std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    return length > 0 && length <= width;
}

// The fields of the type, reused where the table has a numeric one of the
// name, appended otherwise. A reused field narrower than a new one (or
// with fewer decimals) is widened to hold what a new one holds, so that a
// value is never cut to a table made by hand or by another program.
bool PrepareFields(DBFHandle table, const FieldSpec* specs, std::size_t count, std::vector<int>& indices)
{
    // On success indices runs parallel to specs: entry k is the table column of spec k.
    // ValueWriter relies on this.
    indices.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const FieldSpec& spec = specs[k];
        int index = DBFGetFieldIndex(table, spec.name);
        if (index < 0 || DBFGetNativeFieldType(table, index) != 'N') {
            index = DBFAddField(table, spec.name, spec.decimals > 0 ? FTDouble : FTInteger, spec.width, spec.decimals);
        } else {
            // The stored name is read back so that altering the field keeps its spelling, since
            // the lookup above ignores case.
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            int width = 0;
            int decimals = 0;
            DBFGetFieldInfo(table, index, name, &width, &decimals);
            // The places before the point and the decimals are widened separately. An existing
            // field of 20 with no decimals, wanted as 20 with 3, becomes max(20, 17) + 3 = 23
            // wide, so old whole numbers still fit. One of 12 with 2 wanted as 20 with 5 becomes
            // max(10, 15) + 5 = 20.
            const int wantDecimals = std::max(decimals, spec.decimals);
            const int wantWidth = std::max(width - decimals, spec.width - spec.decimals) + wantDecimals;
            if ((wantWidth != width || wantDecimals != decimals) &&
                !DBFAlterFieldDefn(table, index, name, 'N', wantWidth, wantDecimals))
                return false;
        }
        // DBFAddField reports failure with a negative index, for example when the record would
        // grow too long.
        if (index < 0)
            return false;
        indices.push_back(index);
    }
    return true;
}

// The record's values into the fields of the type; a value a field cannot
// hold leaves it empty and is named afterwards with its records.
class ValueWriter {
public:
    // Reads the widths the table really has, which may exceed those in the specs for a reused
    // field. It must therefore be built after PrepareFields, and the fields must not be altered
    // while it is in use.
    ValueWriter(DBFHandle table, const FieldSpec* specs, const std::vector<int>& fields)
        : table_(table), specs_(specs), fields_(fields), refused_(fields.size())
    {
        for (const int field : fields) {
            int width = 0;
            int decimals = 0;
            DBFGetFieldInfo(table, field, nullptr, &width, &decimals);
            widths_.push_back(width);
            decimals_.push_back(decimals);
        }
    }

    // Sets the measured fields of one record to null and leaves the user's other columns alone.
    void Clear(int record)
    {
        for (const int field : fields_)
            DBFWriteNULLAttribute(table_, record, field);
    }
    void Integer(std::size_t k, int record, int value) { Put(k, record, value, true); }
    void Real(std::size_t k, int record, double value) { Put(k, record, value, false); }

    // A line per field that refused values, naming the table and records.
    void Report(const std::string& table, std::vector<std::string>& lines) const
    {
        // Limits the listed record numbers, not the count: with 12 refusals ten numbers are
        // listed, followed by the mark for more, and the line still says 12.
        constexpr std::size_t kNamed = 10;
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            const std::vector<int>& records = refused_[k];
            if (records.empty())
                continue;
            std::string named;
            for (std::size_t r = 0; r < records.size() && r < kNamed; ++r)
                named += (r ? ", " : "") + std::to_string(records[r]);
            if (records.size() > kNamed)
                named += " ほか";
            lines.push_back("「" + table + "」のフィールド " + specs_[k].name + "（幅 " + std::to_string(widths_[k]) +
                            "、小数 " + std::to_string(decimals_[k]) + "）に収まらない値のため、" +
                            std::to_string(records.size()) + " 件のレコードに値を書き込んでいません（レコード番号 " +
                            named + "）。");
        }
    }
private:
    // Tests the text before writing, since shapelib would cut an oversized value to a wrong but
    // plausible number. A refused value becomes null and its record number is kept for Report.
    void Put(std::size_t k, int record, double value, bool integer)
    {
        if (!ValueFits(value, widths_[k], decimals_[k])) {
            DBFWriteNULLAttribute(table_, record, fields_[k]);
            refused_[k].push_back(record);
        } else if (integer) {
            DBFWriteIntegerAttribute(table_, record, fields_[k], static_cast<int>(value));
        } else {
            DBFWriteDoubleAttribute(table_, record, fields_[k], value);
        }
    }

    // Borrowed from TableRewrite, whose Commit closes it, so writing must end before then. Report
    // uses only the members below and still works afterwards.
    DBFHandle table_;
    const FieldSpec* specs_;
    std::vector<int> fields_;
    std::vector<int> widths_;
    std::vector<int> decimals_;
    // One list of zero-based record numbers per field, parallel to fields_.
    std::vector<std::vector<int>> refused_;
};

// The table behind a .shp path, written through a temporary copy beside it
// that replaces the table only when every write, the close included,
// reached the disk; otherwise the copy goes and the table stays as it was.
class TableRewrite {
public:
    // What the constructor achieved. Only Open leaves a usable handle; NotCopied comes with a
    // cause to show, whereas NoTable and NotATable speak of the input itself.
    enum class State { Open, NoTable, NotCopied, NotATable };

    // Never throws for a failed copy or open but records the outcome in state_, so Opened has to
    // be checked before Handle is used.
    explicit TableRewrite(const std::string& shapePath)
    {
        const std::vector<std::string> tables = platform::FindShapeSiblings(shapePath, "dbf");
        if (tables.empty()) {
            state_ = State::NoTable;
            return;
        }
        table_ = tables.front();
        // Placed in the table's own folder, so the later rename stays within one file system:
        // "roads.dbf" is worked on as "roads.gsmeasure.dbf".
        temporary_ = (fs::path(table_).parent_path() / (fs::path(table_).stem().string() + ".gsmeasure.dbf")).string();
        std::error_code ec;
        // The sizes are compared as well, so that a copy that came out short is not taken for the
        // whole table.
        const bool copied = fs::copy_file(table_, temporary_, fs::copy_options::overwrite_existing, ec) && !ec &&
                            fs::file_size(temporary_, ec) == fs::file_size(table_, ec) && !ec;
        if (!copied) {
            cause_ = toolcommon::WriteFailureCause(temporary_);
            state_ = State::NotCopied;
            return;
        }
        // The hooks route shapelib's file access through check_, which is how Commit learns of a
        // failed write.
        handle_.reset(DBFOpenLL(temporary_.c_str(), "rb+", check_.Hooks()));
        if (!handle_) {
            // A table the user keeps read-only stays so; a copy that is no
            // table was no table before.
            cause_ = toolcommon::WriteFailureCause(table_);
            state_ = ::access(table_.c_str(), W_OK) != 0 ? State::NotCopied : State::NotATable;
            return;
        }
        state_ = State::Open;
    }
    // Closes the handle before removing the file. Every way out without a successful Commit, early
    // returns in MeasureFile included, thereby discards the copy and leaves the table alone.
    ~TableRewrite()
    {
        handle_.reset();
        if (!committed_ && !temporary_.empty()) {
            std::error_code ec;
            fs::remove(temporary_, ec);
        }
    }
    State Opened() const { return state_; }
    DBFHandle Handle() const { return handle_.get(); }
    const std::string& Table() const { return table_; }
    // Why the copy could not be made or put in place.
    const QString& Cause() const { return cause_; }

    // Ends the use of the table: Handle returns null from here on. A false result leaves the old
    // table in place and the reason in Cause, and the destructor removes the copy.
    bool Commit()
    {
        // Closing writes out what shapelib still holds, the last record and the header, so the
        // check that follows must not come earlier.
        handle_.reset();
        if (check_.Failed()) {
            // Asked while the copy still takes its space on a full disk.
            cause_ = toolcommon::WriteFailureCause(temporary_);
            return false;
        }
        std::error_code ec;
        // The rename replaces the table in one step, so another program sees either the old table
        // or the complete new one.
        fs::rename(temporary_, table_, ec);
        committed_ = !ec;
        if (!committed_)
            cause_ = toolcommon::WriteFailureCause(table_);
        return committed_;
    }

private:
    platform::ShapeWriteCheck check_; // outlives the handle it checks
    std::string table_;
    std::string temporary_;
    DbfKeeper handle_;
    State state_ = State::NoTable;
    QString cause_;
    bool committed_ = false;
};

void ReportNotWritten(toolcommon::JobReporter& reporter, const std::string& table, const QString& cause)
{
    reporter.Message(QStringLiteral("属性表に計測値を書き込めません。元の属性表はそのまま残しています。\n") +
                         QString::fromStdString(table) + '\n' + cause,
                     QStringLiteral("エラーメセージ"), MB_OK);
}

// Updates the display only when the whole percentage has risen above shown, so 100000 records
// cause at most 100 updates instead of one each. With 300 records the first update comes at the
// third.
void ReportPercent(toolcommon::JobReporter& reporter, const std::string& shapePath, int done, int total, int& shown)
{
    const int percent = total > 0 ? done * 100 / total : 0;
    if (percent <= shown)
        return;
    shown = percent;
    reporter.SetPos(kMeasureFileBar, percent);
    reporter.SetText(kMeasureFileText,
                     QStringLiteral(" %1 %2% 作成...").arg(QString::fromStdString(shapePath)).arg(percent));
}

// Writes one record's values: `measure` returns false when the record gets
// none, and its fields stay empty.
using RecordMeasure = std::function<bool(const SHPObject&, ValueWriter&, int record)>;

// The frame shared by the three measuring functions. Each return of 0 comes before the table is
// replaced, so the original attributes survive any failure. Success is 1 even if some records got
// no values; those appear in counts.
int MeasureFile(const std::string& shapePath, const FieldSpec* specs, std::size_t specCount,
                toolcommon::JobReporter& reporter, MeasureCounts& counts, toolcommon::GeosSession& session,
                const RecordMeasure& measure)
{
    ShpKeeper shape(platform::OpenShape(shapePath, "rb"));
    if (!shape) {
        counts.damage.push_back("「" + shapePath + "」をShapeファイルとして開けません。");
        return 0;
    }
    int records = 0;
    SHPGetInfo(shape.get(), &records, nullptr, nullptr, nullptr);
    // Lives to the end of the function, so each early return below also removes the temporary
    // copy.
    TableRewrite table(shapePath);
    switch (table.Opened()) {
    case TableRewrite::State::Open:
        break;
    case TableRewrite::State::NoTable:
        counts.damage.push_back("「" + shapePath + "」の属性表（.dbf）がありません。");
        return 0;
    case TableRewrite::State::NotATable:
        counts.damage.push_back("「" + table.Table() + "」を属性表として開けません。");
        return 0;
    case TableRewrite::State::NotCopied:
        ReportNotWritten(reporter, table.Table(), table.Cause());
        return 0;
    }
    // Rewriting a cut table would fill the records it lacks with empty rows
    // and hide what was lost.
    if (const int held = platform::DbfRecordsInFile(table.Handle()); held < records) {
        // With 100 shapes and 90 rows the text speaks of 10 records. A table with more rows than
        // shapes passes, and its surplus rows are left as they are.
        counts.damage.push_back(toolcommon::RefusedRecordsText(shapePath, records - held, 0));
        return 0;
    }
    std::vector<int> fields;
    if (!PrepareFields(table.Handle(), specs, specCount, fields)) {
        counts.damage.push_back("「" + table.Table() +
                                "」に計測値のフィールドを加えられません（1 レコードの長さが上限を超えます）。属性表はそのままです。");
        return 0;
    }
    // Built only now because PrepareFields may have changed the widths it reads.
    ValueWriter values(table.Handle(), specs, fields);
    toolcommon::SourceRecords shapes(shapePath, shape.get(), nullptr);
    session.Context().ResetForJob();
    session.Context().sourcePath = shapePath;

    int shown = 0;
    for (int i = 0; i < records; ++i) {
        // Reused fields must not keep an earlier run's value.
        values.Clear(i);
        platform::ShpObjectKeeper object = shapes.Read(i);
        // The fields were already cleared above, so an unreadable record keeps its row with null
        // measures and the loop goes on.
        if (!object) {
            ++counts.recordsWithoutValues;
            continue;
        }
        // Winds polygon rings in memory as the format asks, outer rings clockwise and holes
        // counter-clockwise. BuildMeasurerPolygons tells shells from holes by that direction, so
        // this must come before measure.
        SHPRewindObject(shape.get(), object.get());
        session.Context().shapeNumber = i;
        // The session counts over the whole file; only a rise across this one call is charged to
        // this record.
        const int errorsBefore = session.ErrorCount();
        const bool measured = measure(*object, values, i);
        if (session.ErrorCount() > errorsBefore) {
            // The function may have written some fields before or despite the error, so they are
            // emptied again even if it returned true.
            values.Clear(i);
            // Kept from the first record that fails in the whole job, since counts is shared by
            // all files; later errors only raise the number.
            if (counts.firstError.empty() && !session.FirstErrors().empty())
                counts.firstError = shapePath + ": " + session.FirstErrors().back().message;
            ++counts.recordsWithoutValues;
            continue;
        }
        if (measured)
            ReportPercent(reporter, shapePath, i + 1, records, shown);
    }
    if (shapes.Skipped() > 0)
        counts.damage.push_back(shapes.Problem());
    // Nothing may be read through shapes after this, as it was given this same handle.
    shape.reset();
    if (!table.Commit()) {
        ReportNotWritten(reporter, table.Table(), table.Cause());
        return 0;
    }
    // Reported only once the table is in place, because the lines describe what the written table
    // lacks.
    values.Report(table.Table(), counts.damage);
    return 1;
}

// GEOSisEmpty_r answers 1 for empty and 2 for an error, and both are refused. On false x may
// already have been set, so callers must not use the outputs.
bool FirstCoordinate(GEOSContextHandle_t context, const GEOSGeometry* point, double& x, double& y)
{
    if (!point || GEOSisEmpty_r(context, point) != 0)
        return false;
    return GEOSGeomGetX_r(context, point, &x) == 1 && GEOSGeomGetY_r(context, point, &y) == 1;
}

} // namespace

// Degrees clockwise from the positive y axis, from 0 up to but not including 360, in the plane of
// the stored coordinates. Coinciding points give 0.
double AzimuthDegrees(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (dx == 0 && dy == 0)
        return 0;
    // The arguments are dx before dy, the reverse of the usual order, which puts zero at north and
    // turns clockwise. A step of (1, 0) gives 90; a step of (-1, 0) gives -90 and then 270.
    double degrees = std::atan2(dx, dy) * 180.0 / std::numbers::pi;
    if (degrees < 0)
        degrees += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which is the same direction as 0.
    return degrees >= 360.0 ? 0.0 : degrees;
}

double RoundedBearing(double degrees)
{
    const double rounded = std::round(degrees * 1000.0) / 1000.0;
    return rounded >= 360.0 ? 0.0 : rounded;
}

// Returns 1 for a clockwise ring, -1 for a counter-clockwise one and 0 for one without area or
// with fewer than three vertices. The sign comes from the shoelace sum: (0,0), (0,1), (1,1) adds
// up to -10000, hence 1. The factors of 100 scale the sum but do not decide the sign.
int MeasurerRingOrientation(const SHPObject& record, int start, int end)
{
    if (end - start < 3)
        return 0;
    double sum = 0;
    for (int j = start; j < end; ++j) {
        // The last vertex pairs with the first, so an open ring is closed. In a ring already
        // closed that pair is the same point twice and adds zero.
        const int next = j + 1 < end ? j + 1 : start;
        sum += record.padfX[j] * 100.0 * record.padfY[next] * 100.0 -
               record.padfX[next] * 100.0 * record.padfY[j] * 100.0;
    }
    return sum < 0 ? 1 : (sum > 0 ? -1 : 0);
}

// Groups a record's rings into polygons by direction and stored order. With exactly one clockwise
// ring, all others are its holes wherever they stand. Otherwise each clockwise ring starts a
// polygon and the rings after it are its holes. The result is null when there are no rings or a
// ring is refused.
GeosGeometryKeeper BuildMeasurerPolygons(GEOSContextHandle_t context, const SHPObject& record)
{
    const std::vector<Range> rings = Rings(record);
    if (rings.empty())
        return platform::KeepGeometry(context, nullptr);
    // A lone ring is the shell whichever way it runs, so its direction is not examined.
    if (rings.size() == 1) {
        GEOSGeometry* shell = MakeClosedRing(context, record, rings.front());
        return platform::KeepGeometry(context, shell ? GEOSGeom_createPolygon_r(context, shell, nullptr, 0) : nullptr);
    }

    std::vector<int> orientation;
    int shells = 0;
    for (const Range& ring : rings) {
        orientation.push_back(MeasurerRingOrientation(record, ring.start, ring.end));
        // Only clockwise rings count as shells; a ring of orientation 0 is treated like a hole
        // below.
        shells += orientation.back() == 1 ? 1 : 0;
    }

    // Every ring is built first, so a refused one fails the record whole.
    std::vector<GEOSGeometry*> built;
    for (const Range& ring : rings) {
        GEOSGeometry* linear = MakeClosedRing(context, record, ring);
        if (!linear) {
            DestroyAll(context, built);
            return platform::KeepGeometry(context, nullptr);
        }
        built.push_back(linear);
    }

    if (shells == 1) {
        GEOSGeometry* shell = nullptr;
        std::vector<GEOSGeometry*> holes;
        // Only the chosen side of the conditional runs, so a slot is added to holes just for
        // non-shells. Orientations -1, 1, 0 make the second ring the shell and the other two its
        // holes.
        for (std::size_t k = 0; k < built.size(); ++k)
            (orientation[k] == 1 ? shell : holes.emplace_back()) = built[k];
        built.clear();
        // The polygon takes over the shell and the holes, so none of the rings is destroyed here.
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(context, shell, holes.data(),
                                                         static_cast<unsigned>(holes.size()));
        return platform::KeepGeometry(context, polygon);
    }

    std::vector<GEOSGeometry*> polygons;
    GEOSGeometry* shell = nullptr;
    std::vector<GEOSGeometry*> holes;
    // Turns the current shell and its gathered holes into a polygon and starts afresh. It does
    // nothing before the first shell, and needs a last call after the loop for the final one.
    auto finish = [&] {
        if (shell)
            polygons.push_back(
                GEOSGeom_createPolygon_r(context, shell, holes.data(), static_cast<unsigned>(holes.size())));
        shell = nullptr;
        holes.clear();
    };
    // Orientations 1, -1, 1, -1, -1 give two polygons, the first with one hole and the second with
    // two.
    for (std::size_t k = 0; k < built.size(); ++k) {
        if (orientation[k] == 1) {
            finish();
            shell = built[k];
        } else if (shell) {
            holes.push_back(built[k]);
        } else {
            // A ring ahead of the first shell belongs to no polygon and would leak if it were not
            // freed here. If no ring is clockwise they all end here and the collection comes out
            // empty.
            GEOSGeom_destroy_r(context, built[k]);
        }
    }
    finish();
    built.clear();
    // The collection takes over the polygons; the vector only lends its array of pointers.
    GEOSGeometry* collection = GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, polygons.data(),
                                                           static_cast<unsigned>(polygons.size()));
    return platform::KeepGeometry(context, collection);
}

int MeasurePolygons(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts)
{
    toolcommon::GeosSession session;
    GEOSContextHandle_t context = session.Handle();
    // Read once per file. Without a value, area and length are planar, in the units of the stored
    // coordinates.
    const std::optional<GroundEllipsoid> ground = GeographicEllipsoidOf(shapePath);
    return MeasureFile(shapePath, kPolygonFields, std::size(kPolygonFields), reporter, counts, session,
                       [&](const SHPObject& record, ValueWriter& values, int i) {
                           GeosGeometryKeeper geometry = BuildMeasurerPolygons(context, record);
                           if (!geometry)
                               return false;
                           double area = 0;
                           double length = 0;
                           const bool measured =
                               ground ? GroundArea(context, geometry.get(), *ground, area) &&
                                            GroundLength(context, geometry.get(), *ground, length)
                                      : GEOSArea_r(context, geometry.get(), &area) == 1 &&
                                            GEOSLength_r(context, geometry.get(), &length) == 1;
                           // On false the fields stay as MeasureFile cleared them, so no partial
                           // set of values is written.
                           if (!measured)
                               return false;
                           // Written as the centre when the geometry has no centroid, as an empty
                           // collection has none. The centroid is planar in stored coordinates,
                           // even where area and length are measured on the ellipsoid.
                           double x = -999;
                           double y = -999;
                           GeosGeometryKeeper centroid = session.Keep(GEOSGetCentroid_r(context, geometry.get()));
                           if (!FirstCoordinate(context, centroid.get(), x, y)) {
                               // FirstCoordinate may have set x before failing on y, so both are
                               // put back together.
                               x = -999;
                               y = -999;
                           }
                           // gsID is the zero-based record number, the same numbering that
                           // ValueWriter uses for refused records.
                           values.Integer(0, i, i);
                           values.Real(1, i, area);
                           values.Real(2, i, length);
                           values.Real(3, i, x);
                           values.Real(4, i, y);
                           // The extent is taken from the shape record as it was read and is not
                           // recomputed from the vertices.
                           values.Real(5, i, record.dfXMin);
                           values.Real(6, i, record.dfXMax);
                           values.Real(7, i, record.dfYMin);
                           values.Real(8, i, record.dfYMax);
                           return true;
                       });
}

// Length follows the ellipsoid when the .prj gives one and is planar otherwise, while the bearing
// is taken in the plane in either case.
int MeasurePolylines(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts)
{
    toolcommon::GeosSession session;
    GEOSContextHandle_t context = session.Handle();
    const std::optional<GroundEllipsoid> ground = GeographicEllipsoidOf(shapePath);
    return MeasureFile(shapePath, kPolylineFields, std::size(kPolylineFields), reporter, counts, session,
                       [&](const SHPObject& record, ValueWriter& values, int i) {
                           GeosGeometryKeeper geometry = toolcommon::BuildGeosLines(context, record);
                           if (!geometry)
                               return false;
                           double length = 0;
                           const bool measured = ground ? GroundLength(context, geometry.get(), *ground, length)
                                                        : GEOSLength_r(context, geometry.get(), &length) == 1;
                           if (!measured)
                               return false;
                           values.Integer(0, i, i);
                           values.Real(1, i, length);
                           // The bearing describes only the first segment of the record, however
                           // many vertices or parts follow. With fewer than two vertices gsAngle
                           // stays null.
                           if (record.nVertices >= 2) {
                               const double bearing = AzimuthDegrees(record.padfX[0], record.padfY[0],
                                                                     record.padfX[1], record.padfY[1]);
                               values.Real(2, i, RoundedBearing(bearing));
                           }
                           return true;
                       });
}

// Needs no ellipsoid, as only positions and an elevation are stored.
int MeasurePoints(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts)
{
    toolcommon::GeosSession session;
    GEOSContextHandle_t context = session.Handle();
    // Set up once for the file and shared by its records through the captured reference.
    const CElevation elevation(CElevation::FirstRun::UseDefaultsUnwritten);
    return MeasureFile(shapePath, kPointFields, std::size(kPointFields), reporter, counts, session,
                       [&](const SHPObject& record, ValueWriter& values, int i) {
                           GeosGeometryKeeper geometry = toolcommon::BuildGeosPoints(context, record);
                           if (!geometry)
                               return false;
                           // Written ahead of the tests below, so a record with an empty geometry
                           // still gets its number while its other fields stay null.
                           values.Integer(0, i, i);
                           if (GEOSisEmpty_r(context, geometry.get()) != 0)
                               return true;
                           // The centroid of a single point is the point itself, so its
                           // coordinates come through unchanged.
                           GeosGeometryKeeper centroid = session.Keep(GEOSGetCentroid_r(context, geometry.get()));
                           double x = 0;
                           double y = 0;
                           if (!FirstCoordinate(context, centroid.get(), x, y))
                               return true;
                           values.Real(1, i, x);
                           values.Real(2, i, y);
                           // The elevation is looked up with longitude and latitude, so
                           // coordinates outside those ranges get none: a projected x of 35000
                           // leaves gsEle null. The limits themselves are excluded.
                           if (x > -180 && x < 180 && y > -90 && y < 90)
                               values.Real(3, i, elevation.GetElevation(x, y));
                           return true;
                       });
}

} // namespace geometry
