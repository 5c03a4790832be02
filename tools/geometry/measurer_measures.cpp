#include "tools/geometry/measurer_measures.h"

#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/system/handles.h"
#include "tools/common/source_records.h"
#include "viewer/datasets/elevation.h"

#include <QString>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace geometry {

namespace {

using toolcommon::GeosGeometryKeeper;

using platform::DbfKeeper;
using platform::ShpKeeper;

struct FieldSpec {
    const char* name;
    int width;
    int decimals;
};

const FieldSpec kPolygonFields[] = {
    {"gsID", 10, 0},   {"gsArea", 20, 3}, {"gsLeghth", 20, 3}, {"gsPx", 20, 5},   {"gsPy", 20, 5},
    {"gsXmin", 20, 5}, {"gsXmax", 20, 5}, {"gsYmin", 20, 5},   {"gsYmax", 20, 5},
};
const FieldSpec kPolylineFields[] = {{"gsID", 10, 0}, {"gsLeghth", 20, 3}, {"gsAngle", 20, 3}};
const FieldSpec kPointFields[] = {{"gsID", 10, 0}, {"gsPx", 20, 3}, {"gsPy", 20, 3}, {"gsEle", 10, 1}};

struct Range {
    int start;
    int end;
};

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
    const int stored = std::max(ring.end - ring.start, 0);
    const bool open = stored > 0 && (record.padfX[ring.start] != record.padfX[ring.end - 1] ||
                                     record.padfY[ring.start] != record.padfY[ring.end - 1]);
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
    return GEOSGeom_createLinearRing_r(context, sequence);
}

void DestroyAll(GEOSContextHandle_t context, std::vector<GEOSGeometry*>& geometries)
{
    for (GEOSGeometry* geometry : geometries)
        GEOSGeom_destroy_r(context, geometry);
    geometries.clear();
}

// The fields of the type, reused where the table has a numeric one of the
// name, appended otherwise; -1 in `indices` when a field cannot be added.
bool PrepareFields(DBFHandle table, const FieldSpec* specs, std::size_t count, std::vector<int>& indices)
{
    indices.clear();
    for (std::size_t k = 0; k < count; ++k) {
        int index = DBFGetFieldIndex(table, specs[k].name);
        if (index < 0 || DBFGetNativeFieldType(table, index) != 'N')
            index = DBFAddField(table, specs[k].name, specs[k].decimals > 0 ? FTDouble : FTInteger, specs[k].width,
                                specs[k].decimals);
        if (index < 0)
            return false;
        indices.push_back(index);
    }
    return true;
}

// The open table behind a .shp path, written through a temporary copy.
class TableRewrite {
public:
    explicit TableRewrite(const std::string& shapePath)
    {
        const std::vector<std::string> tables = platform::FindShapeSiblings(shapePath, "dbf");
        if (tables.empty())
            return;
        table_ = tables.front();
        temporary_ = (fs::path(table_).parent_path() / (fs::path(table_).stem().string() + ".gsmeasure.dbf")).string();
        std::error_code ec;
        fs::copy_file(table_, temporary_, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return;
        handle_.reset(DBFOpen(temporary_.c_str(), "rb+"));
    }
    ~TableRewrite()
    {
        handle_.reset();
        if (!committed_ && !temporary_.empty()) {
            std::error_code ec;
            fs::remove(temporary_, ec);
        }
    }
    DBFHandle Handle() const { return handle_.get(); }

    bool Commit()
    {
        handle_.reset();
        std::error_code ec;
        fs::rename(temporary_, table_, ec);
        committed_ = !ec;
        return committed_;
    }

private:
    std::string table_;
    std::string temporary_;
    DbfKeeper handle_;
    bool committed_ = false;
};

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
using RecordMeasure = std::function<bool(const SHPObject&, DBFHandle, int record, const std::vector<int>& fields)>;

int MeasureFile(const std::string& shapePath, const FieldSpec* specs, std::size_t specCount,
                toolcommon::JobReporter& reporter, MeasureCounts& counts, toolcommon::GeosSession& session,
                const RecordMeasure& measure)
{
    ShpKeeper shape(platform::OpenShape(shapePath, "rb"));
    if (!shape)
        return 0;
    int records = 0;
    SHPGetInfo(shape.get(), &records, nullptr, nullptr, nullptr);
    TableRewrite table(shapePath);
    if (!table.Handle())
        return 0;
    // Rewriting a cut table would fill the records it lacks with empty rows
    // and hide what was lost.
    if (const int held = platform::DbfRecordsInFile(table.Handle()); held < records) {
        counts.damage.push_back(toolcommon::RefusedRecordsText(shapePath, records - held, 0));
        return 0;
    }
    std::vector<int> fields;
    if (!PrepareFields(table.Handle(), specs, specCount, fields))
        return 0;
    toolcommon::SourceRecords shapes(shapePath, shape.get(), nullptr);
    session.Context().ResetForJob();
    session.Context().sourcePath = shapePath;

    int shown = 0;
    for (int i = 0; i < records; ++i) {
        // Reused fields must not keep an earlier run's value.
        for (const int field : fields)
            DBFWriteNULLAttribute(table.Handle(), i, field);
        platform::ShpObjectKeeper object = shapes.Read(i);
        if (!object) {
            ++counts.recordsWithoutValues;
            continue;
        }
        SHPRewindObject(shape.get(), object.get());
        session.Context().shapeNumber = i;
        const int errorsBefore = session.ErrorCount();
        const bool measured = measure(*object, table.Handle(), i, fields);
        if (session.ErrorCount() > errorsBefore) {
            for (const int field : fields)
                DBFWriteNULLAttribute(table.Handle(), i, field);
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
    shape.reset();
    return table.Commit() ? 1 : 0;
}

bool FirstCoordinate(GEOSContextHandle_t context, const GEOSGeometry* point, double& x, double& y)
{
    if (!point || GEOSisEmpty_r(context, point) != 0)
        return false;
    return GEOSGeomGetX_r(context, point, &x) == 1 && GEOSGeomGetY_r(context, point, &y) == 1;
}

} // namespace

double AzimuthDegrees(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (dx == 0 && dy == 0)
        return 0;
    double degrees = std::atan2(dx, dy) * 180.0 / std::numbers::pi;
    if (degrees < 0)
        degrees += 360.0;
    return degrees >= 360.0 ? 0.0 : degrees;
}

double RoundedBearing(double degrees)
{
    const double rounded = std::round(degrees * 1000.0) / 1000.0;
    return rounded >= 360.0 ? 0.0 : rounded;
}

int MeasurerRingOrientation(const SHPObject& record, int start, int end)
{
    if (end - start < 3)
        return 0;
    double sum = 0;
    for (int j = start; j < end; ++j) {
        const int next = j + 1 < end ? j + 1 : start;
        sum += record.padfX[j] * 100.0 * record.padfY[next] * 100.0 -
               record.padfX[next] * 100.0 * record.padfY[j] * 100.0;
    }
    return sum < 0 ? 1 : (sum > 0 ? -1 : 0);
}

GeosGeometryKeeper BuildMeasurerPolygons(GEOSContextHandle_t context, const SHPObject& record)
{
    const std::vector<Range> rings = Rings(record);
    if (rings.empty())
        return platform::KeepGeometry(context, nullptr);
    if (rings.size() == 1) {
        GEOSGeometry* shell = MakeClosedRing(context, record, rings.front());
        return platform::KeepGeometry(context, shell ? GEOSGeom_createPolygon_r(context, shell, nullptr, 0) : nullptr);
    }

    std::vector<int> orientation;
    int shells = 0;
    for (const Range& ring : rings) {
        orientation.push_back(MeasurerRingOrientation(record, ring.start, ring.end));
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
        for (std::size_t k = 0; k < built.size(); ++k)
            (orientation[k] == 1 ? shell : holes.emplace_back()) = built[k];
        built.clear();
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(context, shell, holes.data(),
                                                         static_cast<unsigned>(holes.size()));
        return platform::KeepGeometry(context, polygon);
    }

    std::vector<GEOSGeometry*> polygons;
    GEOSGeometry* shell = nullptr;
    std::vector<GEOSGeometry*> holes;
    auto finish = [&] {
        if (shell)
            polygons.push_back(
                GEOSGeom_createPolygon_r(context, shell, holes.data(), static_cast<unsigned>(holes.size())));
        shell = nullptr;
        holes.clear();
    };
    for (std::size_t k = 0; k < built.size(); ++k) {
        if (orientation[k] == 1) {
            finish();
            shell = built[k];
        } else if (shell) {
            holes.push_back(built[k]);
        } else {
            GEOSGeom_destroy_r(context, built[k]);
        }
    }
    finish();
    built.clear();
    GEOSGeometry* collection = GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, polygons.data(),
                                                           static_cast<unsigned>(polygons.size()));
    return platform::KeepGeometry(context, collection);
}

int MeasurePolygons(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts)
{
    toolcommon::GeosSession session;
    GEOSContextHandle_t context = session.Handle();
    return MeasureFile(shapePath, kPolygonFields, std::size(kPolygonFields), reporter, counts, session,
                       [&](const SHPObject& record, DBFHandle table, int i, const std::vector<int>& f) {
                           GeosGeometryKeeper geometry = BuildMeasurerPolygons(context, record);
                           if (!geometry)
                               return false;
                           double area = 0;
                           double length = 0;
                           if (GEOSArea_r(context, geometry.get(), &area) != 1 ||
                               GEOSLength_r(context, geometry.get(), &length) != 1)
                               return false;
                           double x = -999;
                           double y = -999;
                           GeosGeometryKeeper centroid = session.Keep(GEOSGetCentroid_r(context, geometry.get()));
                           if (!FirstCoordinate(context, centroid.get(), x, y)) {
                               x = -999;
                               y = -999;
                           }
                           DBFWriteIntegerAttribute(table, i, f[0], i);
                           DBFWriteDoubleAttribute(table, i, f[1], area);
                           DBFWriteDoubleAttribute(table, i, f[2], length);
                           DBFWriteDoubleAttribute(table, i, f[3], x);
                           DBFWriteDoubleAttribute(table, i, f[4], y);
                           DBFWriteDoubleAttribute(table, i, f[5], record.dfXMin);
                           DBFWriteDoubleAttribute(table, i, f[6], record.dfXMax);
                           DBFWriteDoubleAttribute(table, i, f[7], record.dfYMin);
                           DBFWriteDoubleAttribute(table, i, f[8], record.dfYMax);
                           return true;
                       });
}

int MeasurePolylines(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts)
{
    toolcommon::GeosSession session;
    GEOSContextHandle_t context = session.Handle();
    return MeasureFile(shapePath, kPolylineFields, std::size(kPolylineFields), reporter, counts, session,
                       [&](const SHPObject& record, DBFHandle table, int i, const std::vector<int>& f) {
                           GeosGeometryKeeper geometry = toolcommon::BuildGeosLines(context, record);
                           if (!geometry)
                               return false;
                           double length = 0;
                           if (GEOSLength_r(context, geometry.get(), &length) != 1)
                               return false;
                           DBFWriteIntegerAttribute(table, i, f[0], i);
                           DBFWriteDoubleAttribute(table, i, f[1], length);
                           if (record.nVertices >= 2) {
                               const double bearing = AzimuthDegrees(record.padfX[0], record.padfY[0],
                                                                     record.padfX[1], record.padfY[1]);
                               DBFWriteDoubleAttribute(table, i, f[2], RoundedBearing(bearing));
                           }
                           return true;
                       });
}

int MeasurePoints(const std::string& shapePath, toolcommon::JobReporter& reporter, MeasureCounts& counts)
{
    toolcommon::GeosSession session;
    GEOSContextHandle_t context = session.Handle();
    const CElevation elevation(CElevation::FirstRun::UseDefaultsUnwritten);
    return MeasureFile(shapePath, kPointFields, std::size(kPointFields), reporter, counts, session,
                       [&](const SHPObject& record, DBFHandle table, int i, const std::vector<int>& f) {
                           GeosGeometryKeeper geometry = toolcommon::BuildGeosPoints(context, record);
                           if (!geometry)
                               return false;
                           DBFWriteIntegerAttribute(table, i, f[0], i);
                           if (GEOSisEmpty_r(context, geometry.get()) != 0)
                               return true;
                           GeosGeometryKeeper centroid = session.Keep(GEOSGetCentroid_r(context, geometry.get()));
                           double x = 0;
                           double y = 0;
                           if (!FirstCoordinate(context, centroid.get(), x, y))
                               return true;
                           DBFWriteDoubleAttribute(table, i, f[1], x);
                           DBFWriteDoubleAttribute(table, i, f[2], y);
                           if (x > -180 && x < 180 && y > -90 && y < 90)
                               DBFWriteDoubleAttribute(table, i, f[3], elevation.GetElevation(x, y));
                           return true;
                       });
}

} // namespace geometry
