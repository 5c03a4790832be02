// The "Layer" elements of the TIFF layers: what they write, judged by
// xmllint's canonical form, and what they read back.
#include "viewer/raster/tif_image.h"
#include "viewer/raster/tif_image_d5.h"
#include "viewer/raster/tif_image_m10.h"
#include "viewer/raster/tif_image_m2.h"
#include "viewer/raster/work_file_version.h"

#include "viewer/raster/tests/raster_test_tools.h"

#include <QTemporaryDir>
#include <pugixml.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using rastertest::NewWorkFile;
using rastertest::ToolOutput;

namespace {

// Fills a layer, writes its Layer element into a fresh work file, and compares the document with
// expected text or reads it into a second object and compares the fields. Written builds the
// document, and ExpectRoundTrip chains it with Canonical for the full write, read, write cycle.
// Comparing in canonical form ignores how empty elements are spelt but still fixes the order of
// elements, so a reordered writer fails. The table tests skip the canonical form and look at
// single elements or fields.
class LayerXmlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // The canonical form of a document, by xmllint.
    std::string Canonical(const CXml& document)
    {
        // The counter goes up on each call, giving doc1.xml, doc2.xml and so on, so a document
        // saved earlier in the same test is not overwritten.
        const QString path = dir_.filePath(QString("doc%1.xml").arg(++saved_));
        EXPECT_TRUE(document.Save(path.toStdString()));
        return ToolOutput("xmllint", {"--c14n", path}).toStdString();
    }
    std::string Canonical(const std::string& text)
    {
        CXml document;
        EXPECT_TRUE(document.LoadText(text));
        return Canonical(document);
    }

    // The layer's element alone in a work file of the given version.
    static std::string Written(CBaseObj& layer, CXml& document, const char* version = "2.4.4.3016")
    {
        // NewWorkFile returns the Layers section, so the layer's element lands below a root that
        // already holds the Version. Many callers ignore the returned text and query the document
        // they passed in.
        layer.WriteXml(&document, NewWorkFile(document, version));
        return document.ToText();
    }

    // Writes `layer`, reads its element into `fresh`, writes that again:
    // the two documents must be the same in canonical form.
    void ExpectRoundTrip(CBaseObj& layer, CBaseObj& fresh, const std::string& expectedLayer)
    {
        // This uses Written's default version, so the version spelt out in the expected text must
        // change together with that default.
        CXml first;
        Written(layer, first);
        EXPECT_EQ(Canonical(first), Canonical(std::string("<ChartwiseWorkFile><Version>2.4.4.3016</Version><Layers>")
                                              + expectedLayer + "</Layers></ChartwiseWorkFile>"));
        // Only the element is handed over, and it belongs to `first`, so that document has to
        // outlive the read.
        fresh.ReadXml(first.SelectSingleNode("//Layer"));
        CXml second;
        Written(fresh, second);
        EXPECT_EQ(Canonical(first), Canonical(second));
    }

    QTemporaryDir dir_;
    int saved_ = 0;
};

TEST_F(LayerXmlTest, TiffLayerElementRoundTrips)
{
    CTIFImage layer;
    layer.FileName = "maps/ortho.tif";
    layer.LayerAlias = "オルソ画像";
    layer.View = 0;
    layer.MinScale = 0.01;
    layer.MaxScale = 250000;
    // The two values lie on either side of a half: 2.4 is expected in the file as 2 and 2.6 as 3,
    // which pins rounding to the nearest whole number.
    layer.PixelsPerUnitX = 2.4;
    layer.PixelsPerUnitY = 2.6;
    layer.DrawTranslateColor = 1;
    layer.TranslateColor = 0;

    CTIFImage fresh;
    fresh.FileName = layer.FileName;     // the reader opens the file itself
    fresh.PixelsPerUnitX = 2.4;           // Open recomputes these
    fresh.PixelsPerUnitY = 2.6;
    ExpectRoundTrip(layer, fresh,
                    "<Layer><Name>Tiff Image</Name><View>0</View><Index>211</Index>"
                    "<FileName>maps/ortho.tif</FileName><LayerAlias>オルソ画像</LayerAlias>"
                    "<MinScale>0.01</MinScale><MaxScale>250000</MaxScale><FileType>tif</FileType>"
                    "<PixesPerUnitX>2</PixesPerUnitX><PixesPerUnitY>3</PixesPerUnitY>"
                    "<DrawTranslateColor>1</DrawTranslateColor><TranslateColor>0</TranslateColor></Layer>");
    EXPECT_EQ(fresh.MinScale, 0.01);
    EXPECT_EQ(fresh.TranslateColor, 0u);
    EXPECT_EQ(fresh.DrawTranslateColor, 1);
}

TEST_F(LayerXmlTest, ScalesKeepTheirFormWhenItReadsBackElseTheirDigits)
{
    // The layer's usual format is kept only if its text gives the same number again. For 0.4,
    // "%.0f" would give 0, so "0.4" is expected, while "%.2f" gives 0.40, which reads back. For
    // 0.001, "%.2f" would give 0.00, so both layers fall back to the plain digits.
    static const struct {
        const char* name;
        double value;
        const char* tiff;  // "%.0f" form
        const char* tiled; // "%.2f" form
    } cases[] = {
        {"default", 1.0, "1", "1.00"},
        {"below_one_half", 0.4, "0.4", "0.40"},
        {"new_map_without_system", 0.01, "0.01", "0.01"},
        {"fine_fraction", 0.001, "0.001", "0.001"},
        {"large", 10000000.0, "10000000", "10000000.00"},
        {"fraction_of_a_large_one", 2500.5, "2500.5", "2500.50"},
    };
    for (const auto& row : cases) {
        CTIFImage tiff;
        tiff.MinScale = row.value;
        CXml a;
        Written(tiff, a);
        EXPECT_EQ(a.SelectSingleNode("//MinScale").Text(), row.tiff) << row.name;
        CTIFImage back;
        back.ReadXml(a.SelectSingleNode("//Layer"));
        // An exact comparison of doubles is intended here: the text has to restore the very same
        // value, not a close one.
        EXPECT_EQ(back.MinScale, row.value) << row.name;

        CTIFImageM2 tiled(2);
        tiled.MinScale = row.value;
        CXml b;
        Written(tiled, b);
        EXPECT_EQ(b.SelectSingleNode("//MinScale").Text(), row.tiled) << row.name;
    }
}

TEST_F(LayerXmlTest, TransparentColourIsReadOnlyFromWorkFilesAbove1020)
{
    static const struct {
        const char* name;
        const char* version;
        COLORREF colour;
        BYTE on;
    } cases[] = {
        {"version_1020_keeps_defaults", "1.0.20.0", 0xFFFFFF, 0},
        {"version_1021_reads", "1.0.21.0", 0x123456, 1},
        {"current_version_reads", "2.4.4.3016", 0x123456, 1},
    };
    for (const auto& row : cases) {
        CTIFImage layer;
        layer.TranslateColor = 0x123456;
        layer.DrawTranslateColor = 1;
        CXml document;
        Written(layer, document, row.version);
        CTIFImage back;
        back.ReadXml(document.SelectSingleNode("//Layer"));
        EXPECT_EQ(back.TranslateColor, row.colour) << row.name;
        EXPECT_EQ(back.DrawTranslateColor, row.on) << row.name;

        CTIFImageM2 tiled(3);
        tiled.TranslateColor = 0x123456;
        tiled.DrawTranslateColor = 1;
        CXml tiledDocument;
        Written(tiled, tiledDocument, row.version);
        CTIFImageM2 tiledBack(3);
        tiledBack.ReadXml(tiledDocument.SelectSingleNode("//Layer"));
        EXPECT_EQ(tiledBack.TranslateColor, row.colour) << "tiled, " << row.name;
    }
}

TEST(WorkFileVersion, NumbersOfVersionTexts)
{
    static const struct {
        const char* text;
        int number;
    } cases[] = {
        {"2.4.4.3016", 2440}, {"2.4.12.5", 2412}, {"1.0.21.0", 1021},
        {"2.4.29.0", 2428},   {"2.10.0.0", 2100}, {"", 0},
        {"x", 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(WorkFileVersionNumber(row.text), row.number) << '"' << row.text << '"';
}

TEST_F(LayerXmlTest, TiledLayerElementsRoundTrip)
{
    const auto fill = [](TiledTifImage& layer) {
        layer.FileName = "";
        layer.FileShortName = "533946";
        layer.LayerAlias = "tiles";
        layer.SavePath = "data/tiles";
        layer.MinScale = 5;
        layer.TranslateColor = 0xFFFFFF;
    };
    // Holds the elements that the three tiled kinds share. Fields that `fill` leaves alone, such
    // as View and MaxScale, appear with their defaults.
    const char* tail = "<View>1</View><Index>%INDEX%</Index><Meshu>%MESHU%</Meshu><MinScale>5.00</MinScale>"
                       "<MaxScale>10000000</MaxScale><FileType>tif</FileType><PixesPerUnitX>0</PixesPerUnitX>"
                       "<PixesPerUnitY>0</PixesPerUnitY><DrawTranslateColor>0</DrawTranslateColor>"
                       "<TranslateColor>0xffffff</TranslateColor></Layer>";
    // The position of SavePath relative to LayerAlias is the one difference in order between the
    // kinds, so it is a parameter.
    const auto expected = [tail](const char* name, bool savePathFirst, int index, int meshLevel) {
        std::string text = std::string("<Layer><Name>") + name + "</Name><FileName></FileName>"
            + "<FileShortName>533946</FileShortName>"
            + (savePathFirst ? "<SavePath>data/tiles</SavePath><LayerAlias>tiles</LayerAlias>"
                             : "<LayerAlias>tiles</LayerAlias><SavePath>data/tiles</SavePath>")
            + tail;
        // Both placeholders are seven characters long, hence the 7. Renaming one means changing
        // its length here too.
        text.replace(text.find("%INDEX%"), 7, std::to_string(index));
        text.replace(text.find("%MESHU%"), 7, std::to_string(meshLevel));
        return text;
    };

    CTIFImageM2 mesh(25);
    fill(mesh);
    // Starts at another level than the written 25, so the check on MeshLevel below proves that the
    // value came from the element.
    CTIFImageM2 meshBack(1);
    ExpectRoundTrip(mesh, meshBack, expected("TIF Image M2", false, 221, 25));
    EXPECT_EQ(meshBack.MeshLevel, 25) << "a five-times mesh layer stays one";
    EXPECT_EQ(meshBack.SavePath, "data/tiles");

    CTIFImageD5 five(1);
    fill(five);
    CTIFImageD5 fiveBack(1);
    ExpectRoundTrip(five, fiveBack, expected("TIF Image D5", true, 241, 1));

    CTIFImageM10 grid(2);
    fill(grid);
    CTIFImageM10 gridBack(2);
    ExpectRoundTrip(grid, gridBack, expected("TIF Image M10", true, 231, 2));
}

TEST_F(LayerXmlTest, AMissingElementEndsTheReading)
{
    // The rows take out elements from different places, including TranslateColor, the last one
    // written, so a reader that stops early without complaint is noticed.
    static const struct {
        const char* name;
        const char* removed;
        std::function<std::unique_ptr<CBaseObj>()> make;
    } cases[] = {
        {"tiff_without_layer_alias", "LayerAlias", [] { return std::make_unique<CTIFImage>(); }},
        {"tiff_without_translate_color", "TranslateColor", [] { return std::make_unique<CTIFImage>(); }},
        {"mesh_without_meshu", "Meshu", [] { return std::make_unique<CTIFImageM2>(2); }},
        {"grid_without_save_path", "SavePath", [] { return std::make_unique<CTIFImageM10>(1); }},
    };
    for (const auto& row : cases) {
        std::unique_ptr<CBaseObj> layer = row.make();
        CXml document;
        Written(*layer, document);
        CXmlNode element = document.SelectSingleNode("//Layer");
        // remove_child returns false if there is no such child, so a row naming an element the
        // writer does not produce stops here instead of testing an intact layer.
        ASSERT_TRUE(pugi::xml_node(element.Handle()).remove_child(row.removed)) << row.name;
        std::unique_ptr<CBaseObj> reader = row.make();
        EXPECT_THROW(reader->ReadXml(element), XmlElementMissing) << row.name;
    }
}

} // namespace
