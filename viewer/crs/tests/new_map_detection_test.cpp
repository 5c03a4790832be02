/*
 * Runs fixture files through DetectBaseFile and checks the facts it gathers against ogrinfo,
 * gdalinfo and the EPSG list. One NewMapFileFacts carries the state: detection fills it,
 * ApplyPickedCrs or ApplyCandidate replaces its system, NewMapInfoLines turns it into text, and
 * CheckNewMap decides whether a map can be made from it. Facts describe the file as it was at
 * detection, so a file added beside it later counts only after another DetectBaseFile.
 */
#include "viewer/crs/new_map_detection.h"

#include "platform/system/profile.h"
#include "viewer/crs/crs_lists.h"
#include "viewer/crs/tests/new_map_fixtures.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using crstest::Fixtures;

// The profile section can hold paths to other coordinate-system lists, so it is cleared around
// each test. gtest builds a new fixture object for each test, which gives each its own set of
// files.
class NewMapDetection : public ::testing::Test {
protected:
    void SetUp() override { platform::DeleteProfileSection("Settings"); }
    void TearDown() override { platform::DeleteProfileSection("Settings"); }

    Fixtures files;
};

// World coordinates. Both helpers below fill it by position, so the order of the members matters.
struct Extent {
    double left, bottom, right, top;
};

// The extent ogrinfo gives for a Shape file's layer.
Extent OgrExtent(const std::string& shp)
{
    const QString text = QString::fromUtf8(crstest::ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(shp)}));
    const auto match = QRegularExpression(R"re(Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\))re").match(text);
    EXPECT_TRUE(match.hasMatch()) << text.toStdString();
    return {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
            match.captured(4).toDouble()};
}

// The corners gdalinfo gives for an image.
Extent GdalExtent(const std::string& image)
{
    const QJsonObject info = crstest::RunJson("gdalinfo", {"-json", QString::fromStdString(image)});
    const QJsonObject corners = info["cornerCoordinates"].toObject();
    const QJsonArray ul = corners["upperLeft"].toArray();
    const QJsonArray lr = corners["lowerRight"].toArray();
    // Each corner is an [x, y] pair: left and top come from the upper left, right and bottom from
    // the lower right.
    return {ul[0].toDouble(), lr[1].toDouble(), lr[0].toDouble(), ul[1].toDouble()};
}

// The list's text starts with a blank, while the facts hold trimmed text, hence the trim before
// comparing.
std::string ListedProj4(int code)
{
    std::string proj4;
    GetProj4OfCode(EpsgListPath(), std::to_string(code), &proj4);
    return TrimText(proj4);
}

// Matches whole lines, including the line break at their end.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(NewMapDetection, ShapeFileWithPrjOfAnEpsgSystem)
{
    const std::string shp = files.Shape("pts", crstest::kTwoPoints, "EPSG:6677");
    NewMapFileFacts facts;
    CandidateBox box;
    EXPECT_EQ(DetectBaseFile(shp, &facts, &box), "");
    EXPECT_EQ(facts.BaseFileType, kBaseFileShape);
    EXPECT_EQ(facts.EPSG, 6677);
    // 1 stands for a projected system here; the geographic cases below give 2, and a file without
    // a known system gives -1.
    EXPECT_EQ(facts.ProjModel, 1);
    EXPECT_EQ(facts.ProjName, "JGD2011 / Japan Plane Rectangular CS IX");
    EXPECT_EQ(facts.GcsCode, 6668);
    EXPECT_EQ(facts.DatumCode, 1128);
    EXPECT_DOUBLE_EQ(facts.Radius, 6378137.0);
    // Factor is the inverse flattening, 298.257..., not the flattening itself.
    EXPECT_NEAR(facts.Factor, 298.257222101, 1e-8);
    // The central meridian is 139°50', an endless decimal, so only its leading digits are
    // compared.
    EXPECT_TRUE(facts.Proj4.starts_with("+proj=tmerc +lat_0=36 +lon_0=139.833333333333")) << facts.Proj4;
    // A system recognised by its code leaves no candidates to choose from. The box's text is
    // checked only after NewMapInfoLines, which is handed the box too.
    EXPECT_TRUE(box.items.empty());

    const Extent extent = OgrExtent(shp);
    EXPECT_DOUBLE_EQ(facts.WorldLeft, extent.left);
    EXPECT_DOUBLE_EQ(facts.WorldRight, extent.right);
    EXPECT_DOUBLE_EQ(facts.WorldTop, extent.top);
    EXPECT_DOUBLE_EQ(facts.WorldBottom, extent.bottom);
    EXPECT_EQ(facts.ShapeKind, 1);
    EXPECT_EQ(facts.FeatureCount, 2);
    EXPECT_EQ(facts.ShapeFieldCount, 2);

    // The short axis is derived from the other two values: 6378137 × (1 − 1/298.257222101) =
    // 6356752.31.
    const std::vector<std::string> lines = NewMapInfoLines(&facts, &box);
    EXPECT_EQ(lines.front(), "ファイル情報:\r\n");
    for (const char* line : {"図形の種類 : ポイント\n", "図形数 : 2\n", "属性項目数 : 2\n", "左端 : -1000 右端 : 3500\n",
                             "EPSGコード : 6677\n", "投影法 : JGD2011 / Japan Plane Rectangular CS IX\n",
                             "地理座標系 : 6668  JGD2011\n", "測地系 : 1128  Japanese Geodetic Datum 2011\n",
                             "長半径 a : 6378137.00\n", "短半径 b : 6356752.31\n", "扁平率の逆数 : 298.2572221010\n"})
        EXPECT_TRUE(HasLine(lines, line)) << line;
    EXPECT_EQ(box.text, "6677 JGD2011 / Japan Plane Rectangular CS IX\n");
    EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::Accept);

    const MapCoordinateSystem crs = facts.CoordinateSystem();
    EXPECT_EQ(crs.EPSG, 6677);
    EXPECT_EQ(crs.Proj4, facts.Proj4);
    EXPECT_EQ(crs.UpPlus, 1);
}

TEST_F(NewMapDetection, ShapeFilesWithoutOrWithAnUnlistedPrj)
{
    // Without ".prj" nothing is known of the system.
    const std::string bare = files.Shape("bare", crstest::kTwoPoints, "");
    NewMapFileFacts facts;
    CandidateBox box;
    // The same facts and box are used again for the second file, so that detection also has to
    // replace every value checked here.
    DetectBaseFile(bare, &facts, &box);
    EXPECT_EQ(facts.EPSG, -1);
    EXPECT_EQ(facts.Proj4, "");
    EXPECT_EQ(facts.ProjModel, -1);
    // A missing system is a question to the user, not a refusal, as long as the file has a
    // position.
    EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::AskNoProjection);
    EXPECT_EQ(facts.CoordinateSystem().Proj4, "");

    // A system no list knows gets 1901 and passes on its ellipsoid.
    const std::string own = files.Shape("own", crstest::kTwoPoints,
                                        "+proj=tmerc +lat_0=35.3 +lon_0=136.1 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m");
    DetectBaseFile(own, &facts, &box);
    EXPECT_EQ(facts.EPSG, 1901);
    EXPECT_EQ(facts.ProjModel, 1);
    EXPECT_DOUBLE_EQ(facts.Radius, 6378137.0);
    EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::Accept);
}

// Shapes with heights give the same kind as their flat forms: 1 for points, 2 for lines, 3 for
// polygons. A multipoint stays 8, which CheckNewMap refuses as unsupported.
TEST_F(NewMapDetection, ShapeKindsByGeometry)
{
    static const struct {
        const char* name;
        const char* geometry;
        int kind;
    } cases[] = {
        {"point_z", R"({"type":"Point","coordinates":[1,2,3]})", 1},
        {"line", R"({"type":"LineString","coordinates":[[1,2],[3,4]]})", 2},
        {"line_z", R"({"type":"LineString","coordinates":[[1,2,5],[3,4,6]]})", 2},
        {"polygon", R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,3],[0,0]]]})", 3},
        {"multipoint_keeps_its_type", R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})", 8},
    };
    for (const auto& c : cases) {
        // Wraps the bare geometry in a collection of one feature with one property, so it can be
        // made into a Shape file.
        const std::string geojson
            = std::string(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"n":1},"geometry":)")
              + c.geometry + "}]}";
        // The case name is also the file name, so names must differ between cases.
        const std::string shp = files.Shape(c.name, geojson.c_str(), "EPSG:6677");
        NewMapFileFacts facts;
        CandidateBox box;
        DetectBaseFile(shp, &facts, &box);
        EXPECT_EQ(facts.ShapeKind, c.kind) << c.name;
    }
}

TEST_F(NewMapDetection, GeoTiffKeysGiveTheSystemAndTheCornersGdalShows)
{
    // The corners are in the order of gdal_translate's -a_ullr: left, top, right, bottom.
    static const struct {
        const char* name;
        const char* srs;
        QStringList corners;
        int epsg;
        int model;
        const char* projName;
        int gcs;
    } cases[] = {
        {"geographic", "EPSG:6668", {"139.5", "36.0", "140.0", "35.75"}, 6668, 2, "JGD2011", 6668},
        {"projected", "EPSG:6677", {"-1000", "2000", "1000", "1000"}, 6677, 1,
         "JGD2011 / Japan Plane Rectangular CS IX", 6668},
    };
    for (const auto& c : cases) {
        const std::string tif = files.Image(QString(c.name) + ".tif", 20, 10,
                                            QStringList{"-a_srs", c.srs, "-a_ullr"} + c.corners);
        NewMapFileFacts facts;
        CandidateBox box;
        DetectBaseFile(tif, &facts, &box);
        EXPECT_EQ(facts.BaseFileType, kBaseFileTiff) << c.name;
        EXPECT_EQ(facts.EPSG, c.epsg) << c.name;
        EXPECT_EQ(facts.ProjModel, c.model) << c.name;
        EXPECT_EQ(facts.ProjName, c.projName) << c.name;
        EXPECT_EQ(facts.GcsCode, c.gcs) << c.name;
        EXPECT_EQ(facts.DatumCode, 1128) << c.name;
        EXPECT_DOUBLE_EQ(facts.Radius, 6378137.0) << c.name;
        // The PROJ text has to be the list's own for that code, blanks trimmed.
        EXPECT_EQ(facts.Proj4, ListedProj4(c.epsg)) << c.name;

        const Extent extent = GdalExtent(tif);
        EXPECT_DOUBLE_EQ(facts.WorldLeft, extent.left) << c.name;
        EXPECT_DOUBLE_EQ(facts.WorldRight, extent.right) << c.name;
        EXPECT_DOUBLE_EQ(facts.WorldTop, extent.top) << c.name;
        EXPECT_DOUBLE_EQ(facts.WorldBottom, extent.bottom) << c.name;
        EXPECT_EQ(facts.PageCount, 1) << c.name;
        EXPECT_EQ(facts.PageLines, std::vector<std::string>{"        20 x 10\n"}) << c.name;
        // For the geographic image 20 pixels span 0.5 degrees, which is 40 per unit; for the
        // projected one they span 2000 metres, which is 0.01.
        EXPECT_DOUBLE_EQ(facts.PixelsPerUnitX, 20 / (extent.right - extent.left)) << c.name;
        EXPECT_DOUBLE_EQ(facts.PixelsPerUnitY, 10 / (extent.top - extent.bottom)) << c.name;
        EXPECT_EQ(GetCompressionName(facts.Compression), "NONE") << c.name;
        EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::Accept) << c.name;
    }
}

TEST_F(NewMapDetection, TiffWithoutGeoreferenceNeedsAWorldFile)
{
    // Written without a system or corners, so neither can come from the TIFF itself.
    const std::string tif = files.Image("plain.tif", 20, 10, {"-co", "COMPRESS=LZW"});
    NewMapFileFacts facts;
    CandidateBox box;
    DetectBaseFile(tif, &facts, &box);
    EXPECT_EQ(facts.ProjModel, -1);
    EXPECT_EQ(GetCompressionName(facts.Compression), "LZW");
    // No system and no position: the position is what OK reports.
    const NewMapCheck check = CheckNewMap(facts);
    EXPECT_EQ(check.verdict, NewMapVerdict::Refuse);
    EXPECT_EQ(check.message, "ファイル位置情報がありません。\nTIFファイルの場合、tfw拡張子のファイルが必要です。");

    // A world file places the image; a picked system completes it.
    files.Write("plain.tfw", "2.0\n0.0\n0.0\n-2.0\n-999.0\n2999.0\n");
    // Detection must run again to see the new world file.
    DetectBaseFile(tif, &facts, &box);
    EXPECT_DOUBLE_EQ(facts.WorldLeft, -1000.0);
    EXPECT_DOUBLE_EQ(facts.WorldTop, 3000.0);
    EXPECT_DOUBLE_EQ(facts.WorldRight, -960.0);
    EXPECT_DOUBLE_EQ(facts.WorldBottom, 2980.0);
    EXPECT_DOUBLE_EQ(facts.PixelsPerUnitX, 0.5);
    EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::AskNoProjection);
    // The leading blank imitates the text as the picker hands it over; the check on Proj4 below
    // shows it is trimmed.
    ApplyPickedCrs(&facts, 6677, "6677 JGD2011 / Japan Plane Rectangular CS IX", " " + ListedProj4(6677));
    EXPECT_EQ(facts.ProjModel, 1);
    EXPECT_EQ(facts.Proj4, ListedProj4(6677));
    EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::Accept);
}

TEST_F(NewMapDetection, EcwAndMrSidAreRefusedJpeg2000IsRead)
{
    // The second name has its extension in capitals, so the type must be told without regard to
    // case.
    for (const char* name : {"sheet.ecw", "sheet.SID"}) {
        const std::string path = files.Write(name, "not an image of ours");
        NewMapFileFacts facts;
        CandidateBox box;
        const std::string message = DetectBaseFile(path, &facts, &box);
        // Only the start is compared; the error value that follows is left open.
        EXPECT_TRUE(message.starts_with(path + " ファイル開くのに失敗。エラー = ")) << message;
        // A file that fails to open leaves neither type nor path behind, so CheckNewMap answers as
        // if no file had been chosen.
        EXPECT_EQ(facts.BaseFileType, kBaseFileNone) << name;
        EXPECT_EQ(facts.BaseFilePath, "") << name;
        EXPECT_EQ(CheckNewMap(facts).message, "ファイル名がありません。\nShape/TIF/ECW/MrSidのファイル名はありません。")
            << name;
    }

    const std::string jp2
        = files.Image("sheet.jp2", 40, 20, {"-of", "JP2OpenJPEG", "-a_srs", "EPSG:6677", "-a_ullr", "0", "400", "800", "0"});
    NewMapFileFacts facts;
    CandidateBox box;
    EXPECT_EQ(DetectBaseFile(jp2, &facts, &box), "");
    // JPEG 2000 images share the MrSID file type.
    EXPECT_EQ(facts.BaseFileType, kBaseFileMrSid);
    EXPECT_DOUBLE_EQ(facts.PixelWidth, 40);
    EXPECT_DOUBLE_EQ(facts.PixelHeight, 20);
    const Extent extent = GdalExtent(jp2);
    EXPECT_DOUBLE_EQ(facts.WorldLeft, extent.left);
    EXPECT_DOUBLE_EQ(facts.WorldTop, extent.top);
    EXPECT_DOUBLE_EQ(facts.WorldRight, extent.right);
    EXPECT_DOUBLE_EQ(facts.WorldBottom, extent.bottom);
    // 40 pixels over 800 units.
    EXPECT_DOUBLE_EQ(facts.PixelsPerUnitX, 0.05);
    // Its system is picked by the user.
    EXPECT_EQ(facts.EPSG, -1);
    EXPECT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::AskNoProjection);
    EXPECT_TRUE(HasLine(NewMapInfoLines(&facts, &box), "幅 :     40   高さ :     20\n"));
}

TEST_F(NewMapDetection, PickedAndCandidateSystemsCompleteTheirNames)
{
    NewMapFileFacts facts;
    ApplyPickedCrs(&facts, 4612, "4612 JGD2000", ListedProj4(4612));
    // ProjName keeps the whole entry here, code included, whereas ApplyCandidate below leaves only
    // the name.
    EXPECT_EQ(facts.ProjName, "4612 JGD2000");
    EXPECT_EQ(facts.ProjModel, 2);
    EXPECT_EQ(facts.GcsCode, 4612);
    EXPECT_EQ(facts.GcsName, "JGD2000");
    EXPECT_EQ(facts.DatumCode, 6612);
    EXPECT_DOUBLE_EQ(facts.Radius, 6378137.0);

    // ApplyCandidate is passed no PROJ text, so the facts hold it beforehand; the added blanks
    // must be gone afterwards.
    facts.Proj4 = "  " + ListedProj4(2451) + " ";
    ApplyCandidate(&facts, "2451 JGD2000 / Japan Plane Rectangular CS IX");
    EXPECT_EQ(facts.EPSG, 2451);
    EXPECT_EQ(facts.ProjName, "JGD2000 / Japan Plane Rectangular CS IX");
    EXPECT_EQ(facts.ProjModel, 1);
    EXPECT_EQ(facts.Proj4, ListedProj4(2451));
}

TEST_F(NewMapDetection, OkReportsTheFirstProblemOfTheFileBeforeItsSystem)
{
    const std::string shp = files.Shape("ok", crstest::kTwoPoints, "EPSG:6677");
    NewMapFileFacts good;
    CandidateBox box;
    DetectBaseFile(shp, &good, &box);
    // Each case below spoils a copy of these facts, so they have to be accepted first; otherwise a
    // refusal could have another cause.
    ASSERT_EQ(CheckNewMap(good).verdict, NewMapVerdict::Accept);

    // The functions capture nothing, which lets them be stored as plain function pointers. The
    // cases follow the order file, position, system, ellipsoid. Code 998 counts as no code,
    // although 1901, given to an unlisted system, is accepted.
    static const struct {
        const char* name;
        void (*spoil)(NewMapFileFacts&);
        NewMapVerdict verdict;
        const char* message;
    } cases[] = {
        {"no_file_reported_before_everything_else",
         [](NewMapFileFacts& f) {
             // The bad radius is a second problem, set to show that the missing file is reported
             // first.
             f = NewMapFileFacts{};
             f.Radius = -1;
         },
         NewMapVerdict::Refuse, "ファイル名がありません。\nShape/TIF/ECW/MrSidのファイル名はありません。"},
        {"missing_file", [](NewMapFileFacts& f) { f.BaseFilePath = "/nonexistent/map.shp"; }, NewMapVerdict::Refuse,
         "ファイルがありません。\nShape/TIF/ECW/MrSidのファイルは存在しません。"},
        {"wrong_type", [](NewMapFileFacts& f) { f.BaseFileType = kBaseFileNone; }, NewMapVerdict::Refuse,
         "ファイルタイプが違います。\nShape/TIF/ECW/MrSidのファイルではありません。"},
        {"unsupported_shape", [](NewMapFileFacts& f) { f.ShapeKind = 8; }, NewMapVerdict::Refuse,
         "このタイプのShapeファイルが読めません。\n2DのPoint、Polyline、Polygonのファイルのみサポートします。"},
        {"empty_shape", [](NewMapFileFacts& f) { f.FeatureCount = 0; }, NewMapVerdict::Refuse,
         "Shapeファイルにはオブジェクトがありません。"},
        {"no_position_even_without_system",
         [](NewMapFileFacts& f) {
             // Four zeros count as no position. The PROJ text is cleared too, since a missing
             // system alone would only ask; the refusal shows that position is judged earlier.
             f.WorldLeft = f.WorldRight = f.WorldTop = f.WorldBottom = 0;
             f.Proj4.clear();
         },
         NewMapVerdict::Refuse, "ファイル位置情報がありません。\nTIFファイルの場合、tfw拡張子のファイルが必要です。"},
        {"no_projection_asks", [](NewMapFileFacts& f) { f.Proj4 = "+a"; }, NewMapVerdict::AskNoProjection, ""},
        {"no_code", [](NewMapFileFacts& f) { f.EPSG = 998; }, NewMapVerdict::Refuse, "地理座標/投影座標情報がありません。"},
        {"no_ellipsoid", [](NewMapFileFacts& f) { f.Factor = -1; }, NewMapVerdict::Refuse,
         "地球半径、ファクター情報がありません。\n地理座標系/投影座標系の設定が正しくありません。"},
    };
    for (const auto& c : cases) {
        // A fresh copy keeps one case's damage out of the next.
        NewMapFileFacts facts = good;
        c.spoil(facts);
        const NewMapCheck check = CheckNewMap(facts);
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
}

} // namespace
