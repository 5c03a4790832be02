/*
 * Checks how a layer class is chosen and built: the rows of the class table, the creators
 * registered with the factory, and the code derived from a file's name or Shape geometry. Two
 * minimal layer classes store the argument their creator received, so a test can see what the
 * factory passed on. Shape cases write real files into a temporary folder, while the GPX and log
 * cases pass bare paths and answer the point/line question through a lambda.
 */
#include "viewer/layers/layer_factory.h"

#include "platform/system/profile.h"
#include "platform/testing/shape_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

class PlainLayer : public CBaseObj {
public:
    // Index and LayerKind both get the class code; the factory test reads Index back through the
    // base pointer.
    explicit PlainLayer(int code, int argument) : argument(argument) { Index = LayerKind = code; }
    int argument;
};

class PlainBackground : public CImageObj {
public:
    explicit PlainBackground(int index, int level) : level(level) { Index = index; }
    int level;
};

TEST(LayerClassTable, CodesKindsAndArguments)
{
    // A row with `exists` false leaves its kind and argument uncompared. Code and kind are
    // separate columns because they can differ, as 201 with kind 202 shows.
    static const struct {
        const char* name;
        int code;
        bool exists;
        int kind;
        LayerArgument argument;
    } cases[] = {
        {"shape_point", 101, true, 101, LayerArgument::None},
        {"classified_point_has_the_polyline_kind", 201, true, 202, LayerArgument::None},
        {"mesh_text", 109, true, 109, LayerArgument::MeshLevel},
        {"mesh_mrsid", 223, true, 223, LayerArgument::MeshLevel},
        {"tiff_10km", 231, true, 231, LayerArgument::Level},
        {"tiff_5_degree", 241, true, 241, LayerArgument::Level},
        {"serial_gps", 156, true, 156, LayerArgument::None},
        {"no_105", 105, false, 0, LayerArgument::None},
        {"no_232", 232, false, 0, LayerArgument::None},
        {"no_233", 233, false, 0, LayerArgument::None},
        {"no_242", 242, false, 0, LayerArgument::None},
        {"no_243", 243, false, 0, LayerArgument::None},
        {"defined_index_is_no_class_code", 30, false, 0, LayerArgument::None},
    };
    for (const auto& c : cases) {
        const LayerClassRow* row = FindLayerClass(c.code);
        // ASSERT leaves the test on a mismatch, so past this line a null row means that the case
        // expected none.
        ASSERT_EQ(row != nullptr, c.exists) << c.name;
        if (!row)
            continue;
        EXPECT_EQ(row->kind, c.kind) << c.name;
        EXPECT_EQ(row->argument, c.argument) << c.name;
    }
}

TEST(LayerFactory, CreatesOnlyRegisteredClasses)
{
    LayerFactory factory;
    EXPECT_EQ(factory.CreateFileLayer(211), nullptr) << "a class not built is an unknown code";
    // 105 has no row in the class table, so registration itself is refused, and the creation of
    // 105 further down must still give null.
    EXPECT_FALSE(factory.RegisterFileLayer(105, [](int a) { return std::make_unique<PlainLayer>(105, a); }));
    EXPECT_TRUE(factory.RegisterFileLayer(211, [](int a) { return std::make_unique<PlainLayer>(211, a); }));
    EXPECT_TRUE(factory.RegisterFileLayer(221, [](int a) { return std::make_unique<PlainLayer>(221, a); }));

    // The 7 offered to 211 must arrive as 0, while 221 below must receive its 25 unchanged.
    auto tiff = factory.CreateFileLayer(211, 7);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->Index, 211);
    EXPECT_EQ(static_cast<PlainLayer*>(tiff.get())->argument, 0) << "a class without argument gets none";
    auto mesh = factory.CreateFileLayer(221, 25);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(static_cast<PlainLayer*>(mesh.get())->argument, 25);
    EXPECT_EQ(factory.CreateFileLayer(105), nullptr);
    // 212 was never registered with this factory, so it gives null just as 211 did before its
    // registration.
    EXPECT_EQ(factory.CreateFileLayer(212), nullptr);
}

TEST(LayerFactory, DefinedLayersByIndexWithTheirLevel)
{
    // A background layer reads the map-definition file's folder; give it one.
    QTemporaryDir folder;
    QFile ini(folder.filePath("Chartwise.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    // The profile entry is not tied to the temporary folder's lifetime, hence the deletion at the
    // end of the test.
    ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", folder.path() + "/"));

    LayerFactory factory;
    // 34 and 39 get creators too, so their null results below show a refusal by the factory and
    // not a missing creator; 30 is the index left unregistered.
    for (int index : {0, 12, 34, 39})
        factory.RegisterDefinedLayer(index, [index](int level) { return std::make_unique<PlainBackground>(index, level); });
    static const struct {
        const char* name;
        int index;
        bool created;
        int level;
    } cases[] = {
        {"index_map_takes_no_level", 0, true, 0},
        {"tile_layer_takes_its_level", 12, true, 5},
        {"index_34_has_no_class", 34, false, 0},
        {"outside_the_catalogue", 39, false, 0},
        {"not_registered", 30, false, 0},
    };
    for (const auto& c : cases) {
        // Each case asks for level 5; index 12 must receive 5 and index 0 must receive 0.
        auto layer = factory.CreateDefinedLayer(c.index, 5);
        ASSERT_EQ(layer != nullptr, c.created) << c.name;
        if (layer) {
            EXPECT_EQ(static_cast<PlainBackground*>(layer.get())->level, c.level) << c.name;
        }
    }
    platform::DeleteProfileEntry("Settings", "MapIniFile");
}

// gtest builds a new fixture object for each test, so each test gets its own empty folder.
class ShapeFixtures : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Make(const char* name, const char* geometry) { return workspacetest::MakeShape(dir_, name, geometry); }
    QTemporaryDir dir_;
};

TEST_F(ShapeFixtures, ShapeTypeDecidesTheLayerClass)
{
    // The Z variant of a point has its own shape type, 11, but shares class code 101 with type 1.
    // A multipoint is recognised as type 8 and still yields code 0.
    static const struct {
        const char* name;
        const char* geometry;
        int shapeType;
        int code;
    } cases[] = {
        {"point", R"({"type":"Point","coordinates":[139.7,35.6]})", 1, 101},
        {"point_z", R"({"type":"Point","coordinates":[139.7,35.6,12.5]})", 11, 101},
        {"multipoint", R"({"type":"MultiPoint","coordinates":[[139.7,35.6],[139.8,35.7]]})", 8, 0},
        {"line", R"({"type":"LineString","coordinates":[[139.7,35.6],[139.8,35.7]]})", 3, 102},
        {"polygon", R"({"type":"Polygon","coordinates":[[[139,35],[140,35],[140,36],[139,35]]]})", 5, 103},
    };
    for (const auto& c : cases) {
        const std::string path = Make(c.name, c.geometry);
        EXPECT_EQ(GetShapeFileType(path), c.shapeType) << c.name;
        // The chooser is empty here: Shape files get their code from the geometry without a
        // question.
        EXPECT_EQ(FileLayerCodeFor(path, {}), c.code) << c.name;
    }
    EXPECT_EQ(GetShapeFileType(dir_.filePath("missing.shp").toStdString()), -1);
    EXPECT_EQ(FileLayerCodeFor(dir_.filePath("missing.shp").toStdString(), {}), 0);
}

TEST(FileLayerCodeFor, LastThreeCharactersWithoutCase)
{
    int asked = 0;
    PointLineQuestion question;
    int answer = 0;
    // Captures by reference, so each case can reset `asked` and change `answer` without building a
    // new chooser.
    const PointLineChooser choose = [&](const PointLineQuestion& q) {
        ++asked;
        question = q;
        return answer;
    };
    // `asks` is checked apart from the code because 0 has two causes: an unknown ending, which
    // asks nothing, and a cancelled question, which asks once.
    static const struct {
        const char* name;
        const char* path;
        int answer;
        int code;
        bool asks;
    } cases[] = {
        {"tif_upper_case", "/maps/sheet.TIF", 0, 211, false},
        {"tiff_is_not_tif", "/maps/sheet.tiff", 0, 0, false},
        {"ecw", "/maps/ortho.Ecw", 0, 212, false},
        {"sid", "/maps/ortho.sid", 0, 213, false},
        {"no_dot_needed", "/maps/sheettif", 0, 211, false},
        {"other", "/maps/notes.txt", 0, 0, false},
        {"gpx_point", "/gps/walk.gpx", 1, 151, true},
        {"gpx_line", "/gps/walk.GPX", 2, 152, true},
        {"gpx_cancel", "/gps/walk.gpx", 0, 0, true},
        {"nmea_point", "/gps/car.log", 1, 154, true},
        {"nmea_line", "/gps/car.log", 2, 153, true},
    };
    for (const auto& c : cases) {
        asked = 0;
        answer = c.answer;
        EXPECT_EQ(FileLayerCodeFor(c.path, choose), c.code) << c.name;
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.name;
    }
    // Asked again because `question` keeps just the latest call, and the loop ended on a log path.
    FileLayerCodeFor("/gps/walk.gpx", choose);
    EXPECT_EQ(question.title, QStringLiteral("GPX読み込み選択"));
    EXPECT_EQ(question.prompt, QStringLiteral("GPX読み込み点/線形式の選択"));
    EXPECT_EQ(question.first, QStringLiteral("GPX点"));
    EXPECT_EQ(question.second, QStringLiteral("GPX線"));
    EXPECT_EQ(question.cancel, QStringLiteral("キャンセル"));
    FileLayerCodeFor("/gps/car.log", choose);
    EXPECT_EQ(question.title, QStringLiteral("NMEA読み込み選択"));
    EXPECT_EQ(question.first, QStringLiteral("NMEA点"));
    EXPECT_EQ(question.second, QStringLiteral("NMEA線"));
}

} // namespace
