// Closing, opening or starting a map over a changed one asks whether to save
// it, and only then; a background in another system names the layers it
// leaves off the map.
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"
#include "viewer/layers/defined_layer_chooser.h"

#include "viewer/crs/new_map_detection.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_objects.h"

#include "platform/testing/shape_fixtures.h"

#include "platform/desktop/file_dialog.h"
#include "platform/testing/test_hooks.h"

#include <QDialog>
#include <QFileDialog>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>

namespace workfiletest {
namespace {

// The question names the file without its folder, so one text fits the maps of these tests
// wherever they are placed. A map without a path is called 「無題」 instead, as the later tests check.
const QString kQuestion = QStringLiteral("「map.xml」への変更を保存しますか？");

// A web-map background in Web Mercator metres.
class WebBackground : public Background {
public:
    WebBackground()
        : Background(30, "地理院地図")
    {
        ProjModel = 1;
        // EPSG and ProjName are not just filler: the last test expects both in the message, as
        // "WGS 84 / Pseudo-Mercator (EPSG:3857)".
        EPSG = 3857;
        ProjName = "WGS 84 / Pseudo-Mercator";
        DatumName = "WGS 84";
        Proj4 = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
                "+nadgrids=@null +no_defs";
    }
};

// Answers file pickers with `answer` (nothing: cancel) and keeps the requests.
class ScriptedPicker {
public:
    // Installs a hook that captures this, so the object has to stay where it was built until its
    // destructor has put the former hook back. Every request gets the same answer, however many
    // pickers open.
    explicit ScriptedPicker(std::optional<QString> answer)
    {
        m_previous = platform::SetFileDialogHook([this, answer](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    // Puts back the hook found at construction. Pickers that overlap must therefore end in reverse
    // order of their making, which block scopes ensure.
    ~ScriptedPicker() { platform::SetFileDialogHook(m_previous); }
    std::vector<platform::FileDialogRequest> requests;

private:
    platform::FileDialogHook m_previous;
};

class SaveQuestionTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The factory builds a new WebBackground per call and ignores the number it is handed. The
        // 30 matches the constructor above and the choice made in the last test.
        m_factory.RegisterDefinedLayer(30, [](int) { return std::make_unique<WebBackground>(); });
    }
    void TearDown() override
    {
        // The chooser is set through a free function and is not part of the fixture, so a test's
        // lambda would stay in force for the next test if it were not emptied here.
        SetDefinedLayerChooser({});
        FrameTest::TearDown();
    }
    // Looks the layer up in the legend on every call, so a test need not hold a pointer across the
    // reading of another map. The row must exist.
    CBaseObj* Layer(int row) { return CLegendView::LayerOf(Legend().topLevelItem(row)); }

    enum class Action { Close, Open, New };
    // Runs the action; true when it went on past the question (the frame
    // closed, the other map was read, the new-map dialog opened).
    bool Run(Action action, const QString& other)
    {
        switch (action) {
        case Action::Close:
            // QWidget::close returns false when the close event is refused, which is how a Cancel
            // shows up here.
            return m_frame->close();
        case Action::Open: {
            // The picker has to live through OnOpenMap. After a Cancel at the question the frame
            // keeps its old path, so the comparison below gives false.
            const ScriptedPicker picker(other);
            m_frame->OnOpenMap();
            return m_frame->MapPath() == other;
        }
        case Action::New: {
            bool opened = false;
            // The new-map dialog is modal and holds OnNewMap until it ends, so its rejection is
            // queued beforehand and runs inside the dialog's own event loop. Rejecting it builds
            // no map; only getting as far as the dialog counts.
            QTimer::singleShot(0, [&] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    opened = true;
                    dialog->reject();
                }
            });
            m_frame->OnNewMap();
            // When the question was cancelled no dialog ran the timer. It fires here instead,
            // finds no modal dialog and leaves opened false; left pending, it would later write to
            // a local variable that is gone.
            QApplication::processEvents();
            return opened;
        }
        }
        return false;
    }
};

// Runs the three actions against the three answers on one frame. Each case reads its own map,
// hides or shows the first layer, runs the action, and then checks the question, the file on disk
// and, after a Cancel, that the frame still holds the changed map.
TEST_F(SaveQuestionTest, AChangedMapAsksOnCloseOpenAndNewAndActsOnTheAnswer)
{
    static const struct {
        const char* name;
        Action action;
        int answer;
        // What Run should return: false only for Cancel.
        bool goesOn;
        // Whether the bytes of the map file should differ afterwards: true only for Yes.
        bool saved;
    } cases[] = {
        {"close, yes", Action::Close, IDYES, true, true},
        {"close, no", Action::Close, IDNO, true, false},
        {"close, cancel", Action::Close, IDCANCEL, false, false},
        {"open, yes", Action::Open, IDYES, true, true},
        {"open, no", Action::Open, IDNO, true, false},
        {"open, cancel", Action::Open, IDCANCEL, false, false},
        {"new, yes", Action::New, IDYES, true, true},
        {"new, no", Action::New, IDNO, true, false},
        {"new, cancel", Action::New, IDCANCEL, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The pointer difference is the index of the case, so the folders run from a-0 and b-0 to
        // a-8 and b-8, and a file saved by one case is not read by another.
        const QString map = PlaceRoundTripMap(QString("a-%1").arg(&row - cases));
        const QString other = PlaceRoundTripMap(QString("b-%1").arg(&row - cases));
        ASSERT_TRUE(m_frame->ReadWorkFile(map));
        // The cases that close the frame leave it hidden, and the Cancel branch below expects a
        // visible one.
        m_frame->show();
        const QByteArray before = ReadBytes(map);
        // Flipping the flag makes a change whichever value the file holds.
        Layer(0)->View = Layer(0)->View ? 0 : 1;
        // Kept as a number because after an Open, Layer(0) belongs to the other map.
        const int shown = Layer(0)->View;

        platform::testing::ScriptedMessageBoxes boxes {row.answer};
        EXPECT_EQ(Run(row.action, other), row.goesOn);
        // An assertion that stops the test, since the lines below index the first call. It also
        // catches a question asked twice.
        ASSERT_EQ(boxes.Calls().size(), 1u) << boxes.Texts().join("\n").toStdString();
        EXPECT_EQ(boxes.Calls()[0].text, kQuestion);
        // The mask leaves only the button set, so icon and default-button flags do not disturb the
        // comparison.
        EXPECT_EQ(boxes.Calls()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(platform::DefaultMessageBoxAnswer(boxes.Calls()[0].type), IDCANCEL) << "Enter loses nothing";
        EXPECT_EQ(ReadBytes(map) != before, row.saved) << "the map file";
        if (row.saved) {
            EXPECT_TRUE(ReadBytes(map).contains(QString("<View>%1</View>").arg(shown).toUtf8()));
        }
        if (!row.goesOn) {
            EXPECT_TRUE(m_frame->isVisible());
            EXPECT_EQ(m_frame->MapPath(), map);
            EXPECT_EQ(Layer(0)->View, shown) << "the change is still there";
        }
    }
}

// Close comes last, so no later round has to work with a closed frame. The enum value names the
// folders: a-1, a-2, then a-0.
TEST_F(SaveQuestionTest, AnUnchangedMapClosesOpensAndStartsWithoutAQuestion)
{
    for (const Action action : {Action::Open, Action::New, Action::Close}) {
        const QString map = PlaceRoundTripMap(QString("a-%1").arg(int(action)));
        ASSERT_TRUE(m_frame->ReadWorkFile(map));
        // What follows the window and the user's pan and zoom is no change.
        View().SetWorldCenter(140.2, 35.1);
        // Both axes are scaled by the same factor, as a zoom by two would do, which keeps the
        // proportions of the map.
        View().PixelsPerUnitX *= 2;
        View().PixelsPerUnitY *= 2;
        Legend().DefinedLayer()->SetLevel(4);
        // No answers are scripted, because no box is expected; one that did appear would be listed
        // in Texts.
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_TRUE(Run(action, PlaceRoundTripMap(QString("b-%1").arg(int(action)))));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
    }
}

// The bundled map with the program's own Shape layers: showing, drawing,
// panning and zooming it, and a click that fills the table, change nothing.
TEST_F(SaveQuestionTest, TheSampleMapLookedAtIsNoChange)
{
    // The layer classes must be registered before the map is read, as reading it creates its Shape
    // layers through the factory.
    RegisterShapeLayers(m_factory);
    ASSERT_TRUE(m_frame->ReadWorkFile(CHARTWISE_PROGRAM_DIR "/sample/sample_map.xml"));
    // Waiting runs the event loop, so the map is really painted before the check; drawing may fill
    // in layer state that must not count as a change.
    QTest::qWait(400);
    EXPECT_FALSE(m_frame->MapChanged()) << "drawn";
    // One wheel notch forward: Qt counts in eighths of a degree, so 120 is 15 degrees.
    QWheelEvent wheel(QPointF(50, 50), View().mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&View(), &wheel);
    View().SetWorldCenter(138.0, 36.0);
    // Object selection and the select tool are both set before the click, which lands in the
    // middle of the view.
    View().ObjectSelectOn = 1;
    View().MouseMode = MouseTool::Select;
    QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(View().width() / 2, View().height() / 2));
    m_frame->resize(m_frame->width() + 40, m_frame->height() + 30);
    QTest::qWait(400);
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(m_frame->MapChanged());
    EXPECT_TRUE(m_frame->close());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
}

// Each change must count, and the save after it must end it, so that the next one starts again
// from an unchanged map. The second half follows a map without a path through SaveModified.
TEST_F(SaveQuestionTest, ChangesThatCountAndTheSaveThatEndsThem)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    EXPECT_FALSE(m_frame->MapChanged()) << "as read";

    const struct {
        const char* name;
        // The layer is looked up when the change runs, not when the table is built, so it comes
        // from the legend as the earlier changes left it.
        std::function<void()> change;
    } cases[] = {
        {"layer hidden", [this] { Layer(1)->View = !Layer(1)->View; }},
        {"layer renamed", [this] { Layer(1)->LayerAlias = "改名"; }},
        {"layer removed", [this] { Legend().DeleteLayerItem(Legend().topLevelItem(2)); }},
        {"background colour", [this] { View().BKGroundColor = 0x102030; }},
        {"edited layer data", [this] { View().EditModified = 1; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_TRUE(m_frame->MapChanged());
        ASSERT_TRUE(m_frame->WriteWorkFile(map));
        EXPECT_FALSE(m_frame->MapChanged()) << "saved";
    }

    // A new map starts unchanged; a change to it has no file yet, so Yes
    // asks for one.
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    // Clearing the path turns the map just read into an untitled one; its layers stay.
    m_frame->SetMapPath({});
    Layer(0)->View = !Layer(0)->View;
    const QString chosen = Path("saved/new.xml");
    QDir().mkpath(Path("saved"));
    {
        // Yes followed by a cancelled picker saves nothing, so SaveModified must return false to
        // stop the caller. The change remains, and the second attempt below asks again.
        const ScriptedPicker picker(std::nullopt);
        platform::testing::ScriptedMessageBoxes boxes {IDYES};
        EXPECT_FALSE(m_frame->SaveModified()) << "the picker was cancelled";
    }
    const ScriptedPicker picker(chosen);
    platform::testing::ScriptedMessageBoxes boxes {IDYES};
    EXPECT_TRUE(m_frame->SaveModified());
    EXPECT_EQ(boxes.Texts(), QStringList {"「無題」への変更を保存しますか？"});
    ASSERT_EQ(picker.requests.size(), 1u);
    // The request must be for a save dialog, one that warns before replacing an existing file.
    EXPECT_FALSE(picker.requests[0].open);
    EXPECT_TRUE(picker.requests[0].promptOverwrite);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    // The untitled map takes the chosen file as its path.
    EXPECT_EQ(m_frame->MapPath(), chosen);
}

// Follows a sketch from the mouse clicks into the map file and back, then checks the two ways
// reading treats sketches already drawn: a map with its own replaces them, a map without leaves
// them.
TEST_F(SaveQuestionTest, SketchesDrawnAreAChangeAndAreKeptWithTheMap)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    QTest::qWait(100);
    ASSERT_FALSE(m_frame->MapChanged());
    // A rectangle drawn with the rectangle tool, by two clicks on the map.
    ASSERT_TRUE(m_frame->Commands().Execute(62145));
    // The clicks are two opposite corners, 120 pixels apart across and 80 down.
    QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(220, 180));
    ASSERT_EQ(View().Sketches.ObjectCount(), 1);
    EXPECT_TRUE(m_frame->MapChanged()) << "an unsaved sketch";
    {
        platform::testing::ScriptedMessageBoxes boxes {IDYES};
        EXPECT_TRUE(m_frame->close());
        EXPECT_EQ(boxes.Texts(), QStringList {kQuestion});
    }
    EXPECT_TRUE(ReadBytes(map).contains("<Objects>")) << "the sketch is saved with the map";

    // Read again, the map brings its sketch back, unchanged, in place of what
    // was drawn.
    View().Sketches.DeleteAll();
    // A single point stands in the view before the read. One object afterwards, with a rectangle's
    // vertices, shows that the file's sketches replaced it and were not added to it.
    AddSketchPoint(&View(), 139.0, 35.0);
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    ASSERT_EQ(View().Sketches.ObjectCount(), 1);
    const auto* rectangle = dynamic_cast<const VertexShape*>(View().Sketches.At(0));
    ASSERT_NE(rectangle, nullptr);
    // Four corners and the first one again to close the outline.
    EXPECT_EQ(rectangle->Vertices.size(), 5u);
    EXPECT_FALSE(m_frame->MapChanged()) << "as read";

    // Emptying the sketches is a change too; a map without sketches leaves
    // those drawn before it.
    {
        // The scripted Yes is there for a confirmation by the command, and the block ends it
        // before the map is read.
        platform::testing::ScriptedMessageBoxes yes {IDYES};
        ASSERT_TRUE(m_frame->Commands().Execute(62123));
    }
    EXPECT_TRUE(m_frame->MapChanged());
    const QString plain = PlaceRoundTripMap("plain");
    // Drawn after the emptying, so the count of 1 below can only be this point, kept through the
    // read.
    AddSketchPoint(&View(), 139.0, 35.0);
    ASSERT_TRUE(m_frame->ReadWorkFile(plain));
    EXPECT_EQ(View().Sketches.ObjectCount(), 1);
    EXPECT_FALSE(ReadBytes(plain).contains("<Objects>"));
}

// A map built by ApplyNewMap has no file, so it counts as changed from the start, until
// WriteWorkFile gives it one.
TEST_F(SaveQuestionTest, ANewMapNeverSavedAsksOnClose)
{
    NewMapFileFacts facts;
    facts.BaseFileType = kBaseFileShape;
    facts.ProjModel = 2;
    facts.EPSG = 6668;
    // The extent is one degree each way, 139 to 140 and 35 to 36, and the point made below at
    // 139.69, 35.69 lies inside it.
    facts.WorldLeft = 139;
    facts.WorldRight = 140;
    facts.WorldTop = 36;
    facts.WorldBottom = 35;
    RegisterShapeLayers(m_factory);
    const std::string shp = workspacetest::MakeShape(m_dir, "offices", R"({"type":"Point","coordinates":[139.69,35.69]})");
    facts.BaseFilePath = shp;
    {
        platform::testing::ScriptedMessageBoxes boxes;
        m_frame->ApplyNewMap(facts);
        ASSERT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
    }
    ASSERT_EQ(Legend().topLevelItemCount(), 1);
    EXPECT_TRUE(m_frame->MapChanged()) << "built but never saved";
    // Cancel keeps the frame and its map, which the save below still needs.
    platform::testing::ScriptedMessageBoxes boxes {IDCANCEL};
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("「無題」への変更を保存しますか？")});
    const QString saved = Path("new.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(saved));
    EXPECT_FALSE(m_frame->MapChanged()) << "saved";
}

TEST_F(SaveQuestionTest, WorkFilePickersStartInTheFolderLastUsed)
{
    const QString map = PlaceRoundTripMap("maps");
    {
        const ScriptedPicker picker(map);
        m_frame->OnOpenMap();
        ASSERT_EQ(picker.requests.size(), 1u);
        EXPECT_EQ(m_frame->MapPath(), map);
    }
    // Both pickers are cancelled, so neither can move the remembered folder, and both requests
    // must start where the map was opened.
    const ScriptedPicker picker(std::nullopt);
    m_frame->OnSaveAs();
    m_frame->OnOpenMap();
    ASSERT_EQ(picker.requests.size(), 2u);
    for (const platform::FileDialogRequest& request : picker.requests)
        EXPECT_EQ(request.initialPath, Path("maps"));
    EXPECT_EQ(platform::GetProfileString("LastFolder", "WorkFile"), Path("maps")) << "kept in the settings";
}

// The layer picker is Qt's own dialog; it is answered as a user would.
TEST_F(SaveQuestionTest, TheLayerFilePickerStartsInTheFolderLastUsedForLayers)
{
    const QString first = Path("shapes/a.shp");
    const QString second = Path("other/b.shp");
    // The contents need not be real shapes, since the files are only picked and not opened.
    ASSERT_TRUE(WriteBytes(first, "shape") && WriteBytes(second, "shape"));
    ASSERT_TRUE(platform::WriteProfileString("LastFolder", "LayerFile", Path("shapes")));
    QString startedIn;
    // The hook captures local variables by reference, so the former one has to be put back before
    // the test ends.
    const platform::FileDialogHook saved = platform::SetFileDialogHook([&](const platform::FileDialogRequest& r) {
        startedIn = r.initialPath;
        return std::optional<QString>(second);
    });
    LegendHost& host = *m_frame;
    EXPECT_EQ(host.ChooseOpenFile("Shape(*.shp)|*.shp||"), second.toStdString());
    EXPECT_EQ(startedIn, Path("shapes"));
    // The folder of the picked file replaces the one set above: other/b.shp leaves "other".
    EXPECT_EQ(platform::LastFileFolder("LayerFile"), Path("other"));
    EXPECT_EQ(platform::LastFileFolder("WorkFile"), "") << "each kind keeps its own";
    platform::SetFileDialogHook(saved);
}

TEST_F(SaveQuestionTest, ABackgroundInAnotherSystemNamesTheLayersItLeavesOff)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    // Start from a map without a background, in longitude and latitude.
    for (int i = Legend().topLevelItemCount() - 1; i >= 0; --i) {
        // Rows are visited from the last to the first, so a deletion does not shift those still to
        // come.
        if (Layer(i) == Legend().DefinedLayer())
            Legend().DeleteLayerItem(Legend().topLevelItem(i));
    }
    ASSERT_EQ(Legend().DefinedLayer(), nullptr);

    // This background shares the map's longitude and latitude, so choosing it must pass without a
    // message.
    SetDefinedLayerChooser([] { return DefinedLayerChoice {0, "日本索引図"}; });
    {
        platform::testing::ScriptedMessageBoxes boxes;
        m_frame->OnSelectDefinedLayer();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << "the same system: " << boxes.Texts().join("\n").toStdString();
    }
    // 30 is the number registered in SetUp, so this choice brings in WebBackground and changes the
    // system of the map.
    SetDefinedLayerChooser([] { return DefinedLayerChoice {30, "地理院地図"}; });
    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->OnSelectDefinedLayer();
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString text = boxes.Texts().first();
    EXPECT_TRUE(text.contains("「WGS 84 / Pseudo-Mercator (EPSG:3857)」に変わりました")) << text.toStdString();
    // The image file layers of the map stay behind; the GPS layer follows.
    EXPECT_TRUE(text.contains("・写真") && text.contains("・地形図")) << text.toStdString();
    EXPECT_FALSE(text.contains("GPS受信")) << text.toStdString();
    EXPECT_TRUE(text.contains("の定義レイヤーを選ぶか")) << text.toStdString();
}

} // namespace
} // namespace workfiletest
