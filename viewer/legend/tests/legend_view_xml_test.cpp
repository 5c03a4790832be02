/*
 * Checks how the legend reads the layer elements of a work file and writes them back, using small
 * XML texts built by the helpers below. Read loads such a text into document_, empties the legend
 * and hands the elements over; the tests then look at the legend's rows, the message boxes, the
 * status bar and the fixtures' log of opened files. Later elements end up higher in the legend, so
 * the expected aliases run opposite to the file order. The log and the work file folder are shared
 * by the tests, so the fixture resets both for each one.
 */
#include "viewer/legend/legend_view.h"

#include "platform/testing/test_hooks.h"
#include "viewer/frame/tests/work_file_fixtures.h"
#include "viewer/layer/work_file_context.h"
#include "viewer/legend/tests/legend_fixtures.h"

#include <QProgressBar>

namespace {

using legendtest::Names;
using workfiletest::g_log;

// A "Layer" element as the raster layers write it, with more keys after it.
std::string ImageLayer(const std::string& name, const std::string& alias, int index, const std::string& more = {},
                       const std::string& savePath = {})
{
    return "<Layer><Name>" + name + "</Name><LayerAlias>" + alias + "</LayerAlias><View>1</View><Index>"
        + std::to_string(index)
        + "</Index><MinScale>1.00</MinScale><MaxScale>10000000</MaxScale><Range>2</Range><RangeNum>5</RangeNum>"
          "<SavePath>"
        + savePath + "</SavePath><FileType>png</FileType><MeshuCode/><ImageWidth>256</ImageWidth><ImageHeight>256</ImageHeight>"
          "<PixesPerUnitX>100</PixesPerUnitX><PixesPerUnitY>100</PixesPerUnitY>"
        + more + "</Layer>";
}

// The file name travels in `more`, because ImageLayer writes no <FileName> itself; a case that
// needs the key to be absent calls ImageLayer directly.
std::string FileLayer(const std::string& alias, int index, const std::string& file, const std::string& more = {})
{
    return ImageLayer("Tiff Image", alias, index, "<FileName>" + file + "</FileName>" + more);
}

// A tiled layer: known by its root folder, no tile drawn yet.
std::string TiledLayer(const std::string& alias, const std::string& root, const std::string& meshLevel)
{
    // The empty <FileName> has to be there, since a missing key ends the reading; the root folder
    // goes into <SavePath>.
    return ImageLayer("TIF Image M2", alias, 221, "<FileName></FileName><Meshu>" + meshLevel + "</Meshu>", root);
}

class LayersSectionTest : public legendtest::LegendTest {
protected:
    void SetUp() override
    {
        LegendTest::SetUp();
        // The base SetUp has to run first: this and the lines below use the factory and the folder
        // it prepares.
        workfiletest::RegisterWorkFileLayers(factory_);
        g_log = {};
        // Ends with a slash, so that expected paths are plain concatenations such as folder_ +
        // "images/photo.tif".
        folder_ = dir_.path().toStdString() + "/";
        WorkFileContext::SetFolder(folder_);
        // Both files get the same three bytes, so it is not their content that lets photo.tif open
        // and broken.tif fail in the tests below.
        for (const char* file : {"images/photo.tif", "broken.tif"})
            ASSERT_TRUE(workfiletest::WriteBytes(dir_.filePath(file), "II*"));
        // The tiled layer's root must exist, or it would be reported as missing like "no\mesh".
        QDir().mkpath(dir_.filePath("mesh"));
    }
    void TearDown() override
    {
        // The folder is set through a static call and would otherwise outlast this test's
        // directory.
        WorkFileContext::SetFolder({});
        LegendTest::TearDown();
    }

    void Read(const std::string& layers)
    {
        ASSERT_TRUE(document_.LoadText("<ChartwiseWorkFile><Layers>" + layers + "</Layers></ChartwiseWorkFile>"));
        // Lets one test read several texts in turn without rows left from the one before.
        legend_->ClearLayers();
        legend_->ReadLayersXml(document_.SelectNodes("//Layer"));
    }

    std::string folder_;
    CXml document_;
};

TEST_F(LayersSectionTest, EachLayerIsReadOrReportedAndKept)
{
    // A layer that opens, placed after most of the faulty ones: its alias on top shows that
    // reading went on past them.
    const std::string photo = FileLayer("写真", 211, "images\\photo.tif");
    static const QString unknownName = QString::asprintf(
        "%s %s %s \r\n %s \r\n %s \r\n %s", "マップファイルXMLの定義レイヤー名", "Googleマップ", "が変更されます。",
        "「メッシュ索引図」->「日本索引図」", "「ETOPO1索引図」->「世界索引図」", "名前定義を変更ください。");
    // Messages quote the path as the file stores it, backslashes included. A wrong index or a
    // missing file gives one message per layer, while files that exist but do not open share a
    // single message with a line for each layer, even when two name the same file.
    const struct {
        const char* name;
        std::string layers;
        Names aliases; // top first
        QStringList messages;
    } cases[] = {
        {"legacy_defined_name", ImageLayer("ETOPO1索引図", "世界", 5) + photo, {"写真", "世界"}, {}},
        {"unknown_defined_name", ImageLayer("Googleマップ", "G", 18) + photo, {"写真", "G"}, {unknownName}},
        {"unknown_class_codes",
         FileLayer("a", 232, "images/photo.tif") + FileLayer("b", 105, "images/photo.tif") + photo,
         {"写真", "b", "a"},
         {"「images/photo.tif」が読めません。<Index>番号が間違います。",
          "「images/photo.tif」が読めません。<Index>番号が間違います。"}},
        {"serial_gps_names_no_file", ImageLayer("Serial GPS Rout", "GPS", 156, "<FileName></FileName>"), {"GPS"}, {}},
        {"missing_data_file", FileLayer("無い", 211, "images\\none.tif") + photo, {"写真", "無い"},
         {"「images\\none.tif」がありません。XMLのファイル保存先を確認ください。"}},
        {"windows_path_not_here", FileLayer("C", 211, "C:\\地図\\photo.tif") + photo, {"写真", "C"},
         {"「C:\\地図\\photo.tif」がありません。XMLのファイル保存先を確認ください。"}},
        {"mesh_layer_is_not_opened", TiledLayer("メッシュ", "mesh", "25"), {"メッシュ"}, {}},
        {"missing_root_folder_of_a_tiled_layer", TiledLayer("メッシュ", "no\\mesh", "25") + photo, {"写真", "メッシュ"},
         {"「no\\mesh」がありません。XMLのファイル保存先を確認ください。"}},
        {"layers_that_do_not_open_are_named_in_one_message",
         FileLayer("壊れ", 211, "broken.tif") + photo + FileLayer("壊れ2", 211, "broken.tif"), {"壊れ2", "写真", "壊れ"},
         {"次のレイヤーのファイルが開けませんでした。レイヤーは保存時にそのまま残ります。\nbroken.tif\nbroken.tif"}},
    };
    for (const auto& c : cases) {
        g_log = {};
        // Has to exist before Read, which raises the messages, and is new for each case so that
        // texts do not add up.
        platform::testing::ScriptedMessageBoxes boxes;
        Read(c.layers);
        EXPECT_EQ(Aliases(), c.aliases) << c.name;
        EXPECT_EQ(boxes.Texts(), c.messages) << c.name;
    }
}

// Whatever did not open is written back as it was read, in its place, so
// that a save loses none of the user's paths and styles.
TEST_F(LayersSectionTest, LayersThatDidNotOpenAreSavedAsTheyWereRead)
{
    // <Future> stands for a key no layer knows, with an attribute and a nested element; it must
    // survive the save too.
    const std::string broken = FileLayer("壊れ", 211, "broken.tif", "<Future a=\"1\"><Part>kept</Part></Future>");
    const std::string missing = FileLayer("無い", 211, "images\\none.tif");
    const std::string unknown = FileLayer("a", 232, "images/photo.tif");
    const std::string layers = broken + FileLayer("写真", 211, "images\\photo.tif") + missing + unknown
        + ImageLayer("Googleマップ", "G", 18);
    {
        platform::testing::ScriptedMessageBoxes boxes;
        Read(layers);
    }
    // Stops the test when the order differs, because the next step picks its row by number: 2 is
    // "無い", the third from the top.
    ASSERT_EQ(Aliases(), (Names {"G", "a", "無い", "写真", "壊れ"}));
    // Hiding one is the change a kept layer takes.
    CLegendView::LayerOf(legend_->topLevelItem(2))->View = 0;

    CXml saved;
    CXmlNode root = saved.CreateRoot("ChartwiseWorkFile");
    legend_->WriteLayersXml(&saved, root);
    const std::vector<CXmlNode> in = document_.SelectNodes("//Layer");
    const std::vector<CXmlNode> out = saved.SelectNodes("//Layer");
    // The loop below indexes `out` by the positions of `in`, so the sizes must agree first. The
    // count of 5 includes the four layers that did not open.
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(root.Child("Layers").ChildText("LayerNums"), "5");
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Joins an element's direct children in order, as in "View=1;Index=211;", so a lost,
        // changed or moved key shows up as a different text.
        const auto flat = [](const CXmlNode& node) {
            std::string text;
            for (const CXmlNode& child : node.Children())
                text += child.Name() + "=" + child.Text() + child.Attribute("a") + ";";
            return text;
        };
        const std::string alias = in[i].ChildText("LayerAlias");
        std::string expected = flat(in[i]);
        // Only the hidden layer may differ from its input, and only in this one key.
        if (alias == "無い")
            expected.replace(expected.find("View=1"), 6, "View=0");
        // The opened layer is left out of the text comparison; only the count covers it.
        if (alias != "写真") {
            EXPECT_EQ(flat(out[i]), expected) << alias;
        }
    }
}

TEST_F(LayersSectionTest, LayersAreRestoredFromTheirElements)
{
    Read(ImageLayer("メッシュ索引図", "索引", 0) + FileLayer("写真", 211, "images\\photo.tif")
         + TiledLayer("メッシュ", "mesh", "25")
         + ImageLayer("Serial GPS Rout", "GPS", 156, "<FileName>COM3</FileName>"));
    ASSERT_EQ(Aliases(), (Names {"GPS", "メッシュ", "写真", "索引"}));

    CImageObj* defined = legend_->DefinedLayer();
    ASSERT_NE(defined, nullptr);
    EXPECT_EQ(defined->Name, "日本索引図") << "the name it was once stored under";
    EXPECT_EQ(defined->LayerKind, 99);
    EXPECT_EQ(defined->AttachedView, &host_.view);
    EXPECT_EQ(host_.view.EPSG, 6668) << "the background layer gives the view its system";
    EXPECT_TRUE(host_.slider.isEnabled());
    // Maximum and value are the <RangeNum> 5 and <Range> 2 that ImageLayer writes.
    EXPECT_EQ(host_.slider.maximum(), 5);
    EXPECT_EQ(host_.slider.value(), 2);

    // In file order: the relative path got the folder in front and its backslash turned into a
    // slash, while "COM3" stayed as it was.
    EXPECT_EQ(g_log.opened, (std::vector<std::string> {folder_ + "images/photo.tif", "COM3"}))
        << "the mesh layer opens its files while drawing";
    EXPECT_EQ(g_log.meshLevels, (std::vector<int> {25}));
    const CBaseObj* mesh = CLegendView::LayerOf(legend_->topLevelItem(1));
    EXPECT_EQ(mesh->SavePath, folder_ + "mesh") << "the tiles are found from the map's folder";
}

TEST_F(LayersSectionTest, MissingKeyEndsTheSectionKeepingTheLayersBefore)
{
    const std::string photo = FileLayer("写真", 211, "images/photo.tif");
    // Each element lacks something different. The last has name, index and file name, but none of
    // the other keys ImageLayer writes.
    const struct {
        const char* name;
        std::string broken;
    } cases[] = {
        {"no_index", "<Layer><Name>Tiff Image</Name><FileName>images/photo.tif</FileName></Layer>"},
        {"no_file_name", ImageLayer("Tiff Image", "x", 211)},
        {"no_range_of_a_defined_layer", "<Layer><Name>日本索引図</Name><Index>0</Index></Layer>"},
        {"no_mesh_level", ImageLayer("TIF Image M2", "m", 221, "<FileName></FileName>", "mesh")},
        {"layers_own_key", "<Layer><Name>Tiff Image</Name><Index>211</Index><FileName>images/photo.tif</FileName></Layer>"},
    };
    for (const auto& c : cases) {
        // The broken element sits between two good ones: a single "写真" afterwards means the first
        // was kept and the one behind the break was not read.
        ASSERT_TRUE(document_.LoadText("<ChartwiseWorkFile><Layers>" + photo + c.broken + photo
                                       + "</Layers></ChartwiseWorkFile>"));
        legend_->ClearLayers();
        // Called directly rather than through Read, so that the exception is caught around the
        // reading alone.
        EXPECT_THROW(legend_->ReadLayersXml(document_.SelectNodes("//Layer")), XmlElementMissing) << c.name;
        EXPECT_EQ(Aliases(), (Names {"写真"})) << c.name;
        // The progress text must be gone even when reading ends with an exception.
        EXPECT_EQ(host_.statusBar.GetPaneText(0), "") << c.name;
    }
}

TEST_F(LayersSectionTest, ProgressRunsOverTheLayersAndEndsAtZero)
{
    QProgressBar* progress = host_.statusBar.GetProgressCtrl();
    std::vector<int> shown;
    // valueChanged fires only when the value differs, so setting 0 on a bar already at 0 leaves no
    // entry. Three layers therefore show 50, 100 and the final 0.
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) { shown.push_back(value); });
    const std::string photo = FileLayer("写真", 211, "images/photo.tif");
    Read(photo + photo + photo);
    EXPECT_EQ(shown, (std::vector<int> {50, 100, 0}));
    EXPECT_EQ(host_.statusBar.GetPaneText(0), "");

    shown.clear();
    Read(photo);
    EXPECT_TRUE(shown.empty()) << "a single layer stays at 0";
    EXPECT_EQ(progress->value(), 0);
}

TEST_F(LayersSectionTest, WritingNeedsADocumentAndAParent)
{
    CXml document;
    CXmlNode root = document.CreateRoot("ChartwiseWorkFile");
    // A null document and an empty parent node are each refused with the same exception.
    EXPECT_THROW(legend_->WriteLayersXml(nullptr, root), XmlElementMissing);
    EXPECT_THROW(legend_->WriteLayersXml(&document, CXmlNode()), XmlElementMissing);
    // With no layers read, the section is still written, with a count of 0.
    legend_->WriteLayersXml(&document, root);
    EXPECT_EQ(document.SelectSingleNode("/ChartwiseWorkFile/Layers/LayerNums").Text(), "0");
}

} // namespace
