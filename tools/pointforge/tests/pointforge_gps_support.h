/*
 * Gives a test a fixed time zone for as long as an object lives, and turns a Shape set on disk
 * into plain vectors that can be compared directly. The geometry and the table are opened
 * separately, so a set with neither part simply comes back empty.
 */
#pragma once
// What the tests of Pointforge's GPS and photo sources share: the process's
// time zone for one test, and a Shape set read back through shapelib.

#include <QString>

#include <shapefil.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace pointforge::testing {

// TZ belongs to the whole process, so no other thread should be reading the environment or local
// time while an object is created or destroyed.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The value is copied because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("TZ"))
            old_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An empty TZ and an unset one can mean different zones, so the flag decides which to
        // restore.
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

struct ShapeSet {
    // Stays -1 when the .shp cannot be opened.
    int type = -1;
    // One vertex list per shape; where parts begin is not kept.
    std::vector<std::vector<std::pair<double, double>>> shapes; // x, y
    std::vector<std::string> fields;
    std::vector<std::string> fieldTypes; // "N10.0", "C15"
    std::vector<std::vector<std::string>> records;
};

inline ShapeSet ReadShapeSet(const QString& shp)
{
    ShapeSet set;
    if (SHPHandle h = SHPOpen(shp.toStdString().c_str(), "rb")) {
        int count = 0;
        SHPGetInfo(h, &count, &set.type, nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            SHPObject* o = SHPReadObject(h, i);
            std::vector<std::pair<double, double>> vertices;
            // An unreadable shape still adds an empty list, so later indexes keep matching their
            // records.
            for (int v = 0; o && v < o->nVertices; ++v)
                vertices.emplace_back(o->padfX[v], o->padfY[v]);
            set.shapes.push_back(vertices);
            SHPDestroyObject(o);
        }
        SHPClose(h);
    }
    // Shapelib replaces the extension, so the .shp path opens the .dbf.
    if (DBFHandle d = DBFOpen(shp.toStdString().c_str(), "rb")) {
        for (int f = 0; f < DBFGetFieldCount(d); ++f) {
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            int width = 0, decimals = 0;
            DBFGetFieldInfo(d, f, name, &width, &decimals);
            set.fields.push_back(name);
            const char type = DBFGetNativeFieldType(d, f);
            set.fieldTypes.push_back(type == 'C' ? "C" + std::to_string(width)
                                                 : std::string(1, type) + std::to_string(width) + "." + std::to_string(decimals));
        }
        for (int r = 0; r < DBFGetRecordCount(d); ++r) {
            std::vector<std::string> row;
            for (int f = 0; f < DBFGetFieldCount(d); ++f) {
                // An empty value reads "" whatever the field's type.
                std::string value = DBFIsAttributeNULL(d, r, f) ? std::string() : DBFReadStringAttribute(d, r, f);
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
                std::size_t lead = value.find_first_not_of(' ');
                row.push_back(lead == std::string::npos ? std::string() : value.substr(lead));
            }
            set.records.push_back(row);
        }
        DBFClose(d);
    }
    return set;
}

} // namespace pointforge::testing
