// Writes the bundled sample map from the project's files: the prefectural
// offices as points and the first-level regional mesh cells around Japan as
// polygons (Shape files; texts in the DBF in CP932, as the map's users' other
// data sets have them), and its work file, whose Map element gets the extent
// of a new map of the four main islands (the rest of the work file is the
// template's).
//
//   make_sample_map <offices.csv> <places.csv> <work-file template> <output folder>
//
// A mesh cell belongs to the set when an office or one of the extra places
// lies within kReachKm of it; the extra places mark the coasts and islands
// that no office is near.
#include "platform/system/text_codec.h"
#include "viewer/workfile/new_map_scale.h"

#include <proj.h>
#include <pugixml.hpp>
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

// The map pane of the default window (a third of a 1280 x 1024 screen); a
// larger screen's default pane shows more to the right and below, since a
// work file keeps its top-left corner and its scale.
constexpr int kPaneWidth = 309;
constexpr int kPaneHeight = 270;
// The four main islands, with Honshu (inland Niigata) at the centre.
constexpr double kIslandsWest = 129.4;
constexpr double kIslandsEast = 145.9;
constexpr double kIslandsSouth = 30.9;
constexpr double kIslandsNorth = 45.6;
constexpr double kCentreLon = 139.0;
constexpr double kCentreLat = 37.5;
constexpr double kMargin = 0.95; // of the pane that the islands may fill
// GRS80, the ellipsoid of the map's JGD2011.
constexpr double kRadius = 6378137.0;
constexpr double kInverseFlattening = 298.257222101;

struct MapGeometry {
    double left, top, right, bottom;
    double ppuX, ppuY;
};

MapGeometry SampleMapGeometry()
{
    const double ratio = NewMapUnitRatio(kCentreLon, kCentreLat, kRadius, kInverseFlattening);
    const double halfLon = std::max(kCentreLon - kIslandsWest, kIslandsEast - kCentreLon);
    const double halfLat = std::max(kCentreLat - kIslandsSouth, kIslandsNorth - kCentreLat);
    // Pixels per degree of longitude; a degree of latitude gets 1 / ratio
    // times as many, as the new-map command gives it.
    const double ppuX = kMargin * std::min(kPaneWidth / (2 * halfLon), kPaneHeight * ratio / (2 * halfLat));
    MapGeometry g {};
    g.ppuX = ppuX;
    g.ppuY = ppuX / ratio;
    g.left = kCentreLon - kPaneWidth / 2.0 / g.ppuX;
    g.right = kCentreLon + kPaneWidth / 2.0 / g.ppuX;
    g.top = kCentreLat + kPaneHeight / 2.0 / g.ppuY;
    g.bottom = kCentreLat - kPaneHeight / 2.0 / g.ppuY;
    return g;
}

bool SetText(pugi::xml_node map, const char* name, const std::string& text)
{
    pugi::xml_node child = map.child(name);
    if (!child) {
        std::fprintf(stderr, "the template's Map has no %s\n", name);
        return false;
    }
    return child.text().set(text.c_str());
}

std::string Printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool WriteWorkFile(const std::string& templatePath, const std::string& path)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_file(templatePath.c_str(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed) {
        std::fprintf(stderr, "cannot read %s: %s\n", templatePath.c_str(), parsed.description());
        return false;
    }
    pugi::xml_node map = document.document_element().child("Map");
    const MapGeometry g = SampleMapGeometry();
    const bool filled = SetText(map, "ViewLeft", "0") && SetText(map, "ViewTop", "0")
        && SetText(map, "ViewRight", std::to_string(kPaneWidth)) && SetText(map, "ViewBottom", std::to_string(kPaneHeight))
        && SetText(map, "WorldLeft", Printed("%f", g.left)) && SetText(map, "WorldTop", Printed("%f", g.top))
        && SetText(map, "WorldRight", Printed("%f", g.right)) && SetText(map, "WorldBottom", Printed("%f", g.bottom))
        && SetText(map, "WorldCenterX", Printed("%f", kCentreLon)) && SetText(map, "WorldCenterY", Printed("%f", kCentreLat))
        && SetText(map, "PixesPerUnitX", Printed("%f", g.ppuX)) && SetText(map, "PixesPerUnitY", Printed("%f", g.ppuY));
    if (!filled)
        return false;
    const std::string temp = path + "_part";
    if (!document.save_file(temp.c_str(), "\t", pugi::format_default, pugi::encoding_utf8)) {
        std::fprintf(stderr, "cannot write %s\n", temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
        std::fprintf(stderr, "cannot rename %s\n", temp.c_str());
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_sample_map <offices.csv> <places.csv> <work-file template> <output folder>\n");
        return 2;
    }
    std::vector<Place> offices;
    std::vector<Place> places;
    if (!ReadPlaces(argv[1], true, offices) || !ReadPlaces(argv[2], false, places))
        return 1;
    const std::string folder = argv[4];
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
    if (!WriteWorkFile(argv[3], folder + "/sample_map.xml"))
        return 1;
    return 0;
}
