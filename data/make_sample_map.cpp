// Writes the Shape files of the bundled sample map from the project's CSV
// files: the prefectural offices as points, and the first-level regional mesh
// cells around Japan as polygons. Texts go into the DBF in CP932, as the
// map's users' other data sets have them.
//
//   make_sample_map <offices.csv> <places.csv> <output folder>
//
// A mesh cell belongs to the set when an office or one of the extra places
// lies within kReachKm of it; the extra places mark the coasts and islands
// that no office is near.
#include "platform/text_codec.h"

#include <proj.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kReachKm = 15.0;
constexpr double kKmPerDegree = 111.0;

struct Place {
    std::string name;
    std::string office;
    double lat = 0;
    double lon = 0;
};

std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

// Rows after the header; "#" lines are comments. `withOffice` reads the
// four-column office table, otherwise name, lat, lon.
bool ReadPlaces(const std::string& path, bool withOffice, std::vector<Place>& places)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    bool header = true;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        const auto f = SplitCsvLine(line);
        const size_t need = withOffice ? 4 : 3;
        if (f.size() != need) {
            std::fprintf(stderr, "%s:%d: expected %zu fields\n", path.c_str(), lineNo, need);
            return false;
        }
        Place p;
        p.name = f[0];
        size_t at = 1;
        if (withOffice)
            p.office = f[at++];
        try {
            p.lat = std::stod(f[at]);
            p.lon = std::stod(f[at + 1]);
        } catch (const std::exception&) {
            std::fprintf(stderr, "%s:%d: bad number\n", path.c_str(), lineNo);
            return false;
        }
        places.push_back(p);
    }
    return true;
}

struct MeshCell {
    int row; // floor(lat × 1.5)
    int col; // floor(lon) − 100
    double South() const { return row / 1.5; }
    double North() const { return (row + 1) / 1.5; }
    double West() const { return col + 100.0; }
    double East() const { return col + 101.0; }
    bool operator<(const MeshCell& o) const { return row != o.row ? row < o.row : col < o.col; }
};

double KmToCell(const Place& p, const MeshCell& c)
{
    const double dLat = std::max({c.South() - p.lat, 0.0, p.lat - c.North()});
    const double dLon = std::max({c.West() - p.lon, 0.0, p.lon - c.East()});
    const double kmLat = dLat * kKmPerDegree;
    const double kmLon = dLon * kKmPerDegree * std::cos(p.lat * M_PI / 180.0);
    return std::hypot(kmLat, kmLon);
}

std::set<MeshCell> CellsNear(const std::vector<Place>& places)
{
    std::set<MeshCell> cells;
    for (const Place& p : places) {
        const int row = static_cast<int>(std::floor(p.lat * 1.5));
        const int col = static_cast<int>(std::floor(p.lon)) - 100;
        for (int r = row - 1; r <= row + 1; ++r)
            for (int c = col - 1; c <= col + 1; ++c)
                if (KmToCell(p, {r, c}) <= kReachKm)
                    cells.insert({r, c});
    }
    return cells;
}

bool WritePrj(const std::string& path)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* crs = proj_create_from_database(ctx, "EPSG", "6668", PJ_CATEGORY_CRS, false, nullptr);
    const char* wkt = crs ? proj_as_wkt(ctx, crs, PJ_WKT1_ESRI, nullptr) : nullptr;
    bool ok = false;
    if (wkt) {
        std::ofstream out(path, std::ios::binary);
        out << wkt;
        ok = static_cast<bool>(out);
    }
    proj_destroy(crs);
    proj_context_destroy(ctx);
    return ok;
}

// Shapelib writes .shp/.shx/.dbf beside each other; they are written under a
// temporary base name and renamed only when complete.
bool Publish(const std::string& tempBase, const std::string& base)
{
    std::error_code ec;
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) {
        std::filesystem::rename(tempBase + ext, base + ext, ec);
        if (ec) {
            std::fprintf(stderr, "cannot rename %s%s\n", tempBase.c_str(), ext);
            return false;
        }
    }
    return true;
}

bool WriteText(DBFHandle dbf, int record, int field, const std::string& utf8)
{
    std::string cp932;
    if (!platform::Utf8ToCp932(utf8, cp932)) {
        std::fprintf(stderr, "no CP932 form of %s\n", utf8.c_str());
        return false;
    }
    return DBFWriteStringAttribute(dbf, record, field, cp932.c_str()) != 0;
}

bool WriteOffices(const std::vector<Place>& offices, const std::string& base)
{
    const std::string temp = base + "_part";
    SHPHandle shp = SHPCreate(temp.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreateEx(temp.c_str(), "CP932");
    bool ok = shp && dbf;
    const int nameField = ok ? DBFAddField(dbf, "NAME", FTString, 20, 0) : -1;
    const int officeField = ok ? DBFAddField(dbf, "OFFICE", FTString, 20, 0) : -1;
    ok = ok && nameField >= 0 && officeField >= 0;
    for (size_t i = 0; ok && i < offices.size(); ++i) {
        const Place& p = offices[i];
        SHPObject* obj = SHPCreateSimpleObject(SHPT_POINT, 1, &p.lon, &p.lat, nullptr);
        const int record = SHPWriteObject(shp, -1, obj);
        SHPDestroyObject(obj);
        ok = record == static_cast<int>(i) && WriteText(dbf, record, nameField, p.name)
            && WriteText(dbf, record, officeField, p.office);
    }
    if (shp)
        SHPClose(shp);
    if (dbf)
        DBFClose(dbf);
    return ok && WritePrj(temp + ".prj") && Publish(temp, base);
}

bool WriteMesh(const std::set<MeshCell>& cells, const std::string& base)
{
    const std::string temp = base + "_part";
    SHPHandle shp = SHPCreate(temp.c_str(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreateEx(temp.c_str(), "CP932");
    bool ok = shp && dbf;
    const int codeField = ok ? DBFAddField(dbf, "CODE", FTString, 4, 0) : -1;
    ok = ok && codeField >= 0;
    int record = 0;
    for (const MeshCell& c : cells) {
        if (!ok)
            break;
        // Clockwise outer ring, as the Shape format wants it.
        const double x[5] = {c.West(), c.West(), c.East(), c.East(), c.West()};
        const double y[5] = {c.South(), c.North(), c.North(), c.South(), c.South()};
        SHPObject* obj = SHPCreateSimpleObject(SHPT_POLYGON, 5, x, y, nullptr);
        ok = SHPWriteObject(shp, -1, obj) == record;
        SHPDestroyObject(obj);
        char code[8];
        std::snprintf(code, sizeof code, "%02d%02d", c.row, c.col);
        ok = ok && DBFWriteStringAttribute(dbf, record, codeField, code) != 0;
        ++record;
    }
    if (shp)
        SHPClose(shp);
    if (dbf)
        DBFClose(dbf);
    return ok && WritePrj(temp + ".prj") && Publish(temp, base);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_sample_map <offices.csv> <places.csv> <output folder>\n");
        return 2;
    }
    std::vector<Place> offices;
    std::vector<Place> places;
    if (!ReadPlaces(argv[1], true, offices) || !ReadPlaces(argv[2], false, places))
        return 1;
    const std::string folder = argv[3];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    std::vector<Place> reach = offices;
    reach.insert(reach.end(), places.begin(), places.end());
    if (!WriteOffices(offices, folder + "/prefectural_offices")) {
        std::fprintf(stderr, "cannot write the office points\n");
        return 1;
    }
    if (!WriteMesh(CellsNear(reach), folder + "/mesh1")) {
        std::fprintf(stderr, "cannot write the mesh cells\n");
        return 1;
    }
    return 0;
}
