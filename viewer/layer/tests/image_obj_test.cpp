/*
 * Checks how a map layer built on CImageObj gets its settings, saves and restores them as XML,
 * picks a zoom level for a scale, and hands its coordinate system to a view. The fixture points
 * the profile at a fresh temporary folder, and each test decides whether Chartwise.ini exists
 * there before it constructs a layer, because construction is when the ini is consulted. TileLayer
 * stands for a concrete layer with built-in values and counts its level changes. The XML tests
 * write a layer to text, parse that text and read it into a second layer, so both directions are
 * held to the same element names.
 */
#include "viewer/layer/image_obj.h"

#include "platform/system/profile.h"
#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/draw_ctrl.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A background layer as the subclasses build one: built-in values first,
// then the map-definition section over them.
class TileLayer : public CImageObj {
public:
    // Name has to be set before ReadMapIniSection runs, since the section is chosen by it: a layer
    // named "全部" takes its values from [全部]. Reading last lets the section replace the built-in
    // values, while keys it lacks leave them as they are.
    explicit TileLayer(const char* name)
    {
        Name = name;
        Index = 35;
        UrlTemplate = "https://built.in/{z}/{x}/{y}.png";
        SavePath = "/cache/builtin/";
        FileType = "png";
        EPSG = 3857;
        ImageWidth = 256;
        ImageHeight = 256;
        ReadMapIniSection();
    }
    // The counter lets a test tell a real level change from a call that merely leaves Level at the
    // same number.
    void SetLevel(int level) override
    {
        Level = level;
        ++setLevelCalls;
    }
    // Fitting by bands is opt-in: the base version returns 0 and leaves Level alone, so a layer
    // that wants it forwards to FitLevelToBands as here.
    int FitLevelToScale(double scale) override { return FitLevelToBands(scale); }
    int setLevelCalls = 0;
};

// Draws nothing, so a test sees just the fields that AttachView sets.
class TestCanvas : public CDrawCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

class ImageObjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The trailing slash is needed because the ini path is the folder and "Chartwise.ini"
        // simply joined together.
        folder_ = dir_.path().toStdString() + "/";
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", QString::fromStdString(folder_)));
    }
    // The profile entry outlives the fixture, so it is removed here; otherwise later code would be
    // sent to a temporary folder that has been deleted.
    void TearDown() override { platform::DeleteProfileEntry("Settings", "MapIniFile"); }

    // Stores the text in code page 932, the encoding the Japanese section names and paths are read
    // in. Call it before constructing a layer. An empty string still creates the file, which is
    // enough to keep the missing-file message away. The QFile closes when it leaves scope, so the
    // content is on disk by the time a layer reads it.
    void WriteIni(const char* utf8)
    {
        std::string cp932;
        ASSERT_TRUE(platform::Utf8ToCp932(utf8, cp932));
        QFile file(QString::fromStdString(folder_ + "Chartwise.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cp932.data(), static_cast<qint64>(cp932.size()));
    }

    QTemporaryDir dir_;
    std::string folder_;
};

// Returns a whole document with the layer as a "Layer" element under the root "Layers", the shape
// that the reading tests look up again.
std::string WriteOne(CImageObj& layer)
{
    CXml xml;
    layer.WriteXml(&xml, xml.CreateRoot("Layers"));
    return xml.ToText();
}

TEST_F(ImageObjTest, WithoutTheIniFileTheUserIsToldOnceAndDefaultsStay)
{
    // Must exist before the layer, because the message is raised during construction.
    platform::testing::ScriptedMessageBoxes boxes;
    TileLayer layer("地理院地図");
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0].toStdString(), folder_ + "Chartwise.ini 初期マップデーター設定ファイルが見つかりません。");
    EXPECT_TRUE(layer.MapIni.GetPath().empty());
    EXPECT_EQ(layer.EPSG, 3857);
    EXPECT_EQ(layer.CentreX, 139.7413544);
    EXPECT_EQ(layer.CentreY, 35.658099);
    EXPECT_EQ(layer.HasDefaultCentre, 0);

    // Does nothing but get constructed, yet the message count goes from 1 to 2: the base
    // constructor alone reports the missing file, and the ReadMapIniSection call in TileLayer adds
    // no second message.
    CImageObj plain;
    EXPECT_EQ(plain.EPSG, -1);
    EXPECT_EQ(plain.ZoomLevel, 1);
    EXPECT_EQ(plain.LevelCount, 1);
    EXPECT_EQ(plain.Level, 0);
    EXPECT_EQ(plain.TranslateColor, 0xffffffu);
    EXPECT_EQ(plain.MinMeshPixels, 50);
    EXPECT_EQ(boxes.Texts().size(), 2); // once per constructed layer
}

TEST_F(ImageObjTest, TheIniSectionOverridesOnlyWhatItHolds)
{
    // HalfCentre gives ViewCenterX and ImageWidth without their partners. A pair counts only when
    // both halves are present, so neither 135.5 nor 512 is taken and the layer keeps its default
    // centre and 256 x 256. In [Defaults], "jpeg" has four characters and is refused, while the
    // three of "jpg" in [全部] are accepted.
    WriteIni("[OnlySavePath]\r\nSavePath=D:\\tiles\\osm\r\n"
             "[HalfCentre]\r\nViewCenterX=135.5\r\nImageWidth=512\r\n"
             "[Defaults]\r\nURL=\r\nEPSGCode=-1\r\nFileType=jpeg\r\n"
             "[全部]\r\nURL=https://ini/{z}/{x}/{y}.jpg\r\nSavePath=/cache/全部/\r\nFileType=jpg\r\n"
             "ViewCenterX=135.5\r\nViewCenterY=34.75\r\nImageWidth=400\r\nImageHeight=300\r\nEPSGCode=4612\r\n");
    platform::testing::ScriptedMessageBoxes boxes;
    struct Expect {
        const char* name;
        const char* url;
        const char* savePath;
        const char* fileType;
        BYTE hasCentre;
        double centreX;
        double centreY;
        int width;
        int height;
        int epsg;
    };
    static const Expect cases[] = {
        {"OnlySavePath", "https://built.in/{z}/{x}/{y}.png", "D:\\tiles\\osm", "png", 0, 139.7413544, 35.658099, 256,
         256, 3857},
        {"HalfCentre", "https://built.in/{z}/{x}/{y}.png", "/cache/builtin/", "png", 0, 139.7413544, 35.658099, 256,
         256, 3857},
        // An empty URL, an EPSG code of -1 and a type too long keep the built-in values.
        {"Defaults", "https://built.in/{z}/{x}/{y}.png", "/cache/builtin/", "png", 0, 139.7413544, 35.658099, 256,
         256, 3857},
        {"全部", "https://ini/{z}/{x}/{y}.jpg", "/cache/全部/", "jpg", 1, 135.5, 34.75, 400, 300, 4612},
        {"NoSuchSection", "https://built.in/{z}/{x}/{y}.png", "/cache/builtin/", "png", 0, 139.7413544, 35.658099,
         256, 256, 3857},
    };
    for (const Expect& c : cases) {
        // A new layer for each case, so that values from one section cannot carry over into the
        // next.
        TileLayer layer(c.name);
        EXPECT_EQ(layer.UrlTemplate, c.url) << c.name;
        EXPECT_EQ(layer.SavePath, c.savePath) << c.name;
        EXPECT_EQ(layer.FileType, c.fileType) << c.name;
        EXPECT_EQ(layer.HasDefaultCentre, c.hasCentre) << c.name;
        EXPECT_EQ(layer.CentreX, c.centreX) << c.name;
        EXPECT_EQ(layer.CentreY, c.centreY) << c.name;
        EXPECT_EQ(layer.ImageWidth, c.width) << c.name;
        EXPECT_EQ(layer.ImageHeight, c.height) << c.name;
        EXPECT_EQ(layer.EPSG, c.epsg) << c.name;
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ImageObjTest, LayerElementRoundTripsAndIsWrittenInItsFormats)
{
    WriteIni("");
    TileLayer layer("Open Street Map");
    layer.LayerAlias = "OSM <背景>";
    layer.View = 0;
    layer.Level = 6;
    layer.LevelCount = 18;
    layer.MeshCode = "3638_1612";
    // This is 1/256, which ten decimals hold exactly as 0.0039062500. The 1/3 below does not fit
    // and is cut to 0.3333333333.
    layer.PixelsPerUnitX = 0.00390625;
    layer.PixelsPerUnitY = 1.0 / 3.0;
    const std::string first = WriteOne(layer);
    // Listed in the order in which the elements must appear. Spellings such as "MeshuCode" and
    // "PixesPerUnitX" are the names written and read, so changing one breaks reading of files
    // already saved.
    static const char* const expected[] = {
        "<Name>Open Street Map</Name>", "<LayerAlias>OSM &lt;背景&gt;</LayerAlias>", "<View>0</View>",
        "<Index>35</Index>", "<MinScale>1.00</MinScale>", "<MaxScale>10000000</MaxScale>", "<Range>6</Range>",
        "<RangeNum>18</RangeNum>", "<SavePath>/cache/builtin/</SavePath>", "<FileType>png</FileType>",
        "<MeshuCode>3638_1612</MeshuCode>", "<ImageWidth>256</ImageWidth>", "<ImageHeight>256</ImageHeight>",
        "<PixesPerUnitX>0.0039062500</PixesPerUnitX>", "<PixesPerUnitY>0.3333333333</PixesPerUnitY>",
        "<DrawTranslateColor>0</DrawTranslateColor>", "<TranslateColor>0xffffff</TranslateColor>",
    };
    std::size_t at = 0;
    for (const char* key : expected) {
        // Searching on from the previous match enforces the order: an element written too early is
        // not found again and fails here.
        const std::size_t found = first.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order in\n" << first;
        at = found;
    }

    CXml xml;
    ASSERT_TRUE(xml.LoadText(first));
    TileLayer back("Open Street Map");
    back.ReadXml(xml.SelectSingleNode("//Layer"));
    // Precision is lost in the first write only. The value read back is 0.3333333333, which prints
    // as the same text, so a second save equals the first.
    EXPECT_EQ(WriteOne(back), first);
    EXPECT_EQ(back.PixelsPerUnitY, 0.3333333333);
}

TEST_F(ImageObjTest, EveryKeyIsRequiredAndThoseBeforeAMissingOneStay)
{
    WriteIni("");
    TileLayer source("Open Street Map");
    source.LayerAlias = "new alias";
    source.Level = 4;
    source.ImageWidth = 512;
    const std::string text = WriteOne(source);
    // Name, Index, DrawTranslateColor and TranslateColor are also written but are not in this
    // list, so the test says nothing about leaving them out.
    static const char* const keys[] = {"LayerAlias", "View", "MinScale", "MaxScale", "Range", "RangeNum", "SavePath",
                                       "FileType", "MeshuCode", "ImageWidth", "ImageHeight", "PixesPerUnitX",
                                       "PixesPerUnitY"};
    CXml xml;
    ASSERT_TRUE(xml.LoadText(text));
    const CXmlNode element = xml.SelectSingleNode("//Layer");
    for (const char* key : keys) {
        // Rebuilds the element without the one child named by key, keeping the others in their
        // written order.
        CXml trimmed;
        CXmlNode root = trimmed.CreateRoot("Layer");
        for (const CXmlNode& child : element.Children()) {
            if (child.Name() != key)
                root.AppendTextElement(child.Name().c_str(), child.Text());
        }
        TileLayer target("Open Street Map");
        try {
            target.ReadXml(root);
            // Records the failure without leaving the loop, so the remaining keys are still tried.
            ADD_FAILURE() << "no error without " << key;
        } catch (const XmlElementMissing& e) {
            EXPECT_EQ(e.ElementName(), key);
        }
        // MeshuCode lies in the middle of the reading order, so it shows a partly filled target:
        // the alias and Level (stored as Range) have arrived, while ImageWidth still has the
        // constructor's 256 instead of 512. A caller that catches the exception must expect such a
        // mix.
        if (std::string(key) == "MeshuCode") {
            EXPECT_EQ(target.LayerAlias, "new alias");
            EXPECT_EQ(target.Level, 4);
            EXPECT_EQ(target.ImageWidth, 256); // after the missing key: not read
        }
    }

    TileLayer layer("Open Street Map");
    CXml out;
    // A null document and an empty parent node are both reported with the exception used for
    // missing elements.
    EXPECT_THROW(layer.WriteXml(nullptr, out.CreateRoot("Layers")), XmlElementMissing);
    EXPECT_THROW(layer.WriteXml(&out, CXmlNode()), XmlElementMissing);
}

TEST_F(ImageObjTest, OverLongTypeAndMeshKeyAreNotTaken)
{
    WriteIni("");
    TileLayer layer("Open Street Map");
    layer.FileType = "jpeg";
    layer.MeshCode = std::string(261, '1');
    const std::string text = WriteOne(layer);
    CXml xml;
    ASSERT_TRUE(xml.LoadText(text));
    TileLayer back("Open Street Map");
    // A value different from the one in the file, so that keeping it shows the long key was
    // skipped. Unlike a missing element, an over-long one raises no error.
    back.MeshCode = "0_0";
    back.ReadXml(xml.GetRoot().Child("Layer"));
    EXPECT_EQ(back.FileType, "png");
    EXPECT_EQ(back.MeshCode, "0_0");
}

TEST_F(ImageObjTest, LevelBandsOfTheBackgroundLayers)
{
    WriteIni("");
    // With scales 8000, 4000, 2000 and level 1 current, 3000 lies between the second and third
    // entries and gives level 2, and 1000 lies below the last and gives 3. The result is the new
    // level, or 0 when nothing changes: 5000 falls in the band of level 1 already, and 4000 equals
    // an entry and so lies inside no band.
    static const struct {
        const char* name;
        double scale;
        int result;
        int level;
    } cases[] = {
        {"inside_second_band", 3000, 2, 2},
        {"above_first_entry_level_1_is_current", 9000, 0, 1},
        {"below_last_entry", 1000, 3, 3},
        {"inside_first_band", 5000, 0, 1},
        {"equal_to_an_entry_keeps_the_level", 4000, 0, 1},
    };
    for (const auto& c : cases) {
        TileLayer layer("Open Street Map");
        layer.LevelScales = {8000, 4000, 2000};
        layer.LevelCount = 3;
        layer.Level = 1;
        EXPECT_EQ(layer.FitLevelToScale(c.scale), c.result) << c.name;
        EXPECT_EQ(layer.Level, c.level) << c.name;
        // SetLevel runs once when the level changes and not at all when the result is 0.
        EXPECT_EQ(layer.setLevelCalls, c.result ? 1 : 0) << c.name;
    }

    // The base class answers with neutral values: 3000 would be level 2 by bands, but here the
    // level stays 0, and the mesh queries fail or return fixed results.
    CImageObj base;
    base.LevelScales = {8000, 4000, 2000};
    EXPECT_EQ(base.FitLevelToScale(3000), 0);
    EXPECT_EQ(base.Level, 0);
    EXPECT_EQ(base.GetLevel(), -1);
    EXPECT_EQ(base.GetLevelCount(), -1);
    EXPECT_EQ(base.GetMaxScale(), -1);
    EXPECT_EQ(base.GetMinScale(), -1);
    EXPECT_FALSE(base.SelectMesh("1_1"));
    double l = 7, t = 7, r = 7, b = 7;
    EXPECT_FALSE(base.GetMeshBounds("1_1", &l, &t, &r, &b));
    EXPECT_EQ(base.GetMeshKeyAt(1, 1), "");
    EXPECT_EQ(base.GetMeshKey(1, 1), "1");
    EXPECT_EQ(base.GetMeshGroupKey(1, 1), "1");
    std::vector<std::string> files;
    int columns = 7, rows = 7;
    EXPECT_EQ(base.ListMeshFiles(0, 1, 1, 0, files, &columns, &rows), 0);
    EXPECT_TRUE(files.empty());
}

TEST_F(ImageObjTest, AttachingGivesTheViewTheLayersCoordinateSystem)
{
    WriteIni("");
    TileLayer layer("Open Street Map");
    layer.ProjModel = 1;
    layer.ProjName = "WGS 84 / Pseudo-Mercator";
    layer.DatumName = "WGS 84";
    layer.Factor = 298.257223563;
    layer.ProjZone = -1;
    layer.Proj4 = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
                  "+nadgrids=@null +no_defs";
    layer.UpPlus = 1;
    layer.GCJ = 1;
    layer.PixelsPerUnitX = 0.5;
    layer.PixelsPerUnitY = 0.25;
    layer.WrapAround = 1;
    layer.WorldMinX = -20037508.34;
    layer.WorldMaxX = 20037508.34;

    TestCanvas view;
    // Marker values that a rescale during attaching would overwrite; they are checked at the end.
    view.WorldLeft = 1;
    view.WorldRight = 2;
    layer.AttachView(&view);
    EXPECT_EQ(layer.AttachedView, &view);
    EXPECT_EQ(view.EPSG, 3857);
    EXPECT_EQ(view.Proj4, layer.Proj4);
    EXPECT_EQ(view.ProjModel, 1);
    EXPECT_EQ(view.ProjName, "WGS 84 / Pseudo-Mercator");
    EXPECT_EQ(view.DatumName, "WGS 84");
    EXPECT_EQ(view.Radius, 6378137.0);
    EXPECT_EQ(view.Factor, 298.257223563);
    EXPECT_EQ(view.ProjZone, -1);
    EXPECT_EQ(view.UpPlus, 1);
    EXPECT_EQ(view.GCJ, 1);
    EXPECT_EQ(view.PixelsPerUnitX, 0.5);
    EXPECT_EQ(view.PixelsPerUnitY, 0.25);
    EXPECT_EQ(view.WrapAround, 1);
    // The world limits of the layer arrive under other names: WorldMinX and WorldMaxX become
    // WrapMinX and WrapMaxX of the view.
    EXPECT_EQ(view.WrapMinX, -20037508.34);
    EXPECT_EQ(view.WrapMaxX, 20037508.34);
    EXPECT_EQ(layer.StatusBar, nullptr);
    // Neither redrawn nor rescaled.
    EXPECT_EQ(view.WorldLeft, 1);
    EXPECT_EQ(view.WorldRight, 2);
}

} // namespace
