/*
 * Drives the main frame through its command table, dropped files, buttons and slider, then reads
 * the legend, the map view, the recent files and the map path to see what changed. The dialog that
 * picks a defined layer is replaced by a scripted function, and message boxes are scripted too
 * with their texts collected, so commands run to the end unattended. The tests that pick a layer
 * must install the choice before they execute the command. The new map tests bypass the commands
 * and hand a filled facts record straight to the frame.
 */
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"
#include "viewer/layers/defined_layer_chooser.h"

#include "viewer/crs/new_map_detection.h"

#include "platform/testing/test_hooks.h"

#include <QAction>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace workfiletest {
namespace {

using Names = std::vector<std::string>;

// Compared whole with the box text, so the line break and the punctuation count.
constexpr const char* kNoDefinedLayer =
    "定義済みレイヤーを選択し、定義メッシュ作成できます。\n定義済みレイヤーない場合、作成できません。";

class MapCommandsTest : public FrameTest {
protected:
    // The chooser is set through a free function, not on the fixture, so one left behind could
    // answer in the next test. DefinedLayerIsAddedReplacedOrLeftAsItIs starts from the state with
    // none installed.
    void TearDown() override
    {
        SetDefinedLayerChooser({});
        FrameTest::TearDown();
    }
    // The lambda copies the pointer and not the text, so name must outlive the chooser; the
    // callers pass literals. An index of -1 plays the user who picks nothing.
    void Choose(int index, const char* name)
    {
        SetDefinedLayerChooser([index, name] { return DefinedLayerChoice {index, name}; });
    }
    // Null when there is no defined layer and also when it is not a Background, so callers check
    // the result before they read a field.
    Background* Defined() { return dynamic_cast<Background*>(Legend().DefinedLayer()); }
};

TEST_F(MapCommandsTest, DroppedWorkFilesAreReadInOrderOtherFilesIgnored)
{
    const QString lower = PlaceRoundTripMap("a");
    QString upper = PlaceRoundTripMap("b");
    // The upper-case name shows that MAP.XML is taken as a work file just as the lower-case one
    // is.
    ASSERT_TRUE(QFile::rename(upper, Path("b/MAP.XML")));
    upper = Path("b/MAP.XML");
    ASSERT_TRUE(WriteBytes(Path("roads.shp"), "shape"));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(lower), QUrl::fromLocalFile(Path("roads.shp")), QUrl::fromLocalFile(upper)});
    // Both events hold only a pointer to data, which therefore has to stay alive until the drop
    // has been handled.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    platform::testing::ScriptedMessageBoxes boxes;
    QApplication::sendEvent(m_frame.get(), &drop);

    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
    EXPECT_EQ(m_frame->MapPath(), upper) << "the last one stays";
    // Newest first: the files were read as lower, then upper, so upper holds entry 0 and lower has
    // moved to entry 1.
    EXPECT_EQ(m_frame->RecentFiles().File(0), upper);
    EXPECT_EQ(m_frame->RecentFiles().File(1), lower);
    // Both maps come from the same helper, so layers piling up would give an even count. Five
    // means that the second read replaced the first map's layers.
    EXPECT_EQ(Aliases().size(), 5u);

    // With no work file among the paths, the open map and its layers stay as they are.
    m_frame->OnDropFiles({Path("roads.shp")});
    EXPECT_EQ(m_frame->MapPath(), upper);
    EXPECT_EQ(Aliases().size(), 5u);
}

TEST_F(MapCommandsTest, MeshShapeCommandsNeedADefinedLayer)
{
    platform::CommandTable& commands = m_frame->Commands();
    {
        // Execute returns true even though the command refuses: it was handled, and the refusal is
        // the message. The block ends the scripting before a layer is chosen.
        platform::testing::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(commands.Execute(62006));
        ASSERT_TRUE(commands.Execute(62007));
        EXPECT_EQ(boxes.Texts(), (QStringList {kNoDefinedLayer, kNoDefinedLayer}));
    }
    Choose(0, "日本索引図");
    ASSERT_TRUE(commands.Execute(57601));
    ASSERT_NE(Defined(), nullptr);
    ASSERT_TRUE(commands.Execute(62006));
    ASSERT_TRUE(commands.Execute(62007));
    ASSERT_TRUE(commands.Execute(62007));
    // One run of 62006 and two of 62007 give different counts, so commands wired to each other's
    // writer would show. The refused runs above had no layer to count on.
    EXPECT_EQ(Defined()->meshShapeWrites, 1);
    EXPECT_EQ(Defined()->viewMeshShapeWrites, 2);
}

TEST_F(MapCommandsTest, DefinedLayerIsAddedReplacedOrLeftAsItIs)
{
    platform::CommandTable& commands = m_frame->Commands();
    // Without a chooser the command is not available at all, which differs from a chooser that
    // returns no choice: there Execute succeeds and the legend stays empty.
    EXPECT_FALSE(commands.Execute(57601)) << "no selection dialog installed";
    EXPECT_FALSE(m_frame->DefinedLayerButton()->isEnabled());

    Choose(-1, "");
    ASSERT_TRUE(commands.Execute(57601));
    EXPECT_TRUE(m_frame->DefinedLayerButton()->isEnabled()) << "the button follows its command";
    EXPECT_EQ(Legend().topLevelItemCount(), 0) << "nothing chosen";

    Choose(0, "日本索引図");
    ASSERT_TRUE(commands.Execute(57601));
    Background* first = Defined();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LayerKind, 99);
    EXPECT_EQ(m_frame->DefinedLayerButton()->text(), "日本索引図");
    EXPECT_TRUE(m_frame->LevelSlider()->isEnabled());
    // Cleared so that the next check sees only redraws caused by picking the same layer again.
    View().RedrawAll = 0;

    ASSERT_TRUE(commands.Execute(57601));
    EXPECT_EQ(Defined(), first) << "the same layer again changes nothing";
    EXPECT_EQ(View().RedrawAll, 0);

    // Overwrites the label, so the last check can pass only if the replacement writes the button's
    // text itself.
    m_frame->DefinedLayerButton()->setText("ボタン");
    Choose(36, "世界索引図");
    // The button asks the same chooser as the command. The new layer takes the old one's place, so
    // the legend still has one item, and the view is redrawn once.
    m_frame->OnDefinedLayerButton();
    ASSERT_NE(Defined(), nullptr);
    EXPECT_NE(Defined(), first);
    EXPECT_EQ(Defined()->Name, "世界索引図");
    EXPECT_EQ(Legend().topLevelItemCount(), 1);
    EXPECT_EQ(View().RedrawAll, 1);
    EXPECT_EQ(m_frame->DefinedLayerButton()->text(), "世界索引図") << "as the replacement labelled it";
}

// A catalogue entry whose layer class this build lacks is named, not
// silently ignored, whether or not a background layer is shown.
TEST_F(MapCommandsTest, UnbuiltDefinedLayerIsNamedAndChangesNothing)
{
    platform::CommandTable& commands = m_frame->Commands();
    // The message quotes the name the chooser returned, and the menu and the button must give the
    // same text.
    const QString message = QString::fromUtf8("「25000地形図」の定義レイヤーはこのシステムで表示できません。");
    Choose(10, "25000地形図");
    {
        platform::testing::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(commands.Execute(57601));
        EXPECT_EQ(boxes.Texts(), QStringList {message}) << "from the menu, no background yet";
        EXPECT_EQ(Legend().topLevelItemCount(), 0);
    }
    Choose(0, "日本索引図");
    ASSERT_TRUE(commands.Execute(57601));
    Background* shown = Defined();
    ASSERT_NE(shown, nullptr);
    Choose(10, "25000地形図");
    // Created after the successful pick, so the list holds only what the button press raises.
    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->OnDefinedLayerButton();
    EXPECT_EQ(boxes.Texts(), QStringList {message}) << "from the bar's button, over a background";
    EXPECT_EQ(Defined(), shown);
    EXPECT_EQ(m_frame->DefinedLayerButton()->text(), "日本索引図");
}

// File > 標高取得方法 opens the elevation settings dialog.
TEST_F(MapCommandsTest, ElevationSettingsCommandOpensItsDialog)
{
    platform::CommandTable& commands = m_frame->Commands();
    // A QAction reports the state last set on it, so the command's state is updated before it is
    // read.
    commands.Update(62209);
    EXPECT_TRUE(commands.Action(62209)->isEnabled()) << "no longer greyed";
    QString title;
    // Queued before Execute because a modal dialog runs its own event loop: the timer fires inside
    // that loop, notes the title and closes the dialog. Without the close, Execute would not
    // return.
    QTimer::singleShot(0, [&title] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            title = dialog->windowTitle();
            dialog->close();
        }
    });
    ASSERT_TRUE(commands.Execute(62209));
    EXPECT_EQ(title, QString::fromUtf8("標高の取得設定"));
}

TEST_F(MapCommandsTest, LevelAppliesWhenTheThumbIsReleased)
{
    Choose(0, "日本索引図");
    ASSERT_TRUE(m_frame->Commands().Execute(57601));
    QSlider* slider = m_frame->LevelSlider();
    ASSERT_EQ(slider->maximum(), 5);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(Defined()->Level, 1) << "keys move the thumb, not the level";

    slider->setValue(4);
    // The release is sent without a press before it; it alone applies the value that setValue left
    // on the thumb.
    QTest::mouseRelease(slider, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Defined()->Level, 4);
    EXPECT_DOUBLE_EQ(View().PixelsPerUnitX, 400.0) << "the view took the level's resolution";

    slider->setValue(5);
    // Reset after the thumb has moved, so the single redraw counted below belongs to the handler.
    View().RedrawAll = 0;
    m_frame->OnLevelTrackbar();
    EXPECT_EQ(Defined()->Level, 5);
    EXPECT_EQ(View().RedrawAll, 1);

    Legend().ClearLayers();
    // Enabled by hand so that the check proves the handler itself disables the slider when it
    // finds no layer.
    slider->setEnabled(true);
    m_frame->OnLevelTrackbar();
    EXPECT_FALSE(slider->isEnabled());
}

// The length of a degree of latitude over that of longitude at latitude phi.
double DegreeRatio(double phi, double a, double invf)
{
    const double f = 1 / invf;
    // Squared eccentricity from the flattening: 1 / 298.257222101 gives f = 0.0033528 and e2 =
    // 0.0066944.
    const double e2 = f * (2 - f);
    const double s = std::sin(phi * M_PI / 180);
    const double w = std::sqrt(1 - e2 * s * s);
    const double meridian = a * (1 - e2) / (w * w * w);
    const double parallel = a / w * std::cos(phi * M_PI / 180);
    // The radius a cancels out, leaving (1 - e2) / (w * w) / cos(phi). At 35 degrees that is
    // 0.9933056 / 0.9977976 / 0.8191520, about 1.2153. A sphere would give 1.2208, outside the
    // tolerance of 0.002 used below. phi must stay short of 90 degrees, where the cosine reaches
    // zero.
    return meridian / parallel;
}

TEST_F(MapCommandsTest, NewMapOnAGeographicShapeFile)
{
    const QString previous = PlaceRoundTripMap("maps");
    // Opens a map first, so that the empty path checked later is a change and not the starting
    // state.
    ASSERT_TRUE(m_frame->ReadWorkFile(previous));
    NewMapFileFacts facts;
    facts.BaseFileType = kBaseFileShape;
    facts.BaseFilePath = Path("points.shp").toStdString();
    facts.ProjModel = 2;
    facts.EPSG = 6668;
    facts.ProjName = "JGD2011";
    facts.DatumName = "Japanese Geodetic Datum 2011";
    facts.Radius = 6378137.0;
    facts.Factor = 298.257222101;
    // The blanks and the newline around the text are deliberate: the view must end up with the
    // trimmed string.
    facts.Proj4 = "  +proj=longlat +ellps=GRS80 +no_defs \n";
    facts.UpPlus = 1;
    // One degree each way, centred on 140, 35. The horizontal scale is thus the view's width
    // divided by 1.0, and 35 is the latitude at which the ratio is checked.
    facts.WorldLeft = 139.5;
    facts.WorldRight = 140.5;
    facts.WorldTop = 35.5;
    facts.WorldBottom = 34.5;

    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->ApplyNewMap(facts);
    // No Shape layer class is built into this test's factory.
    EXPECT_EQ(boxes.Texts(), QStringList {"ファイルが読み込みエラーになります。ファイルが確認する必要です。"});
    // The layer failed, yet the view still takes its coordinate system, scale and centre from the
    // facts.
    EXPECT_EQ(Legend().topLevelItemCount(), 0);
    EXPECT_EQ(Legend().DefinedLayer(), nullptr);
    EXPECT_EQ(m_frame->MapPath(), "") << "Save must ask for a name";
    EXPECT_EQ(View().EPSG, 6668);
    EXPECT_EQ(View().Proj4, "+proj=longlat +ellps=GRS80 +no_defs");
    EXPECT_NEAR(View().PixelsPerUnitX, View().width() / 1.0, 1e-9);
    const double ratio = View().PixelsPerUnitY / View().PixelsPerUnitX;
    EXPECT_NEAR(ratio, DegreeRatio(35.0, 6378137.0, 298.257222101), 1e-4);
    EXPECT_NEAR(ratio, 1.215, 0.002);
    double cx = 0, cy = 0;
    View().GetWorldCenter(&cx, &cy);
    EXPECT_NEAR(cx, 140.0, 1e-9);
    EXPECT_NEAR(cy, 35.0, 1e-9);
}

TEST_F(MapCommandsTest, NewMapOnATiffWithoutCoordinateSystem)
{
    ASSERT_TRUE(WriteBytes(Path("scan.tif"), "II*"));
    NewMapFileFacts facts;
    facts.BaseFileType = kBaseFileTiff;
    facts.BaseFilePath = Path("scan.tif").toStdString();
    facts.ProjModel = -1;
    // Set although ProjModel is -1, to show that the text is dropped when there is no system.
    facts.Proj4 = "+proj=longlat";
    facts.UpPlus = 0;
    facts.WorldLeft = 0;
    facts.WorldRight = 2000;
    facts.WorldTop = 0;
    facts.WorldBottom = 1500;
    // Different values per axis, so swapped or equalised scales would be noticed.
    facts.PixelsPerUnitX = 0.5;
    facts.PixelsPerUnitY = 0.25;
    View().Proj4 = "+proj=utm +zone=54";
    View().RedrawAll = 0;

    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->ApplyNewMap(facts);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // The alias is the file name without its folder and extension.
    ASSERT_EQ(Aliases(), (Names {"scan"}));
    auto* layer = dynamic_cast<FileRaster*>(CLegendView::LayerOf(Legend().topLevelItem(0)));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->ProjModel, -1);
    EXPECT_EQ(layer->UpPlus, 0);
    EXPECT_DOUBLE_EQ(layer->MinScale, 0.01);
    EXPECT_DOUBLE_EQ(layer->MinObjectSize, 0.01);
    EXPECT_DOUBLE_EQ(View().PixelsPerUnitX, 0.5);
    EXPECT_DOUBLE_EQ(View().PixelsPerUnitY, 0.25);
    EXPECT_EQ(View().Proj4, "") << "without a system neither its text nor the previous map's is kept";
    EXPECT_EQ(View().RedrawAll, 1);
}

} // namespace
} // namespace workfiletest
