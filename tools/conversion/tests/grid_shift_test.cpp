/*
 * Checks the grid parameter table from file to shifted point: finding the header, reading fixed
 * columns, computing mesh codes and their neighbours, interpolating between four corners, and
 * shifting forward and back. The fixture writes small parameter files into a temporary directory,
 * and the tests load them into the table that the conversion functions share. Loads append, so a
 * test that reads several files has to clear the table wherever it wants to start afresh.
 */
#include "tools/conversion/grid_shift.h"

#include "tools/conversion/tests/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace conversion_test;

// Each test gets its own directory and an empty table, and leaves the table empty for whatever
// runs next.
class GridShift : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to a
        // directory that does not exist.
        ASSERT_TRUE(dir_.isValid());
        conversion::ClearGridParameters();
    }
    void TearDown() override { conversion::ClearGridParameters(); }

    // Returns the full path, so a call can be passed straight to a reader.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        WriteBytes(path, bytes);
        return path;
    }

    QTemporaryDir dir_;
};

// A point inside kMesh at fx, fy.
void PointInMesh(double fx, double fy, double& lat, double& lon)
{
    // 36.1 and 140.0875 are the mesh's south-west corner. A mesh is 30 seconds high and 45 wide,
    // 1/120 and 1/80 of a degree, so fx and fy run from 0 to 1 across it.
    lat = 36.1 + fy / 120;
    lon = 140.0875 + fx / 80;
}

// True when the mesh of the point and the three neighbours used for interpolation are all in the
// table; the shifts themselves are dropped.
bool HasValue(double lat, double lon)
{
    double dB = 0.0, dL = 0.0;
    return conversion::InterpolateGridShift(lat, lon, dB, dL);
}

TEST_F(GridShift, ReadsHeaderOnlyAmongFirstSeventeenLines)
{
    // All four corners, so that a point in the middle of the mesh has a value as soon as the file
    // loads.
    const std::string records = GridRecordLine({kMesh, 1, 2}) + "\r\n" +
                                GridRecordLine({kMeshEast, 1, 2}) + "\r\n" +
                                GridRecordLine({kMeshNorth, 1, 2}) + "\r\n" +
                                GridRecordLine({kMeshNorthEast, 1, 2}) + "\r\n";
    static const struct {
        const char* name;
        std::string header;
        int titleLines;
        bool loads;
    } cases[] = {
        {"header_on_line_17", kGridHeader, 16, true},
        {"header_on_line_18", kGridHeader, 17, false},
        {"header_on_line_1", kGridHeader, 0, true},
        {"texts_in_other_order", "dL(sec) x dB(sec) y MeshCode", 2, true},
        {"two_of_three_texts", "MeshCode   dB(sec)", 2, false},
        {"blank_inside_a_text", "MeshCode   dB (sec)   dL(sec)", 2, false},
        {"other_case", "meshcode   dB(sec)   dL(sec)", 2, false},
    };
    for (const auto& c : cases) {
        conversion::ClearGridParameters();
        std::string text;
        for (int i = 0; i < c.titleLines; ++i)
            text += "title " + std::to_string(i) + "\r\n";
        text += c.header + "\r\n" + records;
        const std::string path = Write(std::string(c.name) + ".par", text);
        // -1 means that no header was accepted, which is different from a file that loads with 0
        // rows.
        EXPECT_EQ(conversion::ReadGridParameterFile(path), c.loads ? 4 : -1) << c.name;
        double lat = 0.0, lon = 0.0;
        PointInMesh(0.5, 0.5, lat, lon);
        // Confirms the returned count through a lookup: a refused file must leave no usable rows
        // behind.
        EXPECT_EQ(HasValue(lat, lon), c.loads) << c.name;
    }
}

TEST_F(GridShift, FailedLoadLeavesTableAsItWas)
{
    const std::string good = Write("good.par", GridFileText(1, ConstantBlock()));
    const std::string late = Write("late.par", GridFileText(17, ConstantBlock()));
    ASSERT_EQ(conversion::ReadGridParameterFile(good), 4);
    EXPECT_EQ(conversion::ReadGridParameterFile(late), -1);
    EXPECT_EQ(conversion::ReadGridParameterFile(dir_.filePath("missing.par").toStdString()), -1);
    // Loads append, so the count shows the table kept its four rows.
    EXPECT_EQ(conversion::ReadGridParameterFile(good), 8);
}

TEST_F(GridShift, RecordLinesAsTheyStand)
{
    static const struct {
        const char* name;
        std::string text;
        // Every line after the header counts as a row, even a blank one or plain text, so the last
        // case gives 3. The end of the file after a final line end is not a further line. Both
        // kinds of line end occur here.
        int rows;
    } cases[] = {
        {"last_record_without_line_end", "t\nMeshCode dB(sec) dL(sec)\n54401027   1.00000   2.00000", 1},
        {"final_line_end_adds_nothing", "t\nMeshCode dB(sec) dL(sec)\n54401027   1.00000   2.00000\n", 1},
        {"header_without_records", "t\r\nMeshCode dB(sec) dL(sec)\r\n", 0},
        {"short_and_text_lines_still_rows", "t\nMeshCode dB(sec) dL(sec)\n54401027\n\nabc\n", 3},
    };
    for (const auto& c : cases) {
        conversion::ClearGridParameters();
        EXPECT_EQ(conversion::ReadGridParameterFile(Write("r.par", c.text)), c.rows) << c.name;
    }
}

TEST_F(GridShift, SortsAndReadsFixedColumns)
{
    // Written north-east first; values use the full nine characters of their
    // columns, the first one at both signs.
    const std::string text = std::string("title\r\n") + kGridHeader + "\r\n" +
                             GridRecordLine({kMeshNorthEast, -5.12345, 15.12345}) + "\r\n" +
                             GridRecordLine({kMeshNorth, 3.0, 13.0}) + "\r\n" +
                             GridRecordLine({kMeshEast, 2.0, 12.0}) + "\r\n" +
                             GridRecordLine({kMesh, -10.56789, -11.0}) + "\r\n";
    // The lookup below can give the right corners only if the rows are matched by mesh code and
    // not by their order in the file.
    ASSERT_EQ(conversion::ReadGridParameterFile(Write("unsorted.par", text)), 4);
    static const struct {
        const char* name;
        double fx, fy, dB, dL;
    } corners[] = {
        {"south_west", 0, 0, -10.56789, -11.0},
        {"east", 1, 0, 2.0, 12.0},
        {"north", 0, 1, 3.0, 13.0},
        {"north_east", 1, 1, -5.12345, 15.12345},
    };
    for (const auto& c : corners) {
        // Corners are approached from inside kMesh; fx, fy of 1 lie in the
        // neighbour, so stay a hair short.
        double lat = 0.0, lon = 0.0;
        // Stopping 1e-9 short changes the result by about that fraction of the difference between
        // corners: from -10.56789 to 2 that is 1.3e-8, far below the 1e-6 allowed.
        PointInMesh(c.fx == 1 ? 1 - 1e-9 : 0, c.fy == 1 ? 1 - 1e-9 : 0, lat, lon);
        double dB = 0.0, dL = 0.0;
        ASSERT_TRUE(conversion::InterpolateGridShift(lat, lon, dB, dL)) << c.name;
        EXPECT_NEAR(dB, c.dB, 1e-6) << c.name;
        EXPECT_NEAR(dL, c.dL, 1e-6) << c.name;
    }
}

TEST_F(GridShift, MeshCodeOfPoints)
{
    static const struct {
        const char* name;
        double lat, lon;
        // For 35.681236, 139.767125: latitude times 1.5 is 53.521854, giving 53, and longitude
        // less 100 gives 39. The remainders times 8 are 4.17 and 6.137, giving 4 and 6; what is
        // left times 10 is 1.748 and 1.37, giving 1 and 1. Together that is 53394611.
        int code;
        // What remains after the last digit, as a fraction of the mesh: fy northward, then fx
        // eastward. In the example they are 0.748 and 0.37.
        double fy, fx;
    } cases[] = {
        {"tokyo_station", 35.681236, 139.767125, 53394611, 0.74832, 0.37},
        {"default_point", 36.0 + 6.0 / 60 + 13.58925 / 3600, 140.0 + 5.0 / 60 + 16.27815 / 3600,
         54401027, 13.58925 / 30, 1.27815 / 45},
        // On a boundary the point belongs to the mesh north or east of it.
        {"latitude_35_30", 35.5, 139.767125, 53392601, 0.0, 0.37},
        {"latitude_on_third_level_line", 35.0 + 31.0 / 60 + 30.0 / 3600, 139.767125, 53392631,
         0.0, 0.37},
        {"longitude_on_45_seconds", 35.681236, 139.0 + 45.0 / 60 + 45.0 / 3600, 53394611,
         0.74832, 0.0},
        {"longitude_on_third_level_line", 35.681236, 139.0 + 47.0 / 60 + 15.0 / 3600, 53394613,
         0.74832, 0.0},
        {"south_west_of_domain", 20.0, 120.0, 30200000, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        int code = 0;
        double fy = -1, fx = -1;
        ASSERT_TRUE(conversion::ComputeMeshCode(c.lat, c.lon, code, fy, fx)) << c.name;
        // The boundary cases are the delicate ones. 35 degrees 31 minutes 30 seconds works out at
        // exactly 3 in the third level, but a binary result just under 3 would give the mesh to
        // the south and a fraction near 1.
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_NEAR(fy, c.fy, 1e-4) << c.name;
        EXPECT_NEAR(fx, c.fx, 1e-4) << c.name;
    }
}

TEST_F(GridShift, NeighboursCarryIntoHigherLevels)
{
    static const struct {
        const char* name;
        // The last two digits run from 0 to 9 and the two before them from 0 to 7, latitude first
        // in each pair. East of 53397799 the 9 becomes 0 and carries, the 7 becomes 0 and carries,
        // and 39 becomes 40: 53407090. Going north does the same to the latitude digits and ends
        // in 54390709.
        int code, east, north, northEast;
    } cases[] = {
        {"inside", 53394611, 53394612, 53394621, 53394622},
        {"u_9", 53394619, 53394710, 53394629, 53394720},
        {"t_9", 53394691, 53394692, 53395601, 53395602},
        {"s_7_u_9_r_7_t_9", 53397799, 53407090, 54390709, 54400000},
    };
    for (const auto& c : cases) {
        int east = 0, north = 0, northEast = 0;
        ASSERT_TRUE(conversion::GetNeighbourMeshCodes(c.code, east, north, northEast)) << c.name;
        EXPECT_EQ(east, c.east) << c.name;
        EXPECT_EQ(north, c.north) << c.name;
        EXPECT_EQ(northEast, c.northEast) << c.name;
    }
}

TEST_F(GridShift, InterpolatesBilinearly)
{
    // A flat plane through the first three corners would give 4 in the north-east. The 5 makes the
    // cross term count: without it the result below would be 2.25 instead of 2.375.
    ASSERT_EQ(conversion::ReadGridParameterFile(Write(
                  "ramp.par", GridFileText(2, {{kMesh, 1, -1}, {kMeshEast, 2, -2},
                                               {kMeshNorth, 3, -3}, {kMeshNorthEast, 5, -5}}))),
              4);
    double lat = 0.0, lon = 0.0;
    PointInMesh(0.25, 0.5, lat, lon);
    double dB = 0.0, dL = 0.0;
    ASSERT_TRUE(conversion::InterpolateGridShift(lat, lon, dB, dL));
    // 1 + 1 * 0.25 + 2 * 0.5 + (5 - 2 - 3 + 1) * 0.125
    EXPECT_NEAR(dB, 2.375, 1e-9);
    // The longitude corrections mirror the latitude ones, so a mix-up of the two columns would
    // show as a wrong sign.
    EXPECT_NEAR(dL, -2.375, 1e-9);
}

TEST_F(GridShift, PointsWithoutValue)
{
    ASSERT_EQ(conversion::ReadGridParameterFile(Write("block.par", GridFileText(1, ConstantBlock()))), 4);
    static const struct {
        const char* name;
        // The first three are turned away by their coordinates: latitude starts at 20, longitude
        // ends at 154, and NaN fits no range. The others lie in the domain but lack at least one
        // of the four rows.
        double lat, lon;
    } cases[] = {
        {"south_of_domain", 19.9999, 130},
        {"east_of_domain", 35, 154.0001},
        {"not_a_number", NAN, 140},
        // kMeshNorth is in the table, its own north-east neighbour is not.
        {"north_east_neighbour_missing", 36.1 + 1.5 / 120, 140.0875 + 0.5 / 80},
        {"east_neighbour_missing", 36.1 + 0.5 / 120, 140.0875 + 1.5 / 80},
        {"far_away", 43.0, 141.3},
    };
    for (const auto& c : cases) {
        // A caller may hold earlier values in these variables, so a refused point must leave them
        // alone; 99 shows any write.
        double dB = 99, dL = 99, lat2 = 99, lon2 = 99;
        EXPECT_FALSE(conversion::InterpolateGridShift(c.lat, c.lon, dB, dL)) << c.name;
        EXPECT_FALSE(conversion::ShiftDatumForward(c.lat, c.lon, lat2, lon2)) << c.name;
        EXPECT_FALSE(conversion::ShiftDatumInverse(c.lat, c.lon, lat2, lon2)) << c.name;
        EXPECT_EQ(dB, 99) << c.name;
        EXPECT_EQ(dL, 99) << c.name;
        EXPECT_EQ(lat2, 99) << c.name;
        EXPECT_EQ(lon2, 99) << c.name;
    }
    // The middle of the mesh had all four corners a moment ago, so a value found now would mean
    // that clearing left rows behind.
    conversion::ClearGridParameters();
    double lat = 0.0, lon = 0.0;
    PointInMesh(0.5, 0.5, lat, lon);
    EXPECT_FALSE(HasValue(lat, lon)) << "empty table";
}

TEST_F(GridShift, ForwardAndInverseWithConstantCorrections)
{
    static const struct {
        const char* name;
        double dB, dL;
    } cases[] = {
        {"zero", 0, 0},
        {"tokyo_like", 12, -12},
        {"small", 0.4, 1.25},
    };
    for (const auto& c : cases) {
        conversion::ClearGridParameters();
        ASSERT_EQ(conversion::ReadGridParameterFile(
                      Write("c.par", GridFileText(16, ConstantBlock(c.dB, c.dL)))),
                  4)
            << c.name;
        double lat = 0.0, lon = 0.0;
        // Starting from the middle leaves room for the shift: 12 seconds north is 0.4 of a mesh
        // and 12 west about 0.27, so the shifted point stays in the same mesh and the inverse
        // still finds all its corners.
        PointInMesh(0.5, 0.5, lat, lon);
        double lat2 = 0.0, lon2 = 0.0;
        ASSERT_TRUE(conversion::ShiftDatumForward(lat, lon, lat2, lon2)) << c.name;
        EXPECT_NEAR(lat2, lat + c.dB / 3600, 1e-12) << c.name;
        EXPECT_NEAR(lon2, lon + c.dL / 3600, 1e-12) << c.name;
        double lat3 = 0.0, lon3 = 0.0;
        ASSERT_TRUE(conversion::ShiftDatumInverse(lat2, lon2, lat3, lon3)) << c.name;
        // With equal corners the correction is the same at both points, so the inverse has to
        // return to the start within rounding. A sloping grid would need a looser bound.
        EXPECT_NEAR(lat3, lat, 1e-12) << c.name;
        EXPECT_NEAR(lon3, lon, 1e-12) << c.name;
    }
}

TEST_F(GridShift, FirstLineIsTheTitle)
{
    // A file that cannot be opened must leave the caller's title as it was.
    std::string title = "untouched";
    EXPECT_FALSE(conversion::ReadFirstLine(dir_.filePath("none.par").toStdString(), title));
    EXPECT_EQ(title, "untouched");
    // "ソフト" in CP932 has 0x5C trail bytes.
    ASSERT_TRUE(conversion::ReadFirstLine(
        Write("t.par", "\x83\x5C\x83\x74\x83\x67 Ver.2\r\nMeshCode dB(sec) dL(sec)\r\n"), title));
    // The title arrives as UTF-8, without the carriage return of its line end, and nothing of the
    // second line follows.
    EXPECT_EQ(title, "ソフト Ver.2");
}

} // namespace
