/*
 * Drives a real main frame, the application object and the about dialog, with settings and program
 * files kept in temporary folders. Cases about start-up write their profile values before they
 * build a CMainFrame, and cases about closing let the frame go before they read the settings file.
 * Menu commands are run by number through the frame's command table, while message boxes and
 * requests to open files or pages are recorded by test hooks and compared as lists. The last two
 * tests need no frame and no fixture.
 */
#include "viewer/workspace/main_frame.h"

#include "viewer/workspace/about_dlg.h"
#include "viewer/workspace/legend_view.h"
#include "viewer/workspace/prog_status_bar.h"
#include "viewer/workspace/splitter_ex.h"
#include "viewer/workspace/zq_view_app.h"

#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/single_instance.h"
#include "platform/testing/test_hooks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Points the platform layer at two temporary folders, one for the profile and one standing in for
// the installed program. Both are deleted with the fixture object, after TearDown has run.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_profile.isValid());
        platform::SetProfileFolder(m_profile.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(m_program.path());
    }
    void TearDown() override
    {
        // These settings are global and would outlast the fixture, so they are reset before the
        // program folder they point to is deleted.
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }
    // The settings file as another reader sees it.
    QVariant Stored(const QString& key) const
    {
        // A key that is absent gives an invalid QVariant, whose text is empty. Comparing with "0"
        // therefore also proves that the key was written.
        QSettings file(platform::ProfileFilePath(), QSettings::IniFormat);
        return file.value(key);
    }

    QTemporaryDir m_profile;
    QTemporaryDir m_program;
};

TEST_F(MainFrameTest, BuildsBarsStatusPanesAndThreePanesAtStoredWidths)
{
    // The widths must be stored before the frame is built. The window width of 900 leaves room for
    // 150 and 320 and still some 430 for the table, so the splitter has no need to squeeze them.
    platform::WriteProfileInt("", "SplitterWidth", 150);
    platform::WriteProfileInt("", "SplitterWidth2", 320);
    platform::WriteProfileInt("", "WinWidth", 900);
    CMainFrame frame(nullptr, QSize(1200, 900));
    frame.show();
    // Lets the pending show and layout events run, since the positions and pane sizes below are
    // only settled after them.
    QApplication::processEvents();

    ASSERT_NE(frame.StatusBar(), nullptr);
    EXPECT_EQ(frame.StatusBar()->CommandToIndex(59149), 6);
    ASSERT_NE(frame.DialogBar(), nullptr);
    ASSERT_NE(frame.DefinedLayerButton(), nullptr);
    EXPECT_NE(frame.LevelSlider(), nullptr);
    ASSERT_NE(frame.ToolBar(), nullptr);
    // The toolbar sits in the dialog bar's row, to its right.
    EXPECT_EQ(frame.toolBarArea(frame.ToolBar()), Qt::TopToolBarArea);
    // No break before the toolbar means that it does not start a new row.
    EXPECT_FALSE(frame.toolBarBreak(frame.ToolBar()));
    EXPECT_GT(frame.ToolBar()->x(), frame.DialogBar()->x());
    EXPECT_EQ(frame.ToolBar()->actions().first()->text(), "定義済みレイヤー追加/変更(&O)\tCtrl+O");

    ASSERT_EQ(frame.Splitter()->count(), 3);
    EXPECT_EQ(frame.Splitter()->widget(0), frame.Legend());
    EXPECT_EQ(frame.Splitter()->widget(1), frame.View());
    EXPECT_EQ(frame.Splitter()->widget(2), frame.Table());
    EXPECT_EQ(frame.Splitter()->sizes()[0], 150);
    EXPECT_EQ(frame.Splitter()->sizes()[1], 320);
    EXPECT_EQ(frame.Legend()->Host(), &frame);

    QStringList menus;
    // The whole list is compared, so a menu that is added, lost or moved fails the test.
    for (QAction* action : frame.menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({"ファイル(&F)", "編集(&E)", "画面操作(&V)", "ツール(&T)", "ヘルプ(&H)"}));
    EXPECT_TRUE(frame.windowTitle().endsWith(" - Chartwise"));
}

TEST_F(MainFrameTest, PlacementComesFromTheProfileWithItsLimits)
{
    // The screen is 1200 by 900, so the default rectangle is its middle third: 400 by 300 at (400,
    // 300). In the second row, 50 and 99 rise to the minimum of 100, and -20 and -5 rise to 0.
    // Type 1 ignores the stored rectangle and comes back as 0; type 7 ignores it too but comes
    // back as 7.
    static const struct {
        const char* name;
        int winType, width, height, left, top;
        QRect expected;
        int typeAfter;
    } cases[] = {
        {"stored", 0, 640, 480, 30, 40, QRect(30, 40, 640, 480), 0},
        {"too small and off screen", 0, 50, 99, -20, -5, QRect(0, 0, 100, 100), 0},
        {"maximised keeps the default third", 1, 640, 480, 30, 40, QRect(400, 300, 400, 300), 0},
        {"unknown type keeps the default and the value", 7, 640, 480, 30, 40, QRect(400, 300, 400, 300), 7},
    };
    for (const auto& row : cases) {
        platform::WriteProfileInt("", "WinType", row.winType);
        platform::WriteProfileInt("", "WinWidth", row.width);
        platform::WriteProfileInt("", "WinHeight", row.height);
        platform::WriteProfileInt("", "WinLeft", row.left);
        platform::WriteProfileInt("", "WinTop", row.top);
        const FramePlacement placement = ReadFramePlacement(QSize(1200, 900));
        EXPECT_EQ(placement.rect, row.expected) << row.name;
        EXPECT_EQ(placement.winType, row.typeAfter) << row.name;
    }
    // The loop leaves its last row in the profile, so the keys are removed before the case with
    // nothing stored.
    for (const char* key : {"WinType", "WinWidth", "WinHeight", "WinLeft", "WinTop"})
        platform::DeleteProfileEntry("", key);
    EXPECT_EQ(ReadFramePlacement(QSize(1200, 900)).rect, QRect(400, 300, 400, 300)) << "nothing stored";

    // The same limits must reach a real window: 50 becomes a width of 100, and -20 becomes a left
    // edge of 0.
    platform::WriteProfileInt("", "WinWidth", 50);
    platform::WriteProfileInt("", "WinLeft", -20);
    CMainFrame frame(nullptr, QSize(1200, 900));
    EXPECT_EQ(frame.width(), 100);
    EXPECT_EQ(frame.x(), 0);
}

TEST_F(MainFrameTest, ClosingWithoutDefinedLayerWritesTheEmptyMapState)
{
    platform::WriteProfileInt("", "WinWidth", 500);
    platform::WriteProfileInt("", "WinHeight", 400);
    bool compass = false;
    {
        // The frame lives in its own block, so it is closed and destroyed before the settings are
        // read.
        CMainFrame frame(nullptr, QSize(1200, 900));
        frame.show();
        QApplication::processEvents();
        // The flag is flipped from whatever the view starts with, so a stored default cannot pass
        // for the view's state. The copy outside the block is needed because the view is gone when
        // it is compared.
        frame.View()->ShowCompass = compass = !frame.View()->ShowCompass;
        frame.View()->ShowScaleBar = true;
        frame.close();
    }
    // With no defined layer the four map edges are stored as zero with eight decimals, the EPSG
    // code as 0 and the map index as -1.
    for (const char* key : {"WorldLeft", "WorldTop", "WorldRight", "WorldBottom"})
        EXPECT_EQ(Stored(key).toString(), "0.00000000") << key;
    EXPECT_EQ(Stored("EPSG").toString(), "0");
    EXPECT_EQ(Stored("MapIndex").toString(), "-1");
    EXPECT_EQ(Stored("MapRangeNum").toString(), "1");
    EXPECT_EQ(Stored("WinWidth").toString(), "500");
    EXPECT_EQ(Stored("WinHeight").toString(), "400");
    EXPECT_EQ(Stored("WinType").toString(), "0");
    // The view's colours as hexadecimal text, its overlays as flags.
    EXPECT_EQ(Stored("MapBKColor").toString(), "0xffffff");
    EXPECT_EQ(Stored("MapCompass").toString(), compass ? "1" : "0");
    EXPECT_EQ(Stored("MapScale").toString(), "1");
}

TEST_F(MainFrameTest, ClosingMaximisedStoresTheTypeAndTheNextStartKeepsTheDefault)
{
    {
        CMainFrame frame(nullptr, QSize(1200, 900));
        frame.showMaximized();
        // The maximised state may arrive some time after the call, so the test waits up to two
        // seconds. Closing sooner could store the normal type.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.WindowType() == 1; }, 2000));
        frame.close();
    }
    EXPECT_EQ(Stored("WinType").toString(), "1");
    // Shown maximised by the start-up; a later restore finds the default third.
    CMainFrame next(nullptr, QSize(1200, 900));
    // The stored 1 is read as type 0 with the default rectangle, as in the third row of the
    // placement cases.
    EXPECT_EQ(next.WindowType(), 0);
    EXPECT_EQ(next.geometry().size(), QSize(400, 300));
}

TEST_F(MainFrameTest, HelpCommandsOpenWhatIsConfigured)
{
    platform::testing::ScriptedMessageBoxes boxes;
    CMainFrame frame(nullptr, QSize(1200, 900));
    // Execute returns true although no page can be opened: the command was handled, and its result
    // is the message box.
    EXPECT_TRUE(frame.Commands().Execute(62182));
    EXPECT_EQ(boxes.Texts().size(), 1) << "no home page address is set";
    platform::WriteProfileString("Settings", "HomePageURL", "https://example.invalid/chartwise/");
    EXPECT_TRUE(frame.Commands().Execute(62182));
    EXPECT_TRUE(frame.Commands().Execute(62164));
    // The list covers the whole test, so it also shows that the first run, without an address,
    // asked for nothing to be opened.
    EXPECT_EQ(platform::testing::ShellOpenRequests(),
              QStringList({"https://example.invalid/chartwise/", m_program.path() + "/Chartwise.chm"}));
}

TEST_F(MainFrameTest, StaleSettingsPathsAreReplacedByTheirDefaults)
{
    const QString folder = m_program.path() + "/";
    // None of the three paths exists. The extra table's value is replaced as well, because the
    // WKTFile beside it is stale.
    platform::WriteProfileString("Settings", "MapIniFile", m_program.path() + "/deleted");
    platform::WriteProfileString("Settings", "EPSGFile", "TEST");
    platform::WriteProfileString("Settings", "WKTFile", m_program.path() + "/gone.wkt");
    platform::WriteProfileString("Settings", "WKTEXTRAFile", "kept only when WKTFile is good");
    EnsureFrameSettings();
    // The map data goes where the user can write; the tables stay installed.
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile"), platform::AppDataFolder() + "/");
    EXPECT_EQ(platform::GetProfileString("Settings", "EPSGFile"), folder + "csv/epsg");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTFile"), folder + "csv/esri_epsg.wkt");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTEXTRAFile"), folder + "csv/esri_extra.wkt");
    // The fallback of -1 tells a stored 0 from a missing entry.
    EXPECT_EQ(platform::GetProfileInt("Settings", "GCJ", -1), 0);

    // Paths that exist stay, and so does an extra-table path beside them.
    QDir(m_program.path()).mkpath("maps");
    // Opening for writing creates the file and the temporary QFile closes it at once. An empty
    // file is enough, as only its existence counts here.
    QFile(m_program.path() + "/my.wkt").open(QIODevice::WriteOnly);
    platform::WriteProfileString("Settings", "MapIniFile", m_program.path() + "/maps");
    platform::WriteProfileString("Settings", "WKTFile", m_program.path() + "/my.wkt");
    // "mine" names no file either, yet it stays: the extra table is kept or replaced according to
    // WKTFile, not by its own path.
    platform::WriteProfileString("Settings", "WKTEXTRAFile", "mine");
    platform::WriteProfileInt("Settings", "GCJ", 1);
    EnsureFrameSettings();
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile"), m_program.path() + "/maps");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTEXTRAFile"), "mine");
    EXPECT_EQ(platform::GetProfileInt("Settings", "GCJ", -1), 1);
}

TEST_F(MainFrameTest, SaveWithoutMapPathAsksForSaveAs)
{
    platform::testing::ScriptedMessageBoxes boxes;
    CMainFrame frame(nullptr, QSize(1200, 900));
    // With no map path set, the save command is handled by one message that asks for a save under
    // a name.
    EXPECT_TRUE(frame.Commands().Execute(57603));
    EXPECT_EQ(boxes.Texts(), QStringList({"保存マップ名が設定されません。\r\n名前付けで保存ください。"}));
}

TEST_F(MainFrameTest, SecondStartShowsTheMessageAndEnds)
{
    // The started program and the second instance below share this runtime folder and so meet at
    // the same socket. A Chartwise already running on the machine uses another folder and does not
    // disturb the test.
    QTemporaryDir runtime;
    QProcess chartwise;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    chartwise.setProcessEnvironment(environment);
    chartwise.setProgram(QStringLiteral(CHARTWISE_PROGRAM_DIR) + "/Chartwise");
    chartwise.start();
    ASSERT_TRUE(chartwise.waitForStarted(5000));
    // This object is made only to work out the socket's path and is gone at the end of the
    // statement.
    const QString socket = platform::SingleInstance("Chartwise", runtime.path()).SocketPath();
    // A started process is not yet a running first instance. The socket file is the sign that it
    // has claimed the name, so the second start must wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000));

    platform::testing::ScriptedMessageBoxes boxes;
    CZqViewApp second;
    // The second instance runs inside the test process with the same name and folder. It must
    // refuse to start before it makes a main frame.
    EXPECT_FALSE(second.InitInstance({}, "Chartwise", runtime.path()));
    EXPECT_EQ(boxes.Texts(), QStringList({"Chartwise二重起動"}));
    EXPECT_EQ(second.MainFrame(), nullptr);
    // The first program would go on running, so it is killed, and the wait lets it end before its
    // runtime folder is removed.
    chartwise.kill();
    chartwise.waitForFinished(5000);
}

TEST(AboutDlg, ShowsTheBuildVersionAndTheLibraries)
{
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Chartwiseのバージョン情報");
    EXPECT_TRUE(QRegularExpression("^Chartwise Version: \\d+\\.\\d+\\.\\d+\\.\\d+\n$").match(CAboutDlg::VersionLine()).hasMatch())
        << CAboutDlg::VersionLine().toStdString();
    QListWidget* list = dialog.LibraryList();
    // Rows come in pairs, a library's text and one row after it, so the count is even and the last
    // library stands at count() - 2.
    ASSERT_EQ(list->count() % 2, 0);
    EXPECT_TRUE(list->item(0)->text().startsWith("Clipper"));
    EXPECT_EQ(list->item(1)->text(), " ");
    EXPECT_TRUE(list->item(list->count() - 2)->text().startsWith("ZipArchive"));
}

TEST(ZqViewApp, WorkFileArgumentIgnoresCase)
{
    EXPECT_TRUE(CZqViewApp::IsWorkFileArgument("/maps/tokyo.XML"));
    EXPECT_TRUE(CZqViewApp::IsWorkFileArgument("a.xml"));
    EXPECT_FALSE(CZqViewApp::IsWorkFileArgument("/maps/roads.shp"));
    // Shorter than the ending itself, so the check has to cope with a text that has too few
    // characters to compare.
    EXPECT_FALSE(CZqViewApp::IsWorkFileArgument("ml"));
}

} // namespace
