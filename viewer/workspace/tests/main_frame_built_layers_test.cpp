// The work file with the layer classes the program is built with: raster
// and Shape layers on data made by outside tools.
#include "viewer/workspace/main_frame.h"

#include "viewer/workspace/tests/shape_fixtures.h"
#include "viewer/workspace/tests/work_file_fixtures.h"

#include "viewer/raster/raster_layers.h"
#include "viewer/raster/tif_image.h"
#include "viewer/shape/shape_layers.h"

#include "platform/testing/test_hooks.h"

namespace workfiletest {
namespace {

// Adds the raster and Shape classes to the factory of the base fixture, so that layers of both
// kinds can be created and read back from a work file.
class BuiltLayersTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterRasterLayers(m_factory);
        RegisterShapeLayers(m_factory);
    }

    // A 4 x 4 grey GeoTIFF over one degree in JGD2011.
    std::string MakeGeoTiff(const QString& name)
    {
        const QString pgm = Path("grey.pgm");
        // A binary PGM: the header gives 4 by 4 pixels and a maximum of 255, then come 4 x 4 = 16
        // bytes, one for each pixel.
        EXPECT_TRUE(WriteBytes(pgm, QByteArray("P5\n4 4\n255\n") + QByteArray(16, '\x80')));
        const QString tif = Path(name);
        QProcess gdal;
        // -a_ullr takes the upper left corner and then the lower right one, each as x and y: 139,
        // 36 and 140, 35.
        gdal.start("gdal_translate", {"-q", "-a_srs", "EPSG:6668", "-a_ullr", "139", "36", "140", "35", pgm, tif});
        EXPECT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0)
            << "gdal_translate (gdal-bin) is needed: " << gdal.readAllStandardError().toStdString();
        return tif.toStdString();
    }
};

TEST_F(BuiltLayersTest, RasterAndShapeLayersReadBackAsTheyWereSaved)
{
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(Legend().SetDefinedLayer(0, 0, 0));
    auto* tif = dynamic_cast<CTIFImage*>(Legend().CreateLayerFromFile(MakeGeoTiff("photo.tif")));
    ASSERT_NE(tif, nullptr);
    // These values are set by hand so that the checks at the end can tell that the colour settings
    // came back from the file.
    tif->TranslateColor = 0x00ff00;
    tif->DrawTranslateColor = 1;
    tif->View = 0;
    QDir().mkpath(Path("tiles"));
    // This layer comes straight from the factory and gets its folder and name by hand, without an
    // image file being opened.
    std::unique_ptr<CBaseObj> tiled = m_factory.CreateFileLayer(221, 2);
    ASSERT_NE(tiled, nullptr);
    tiled->SavePath = Path("tiles").toStdString();
    tiled->LayerAlias = "メッシュ画像";
    Legend().InsertLayerAtTop(std::move(tiled));
    const std::string shp = workspacetest::MakeShape(m_dir, "offices", R"({"type":"Point","coordinates":[139.69,35.69]})");
    ASSERT_NE(Legend().CreateLayerFromFile(shp), nullptr);
    const std::vector<std::string> layers = Aliases();
    View().RebuildViewBuffer(); // as every resize of the window does

    const QString first = Path("first.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(first));
    // The list is emptied so that the names compared next can only come from the file.
    Legend().ClearLayers();
    ASSERT_TRUE(m_frame->ReadWorkFile(first));
    EXPECT_EQ(Aliases(), layers);
    const QString second = Path("second.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(second));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();

    // Writing what was just read must give the same content as the first file. The empty check
    // comes first, since two empty results would compare as equal.
    const QString expected = CanonicalWithoutUpdate(first);
    ASSERT_FALSE(expected.isEmpty()) << "xmllint is needed (libxml2-utils)";
    EXPECT_EQ(CanonicalWithoutUpdate(second).toStdString(), expected.toStdString());
    // The photo was added first and is expected third, counting from 0, with the two later layers
    // before it.
    const auto* read = dynamic_cast<CTIFImage*>(CLegendView::LayerOf(Legend().topLevelItem(2)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->TranslateColor, 0x00ff00u) << "the program's own files carry the transparent colour";
    EXPECT_EQ(read->DrawTranslateColor, 1);
}

} // namespace
} // namespace workfiletest
