/*
 * Checks the line-by-line description of coordinate systems against two sources. For systems with
 * a code, the expected values come from the JSON that PROJ gives for the same code, and the Lines
 * reader walks the description in step with it. For a system without a code, and for the
 * differences of the Tools build, the expected lines are written out here. The last test covers
 * the list box version, which has its own rules for missing text and line ends.
 */
#include "viewer/crs/crs_description.h"

#include "viewer/crs/crs_lists.h"
#include "platform/formats/geotiff_tables.h"
#include "viewer/crs/new_map_detection.h"
#include "viewer/crs/tests/crs_test_tools.h"

#include <QJsonArray>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Looks the definition up in the program's own EPSG list, so these tests need that file in place.
// The lookup keeps the blank before the first parameter, hence the trimming.
std::string Proj4OfCode(int code)
{
    std::string proj4;
    EXPECT_TRUE(GetProj4OfCode(crstest::ProgramDir() + "/csv/epsg", std::to_string(code), &proj4));
    return TrimText(proj4);
}

std::string Format(const char* format, double value)
{
    // Room for 128 characters; snprintf would cut a longer text instead of overrunning the buffer.
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double ValueOf(const std::string& line)
{
    // stod skips the five leading blanks and stops at the line feed. A line without a number makes
    // it throw, which ends the test.
    return std::stod(line);
}

// Walks the description line by line.
class Lines {
public:
    // Keeps a reference to the lines, not a copy, so the vector must outlive this reader.
    Lines(const std::vector<std::string>& lines, std::string where)
        : lines_(lines), where_(std::move(where))
    {
    }
    bool AtEnd() const { return next_ >= lines_.size(); }
    std::string Take()
    {
        // Reading past the end records a failure and returns an empty line; the test runs on and
        // shows what else is missing.
        if (AtEnd()) {
            ADD_FAILURE() << where_ << ": description ends early";
            return {};
        }
        return lines_[next_++];
    }
    void Expect(const std::string& line) { EXPECT_EQ(Take(), line) << where_; }
    void ExpectPrefix(const std::string& prefix)
    {
        // compare shortens its range to the line's length, so a line shorter than the prefix
        // counts as different.
        const std::string line = Take();
        EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << where_ << ": " << line << " lacks " << prefix;
    }
    // "     <name>\n"
    std::string Name()
    {
        std::string line = Take();
        EXPECT_TRUE(line.starts_with("     ") && line.ends_with("\n")) << where_ << ": " << line;
        // Drops five blanks in front and the line feed behind: "     JGD2000\n" has 13 characters,
        // so 13 - 6 = 7 are taken from position 5. A line under six characters is returned whole,
        // because size() - 6 would wrap around.
        return line.size() >= 6 ? line.substr(5, line.size() - 6) : line;
    }
    // For values worked out by division, where the last printed digits may differ from the ones
    // computed here.
    void ExpectNear(double expected, double tolerance)
    {
        const std::string line = Take();
        EXPECT_NEAR(ValueOf(line), expected, tolerance) << where_ << ": " << line;
    }

private:
    const std::vector<std::string>& lines_;
    std::string where_;
    std::size_t next_ = 0;
};

TEST(DescribeCoordinateSystem, ListsTheFactsPROJKnowsInOrder)
{
    // The five systems the users of this map work in most, and two conic
    // projections whose parameters come in another slot order.
    for (const int code : {6677, 2451, 4612, 3100, 32654, 2154, 3577}) {
        const std::string where = "EPSG " + std::to_string(code);
        const QJsonObject crs = crstest::ProjInfoJson(QString("EPSG:%1").arg(code));
        ASSERT_FALSE(crs.isEmpty()) << where;
        const bool projected = crs["type"].toString() == "ProjectedCRS";
        // A projected system holds its geographic system inside base_crs; a geographic system is
        // its own base.
        const QJsonObject base = projected ? crs["base_crs"].toObject() : crs;
        // PROJ writes a datum made of several realizations, such as WGS 84, under datum_ensemble
        // instead of datum.
        const QJsonObject datum = base.contains("datum") ? base["datum"].toObject() : base["datum_ensemble"].toObject();
        const QJsonObject ellipsoid = datum["ellipsoid"].toObject();

        const auto lines = DescribeCoordinateSystemLines(code, "", Proj4OfCode(code).c_str());
        ASSERT_TRUE(lines) << where;
        Lines d(*lines, where);
        if (projected) {
            d.Expect("投影座標系(Projected Coordinate System)：EPSG " + std::to_string(code) + "\n");
            EXPECT_EQ(d.Name(), crs["name"].toString().toStdString()) << where;
        }
        // A projected system is described together with its base: 6677 must name 6668 here, while
        // 4612 names itself.
        const int gcs = projected ? base["id"].toObject()["code"].toInt() : code;
        d.Expect("地理座標系(Geographic Coordinate System)：EPSG " + std::to_string(gcs) + "\n");
        EXPECT_EQ(d.Name(), base["name"].toString().toStdString()) << where;

        // Only the heading is checked, not the datum's code; the name on the next line is compared
        // instead.
        d.ExpectPrefix("測地系(Datum)：EPSG ");
        // An ensemble's name carries " ensemble" after the datum's.
        const std::string datumName = d.Name();
        EXPECT_TRUE(datum["name"].toString().toStdString().starts_with(datumName)) << where << ": " << datumName;

        const double a = ellipsoid["semi_major_axis"].toDouble();
        const double invf = ellipsoid["inverse_flattening"].toDouble();
        d.ExpectPrefix("楕円体(Ellipsoid)：EPSG ");
        EXPECT_EQ(d.Name(), ellipsoid["name"].toString().toStdString()) << where;
        d.Expect("長半径(SemiMajor)：");
        d.Expect(Format("     %7.4f\n", a));
        d.Expect("短半径(SemiMinor)：");
        // The JSON is read for the long axis and the inverse flattening, so the short axis is
        // derived: 6378137 and 298.257222101 give about 6356752.3141. The tolerance allows for a
        // value printed with four decimals.
        d.ExpectNear(a * (1 - 1 / invf), 1e-4);
        d.Expect("扁平率(Flatten)：");
        d.ExpectNear(1 / invf, 1e-13);
        d.Expect("扁平率(Flatten)の逆数：");
        d.ExpectNear(invf, 1e-6);

        // Greenwich, the degree and the metre are fixed texts here, so a code added to the list
        // above must use all three.
        d.Expect("本初子午線(Prime Meridian)：EPSG 8901\n");
        d.Expect("     Greenwich  0.0\n");
        d.ExpectPrefix("測定単位度(UOM Angle)：EPSG ");
        d.Expect("     degree  0.0174532925199433\n");
        // The projection part follows only for projected systems; a geographic description has to
        // stop at this point.
        if (!projected) {
            EXPECT_TRUE(d.AtEnd()) << where << ": a geographic system has no projection lines";
            continue;
        }
        d.Expect("測定単位長さ(UOM Length)：EPSG 9001\n");
        d.Expect("     metre  1.00000\n");

        const QJsonObject conversion = crs["conversion"].toObject();
        const QJsonObject method = conversion["method"].toObject();
        d.Expect("投影法(Project Method)：EPSG " + std::to_string(method["id"].toObject()["code"].toInt()) + "\n");
        EXPECT_EQ(d.Name(), method["name"].toString().toStdString()) << where;

        // A parameter is labelled by the GeoTIFF key of its slot (Albers keeps
        // its false origin in the natural-origin keys); the values must land
        // in the slots of their EPSG parameters.
        TransformSlots slotIds;
        // epsgCodes and keyIds run in parallel: the position of a parameter's EPSG code in the
        // first gives its GeoTIFF key in the second.
        ASSERT_TRUE(TransformParameterSlots(EpsgMethodToCt(method["id"].toObject()["code"].toInt()), &slotIds));
        std::map<std::string, std::string> expected; // label -> value line
        for (const QJsonValue& parameter : conversion["parameters"].toArray()) {
            const QJsonObject p = parameter.toObject();
            const int epsgCode = p["id"].toObject()["code"].toInt();
            const auto slot = std::find(slotIds.epsgCodes.begin(), slotIds.epsgCodes.end(), epsgCode);
            // Must stop the test here, because the position found is used as an index two lines
            // below.
            ASSERT_NE(slot, slotIds.epsgCodes.end()) << where << ": parameter " << epsgCode;
            // A scale factor of 0.9999 is expected as "     0.99990\n", five blanks and five
            // decimals.
            expected[ParameterLabel(slotIds.keyIds[slot - slotIds.epsgCodes.begin()])]
                = Format("     %2.5f\n", p["value"].toDouble());
        }
        // Parameters are collected as pairs of a label line and a value line. Comparing two maps
        // leaves their order open, unlike the lines before them, but a missing, extra or wrongly
        // labelled value still fails.
        std::map<std::string, std::string> described;
        while (!d.AtEnd()) {
            const std::string label = d.Take();
            described[label] = d.Take();
        }
        EXPECT_EQ(described, expected) << where;
    }
}

TEST(DescribeCoordinateSystem, SystemsWithoutCodeFallBackOnTheirDefinition)
{
    const char* userTm = "+proj=tmerc +lat_0=35.5 +lon_0=136 +k=0.9999 +x_0=100 +y_0=200 +a=6378000 +rf=299 +units=m";
    // The code 1901 belongs to a user's own system, so name, ellipsoid and projection can come
    // only from the arguments. The expected lines have no geographic system, datum, prime meridian
    // or angle unit.
    const auto lines = DescribeCoordinateSystemLines(1901, "ユーザー定義", userTm);
    ASSERT_TRUE(lines);
    // 6378000 / 299 is about 21331.1037, which leaves a short axis of about 6356668.8963. The
    // flattening is then formed from the two axes again and not from 299, so that its last printed
    // digits round the same way.
    const double b = 6378000.0 * (1 - 1 / 299.0);
    const std::vector<std::string> expected{
        "投影座標系(Projected Coordinate System)：User 1901\n",
        "     ユーザー定義\n",
        "楕円体(Ellipsoid)：EPSG Unknow\n",
        "     User Defined\n",
        "長半径(SemiMajor)：",
        "     6378000.0000\n",
        "短半径(SemiMinor)：",
        Format("     %7.4f\n", b),
        "扁平率(Flatten)：",
        Format("     %13.14f\n", 1 - b / 6378000.0),
        "扁平率(Flatten)の逆数：",
        Format("     %7.10f\n", 1 / (1 - b / 6378000.0)),
        "測定単位長さ(UOM Length)：EPSG 9001\n",
        "     metre  1.00000\n",
        "投影法(Project Method)：EPSG 9807\n",
        "     Transverse Mercator\n",
        "原点緯度(Natural Origin Latitude) :",
        "     35.50000\n",
        "原点経度(Natural Origin Longitude) :",
        "     136.00000\n",
        "縮尺倍率(Natural Origin Scale Factor) :",
        "     0.99990\n",
        "X軸補正値(False Easting) :",
        "     100.00000\n",
        "Y軸補正値(False Northing) :",
        "     200.00000\n",
    };
    // The whole description is compared, so an added, missing or moved line fails as well.
    EXPECT_EQ(*lines, expected);

    // The conversion programs describe only ellipsoids with a code.
    const auto tools = DescribeCoordinateSystemLines(1901, "ユーザー定義", userTm, DescriptionBuild::Tools);
    ASSERT_TRUE(tools);
    for (const std::string& line : *tools)
        EXPECT_EQ(line.find("楕円体"), std::string::npos) << line;
}

TEST(DescribeCoordinateSystem, ToolsBuildShowsTheSemiMinorAxisInFull)
{
    const auto lines = DescribeCoordinateSystemLines(6677, "", Proj4OfCode(6677).c_str(), DescriptionBuild::Tools);
    ASSERT_TRUE(lines);
    const auto at = std::find(lines->begin(), lines->end(), "短半径(SemiMinor)：");
    ASSERT_NE(at, lines->end());
    // The value stands on the line after its label. This build prints ten decimals, where the
    // default one stops at four.
    EXPECT_EQ(*(at + 1), "     6356752.3141403561\n");
}

TEST(DescribeCoordinateSystem, ListBoxShowsTheLinesAndKeepsItsItemsWithoutText)
{
    QListWidget list;
    list.addItem("before");
    // Without a definition the call must return before it clears the list, so the item already
    // there stays.
    DescribeCoordinateSystem(&list, 6677, "", nullptr);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "before");

    // A call with a definition replaces the contents, so "before" has to be gone from the first
    // row.
    DescribeCoordinateSystem(&list, 4612, "", Proj4OfCode(4612).c_str());
    ASSERT_GT(list.count(), 2);
    // The rows are compared without the line feed that ends the same lines in the vector version.
    EXPECT_EQ(list.item(0)->text(), "地理座標系(Geographic Coordinate System)：EPSG 4612");
    EXPECT_EQ(list.item(1)->text(), "     JGD2000");

    // A definition libgeotiff cannot read still describes what the code gives.
    DescribeCoordinateSystem(&list, 4612, "", "not a definition");
    ASSERT_GT(list.count(), 0);
    EXPECT_EQ(list.item(0)->text(), "地理座標系(Geographic Coordinate System)：EPSG 4612");
}

} // namespace
