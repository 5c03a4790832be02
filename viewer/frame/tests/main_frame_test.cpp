/*
 * Checks the main window from construction to closing: its panes and bars, its placement, its
 * pictures and commands, the settings it reads and writes, and the start-up around it. The
 * MainFrameTest fixture points the profile and program folders at temporary directories. Tests
 * therefore store settings first, then build a CMainFrame or start a CChartwiseApp, and look at
 * the window or at the settings file afterwards. That order matters because the stored values take
 * effect during construction. The tests of the covering geometry, the about box and the work file
 * argument need no stored settings and run without the fixture.
 */
#include "viewer/frame/main_frame.h"

#include "viewer/frame/about_dlg.h"
#include "viewer/frame/chartwise_app.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/panes/splitter_ex.h"

#include "platform/desktop/single_instance.h"
#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Gives a test its own empty profile and program folder. The folders and the registry key are set
// for the whole process, so they have to be in place before a frame or an application object is
// built.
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
        // The temporary program folder disappears with the fixture, so the override is taken back
        // for the tests that follow.
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }
    // The settings file as another reader sees it.
    QVariant Stored(const QString& key) const
    {
        QSettings file(platform::ProfileFilePath(), QSettings::IniFormat);
        return file.value(key);
    }

    // googletest builds a new fixture object for each test, so these directories start empty and
    // are deleted after TearDown.
    QTemporaryDir m_profile;
    QTemporaryDir m_program;
};

// The splitter widths are stored before the frame is built and must come back to the pixel in the
// first two panes.
TEST_F(MainFrameTest, BuildsBarsStatusPanesAndThreePanesAtStoredWidths)
{
    platform::WriteProfileInt("", "SplitterWidth", 150);
    platform::WriteProfileInt("", "SplitterWidth2", 320);
    // At 900 pixels the table pane keeps about 430 beside the 150 and 320 of the others, so the
    // splitter has no need to squeeze the stored widths.
    platform::WriteProfileInt("", "WinWidth", 900);
    CMainFrame frame(nullptr, QSize(1200, 900));
    frame.show();
    QApplication::processEvents();

    ASSERT_NE(frame.StatusBar(), nullptr);
    // The id belongs to the last of the panes 1 to 6 that the status bar test further down
    // measures.
    EXPECT_EQ(frame.StatusBar()->CommandToIndex(59149), 6);
    ASSERT_NE(frame.DialogBar(), nullptr);
    ASSERT_NE(frame.DefinedLayerButton(), nullptr);
    EXPECT_NE(frame.LevelSlider(), nullptr);
    ASSERT_NE(frame.ToolBar(), nullptr);
    // The toolbar sits in the dialog bar's row, to its right.
    EXPECT_EQ(frame.toolBarArea(frame.ToolBar()), Qt::TopToolBarArea);
    // No break before the toolbar means it shares the row, and the larger x then puts it to the
    // right.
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
    // The titles are compared as a list, so a missing, an extra or a swapped menu fails alike.
    for (QAction* action : frame.menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({"ファイル(&F)", "編集(&E)", "画面操作(&V)", "ツール(&T)", "ヘルプ(&H)"}));
    EXPECT_TRUE(frame.windowTitle().endsWith(" - Chartwise"));
}

TEST_F(MainFrameTest, PlacementComesFromTheProfileWithItsLimits)
{
    // The size handed in is 1200 by 900, whose default is a third in each direction, 400 by 300,
    // centred at 400,300. In the second case width 50 and height 99 rise to 100, and left -20 and
    // top -5 become 0. Types other than 0 ignore the stored rectangle, yet the type itself is
    // returned unchanged, even the unknown 7.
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
    // Each round overwrites all five entries, so nothing carries over from the row before.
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
    // With the entries deleted, the same default must come from an empty profile.
    for (const char* key : {"WinType", "WinWidth", "WinHeight", "WinLeft", "WinTop"})
        platform::DeleteProfileEntry("", key);
    EXPECT_EQ(ReadFramePlacement(QSize(1200, 900)).rect, QRect(400, 300, 400, 300)) << "nothing stored";

    // The same limits have to reach a real window, here with just two of the entries stored.
    platform::WriteProfileInt("", "WinWidth", 50);
    platform::WriteProfileInt("", "WinLeft", -20);
    CMainFrame frame(nullptr, QSize(1200, 900));
    EXPECT_EQ(frame.width(), 100);
    EXPECT_EQ(frame.x(), 0);
}

// Closes a frame in which no defined layer was chosen and reads back what it left in the profile:
// an all-zero map range, map index -1, the window size and the view's settings.
TEST_F(MainFrameTest, ClosingWithoutDefinedLayerWritesTheEmptyMapState)
{
    platform::WriteProfileInt("", "WinWidth", 500);
    platform::WriteProfileInt("", "WinHeight", 400);
    // Lives outside the inner block, because the frame and its view are gone by the time the
    // stored flag is compared.
    bool compass = false;
    {
        CMainFrame frame(nullptr, QSize(1200, 900));
        frame.show();
        QApplication::processEvents();
        // Toggled instead of set, so the stored flag must follow this change and cannot match by
        // being the default.
        frame.View()->ShowCompass = compass = !frame.View()->ShowCompass;
        frame.View()->ShowScaleBar = true;
        frame.close();
    }
    // Coordinates are stored as text with eight decimals, so the zeros are compared as text and
    // not as numbers.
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

// Compares two frames: one built after a maximised close and one built with no placement stored.
// Equal geometries show that the maximised size was not kept as the size to restore to.
TEST_F(MainFrameTest, ClosingMaximisedStoresTheTypeAndTheNextStartKeepsTheDefault)
{
    {
        CMainFrame frame(nullptr, QSize(1200, 900));
        frame.showMaximized();
        // The change of state may arrive as an event later, so the test waits for it before
        // closing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.WindowType() == 1; }, 2000));
        frame.close();
    }
    EXPECT_EQ(Stored("WinType").toString(), "1");
    // Shown maximised by the start-up; a later restore finds the default
    // placement of a first start.
    CMainFrame next(nullptr, QSize(1200, 900));
    // The constructor does not maximise the window, although the stored type is 1 at this point.
    EXPECT_EQ(next.WindowType(), 0);
    // Read before the entries are deleted, since the second frame needs the empty profile for its
    // default.
    const QRect restored = next.geometry();
    for (const char* key : {"WinType", "WinWidth", "WinHeight", "WinLeft", "WinTop"})
        platform::DeleteProfileEntry("", key);
    CMainFrame first(nullptr, QSize(1200, 900));
    EXPECT_EQ(restored, first.geometry());
}

TEST_F(MainFrameTest, TheFirstWindowShowsTheWholeToolbarAndStatusBar)
{
    // The plain third of these screens would be 426 by 341 and 533 by 400. The window may be
    // larger than that to hold its bars, but must stay on the screen.
    for (const QSize screen : {QSize(1280, 1024), QSize(1600, 1200)}) {
        SCOPED_TRACE(screen.width());
        CMainFrame frame(nullptr, screen);
        frame.show();
        QApplication::processEvents();
        const QRect window = frame.geometry();
        EXPECT_GE(window.width(), screen.width() / 3);
        EXPECT_GE(window.height(), screen.height() / 3);
        // QRect::right is the last pixel inside, so a window that fills a width of 1280 ends at
        // 1279.
        EXPECT_LE(window.right(), screen.width() - 1) << "on the screen";
        EXPECT_LE(window.bottom(), screen.height() - 1) << "on the screen";
        int shown = 0;
        for (QAction* action : frame.ToolBar()->actions()) {
            QWidget* button = frame.ToolBar()->widgetForAction(action);
            if (action->isSeparator() || !button)
                continue;
            // QToolBar hides the buttons it has no room for behind an extension button, so a
            // hidden button means that the window is too narrow.
            EXPECT_TRUE(button->isVisible() && frame.ToolBar()->rect().contains(button->geometry()))
                << action->text().toStdString();
            shown += button->isVisible();
        }
        EXPECT_GE(shown, 29);
        CProgStatusBar* bar = frame.StatusBar();
        EXPECT_LE(bar->width(), frame.width()) << "the bar is not cut by the window";
        // The labels are taken in child order, with pane 1 at index 0. The geometry check in the
        // loop confirms that label and pane belong together before the text is measured.
        const QList<QLabel*> panes = bar->findChildren<QLabel*>();
        ASSERT_EQ(panes.size(), 6);
        for (int pane = 1; pane < 7; ++pane) {
            const QRect rect = bar->GetItemRect(pane);
            EXPECT_LE(rect.right(), frame.width() - 1) << "pane " << pane << " inside the window";
            QLabel* label = panes[pane - 1];
            ASSERT_EQ(label->geometry(), rect);
            // The pane's own sample text is put in, and the width the label asks for is compared
            // with the width the pane has.
            label->setText(QString::fromUtf8(CProgStatusBar::Indicators[pane].sample));
            EXPECT_LE(label->sizeHint().width(), rect.width()) << "pane " << pane << " shows its sample whole";
            label->clear();
        }
    }
}

// Reads the command states directly after InitInstance, without processing events, so the start-up
// itself must have brought them up to date.
TEST_F(MainFrameTest, TheMapViewsMenuStatesHoldRightAfterStartUp)
{
    QTemporaryDir runtime;
    CChartwiseApp app;
    // An instance name and a runtime folder of its own keep this start apart from a Chartwise that
    // is already running.
    ASSERT_TRUE(app.InitInstance({}, "ChartwiseMenuStates", runtime.path()));
    platform::CommandTable& commands = app.MainFrame()->Commands();
    static const struct {
        const char* name;
        UINT id;
        bool enabled;
    } cases[] = {
        {"layer_style", 62019, false},
        {"layer_settings", 62020, false},
        {"layer_delete", 62021, false},
        {"file_attribute_table", 62134, false},
        {"save_view_image", 42783, true},
        {"new_point", 62089, true},
    };
    // No event has run yet: no focus change brought the states.
    for (const auto& c : cases) {
        // The state is checked twice: as the menu action shows it, and as a fresh update of the
        // command works it out. The two must agree.
        EXPECT_EQ(commands.Action(c.id)->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(commands.Update(c.id).IsEnabled(), c.enabled) << c.name;
    }
}

TEST(MainFramePlacement, AMaximisedWindowThatNoWindowManagerSizedTakesTheAvailableArea)
{
    const QRect available(0, 0, 1280, 1000); // a panel below
    // The result is the client rectangle that makes the outer frame fill the area. In the
    // decorated case the borders are 4 left, 26 top, 4 right and 4 bottom, so the client starts at
    // 4,26 and measures 1280 - 8 = 1272 by 1000 - 30 = 970. Without borders the client takes the
    // whole area. A frame that already contains the area gives no result, also when it reaches
    // beyond it.
    static const struct {
        const char* name;
        QRect frame;
        QRect client;
        std::optional<QRect> result;
    } cases[] = {
        {"bare_server_left_the_third", {426, 341, 426, 341}, {426, 341, 426, 341}, QRect(0, 0, 1280, 1000)},
        {"decorated_but_not_maximised", {100, 100, 400, 330}, {104, 126, 392, 300}, QRect(4, 26, 1272, 970)},
        {"window_manager_maximised_it", {0, 0, 1280, 1000}, {0, 24, 1280, 976}, std::nullopt},
        {"larger_than_the_area", {-4, -4, 1288, 1008}, {0, 0, 1280, 1000}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoveringGeometry(c.frame, c.client, available), c.result) << c.name;
}

TEST_F(MainFrameTest, StartUpWithWinType1ShowsTheFrameMaximised)
{
    // The start-up selects the profile of the program's own name.
    const QString testName = QApplication::applicationName();
    // Set before the entry is written, so that WinType goes into the profile the start-up will
    // read. The old name is put back at the end for later tests.
    QApplication::setApplicationName("Chartwise");
    platform::WriteProfileInt("", "WinType", 1);
    QTemporaryDir runtime;
    CChartwiseApp app;
    ASSERT_TRUE(app.InitInstance({}, "ChartwiseMaximised", runtime.path()));
    CMainFrame* frame = app.MainFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->WindowType() == 1; }, 2000));
    QApplication::processEvents();
    // contains rather than equality, because a window manager may let the frame reach past the
    // available area.
    EXPECT_TRUE(frame->frameGeometry().contains(frame->screen()->availableGeometry()))
        << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " " << frame->frameGeometry().width()
        << "x" << frame->frameGeometry().height();
    // A second call on a frame that covers the screen must leave it covering.
    frame->CoverScreenIfStillSmall();
    EXPECT_TRUE(frame->frameGeometry().contains(frame->screen()->availableGeometry())) << "nothing left to do";
    QApplication::setApplicationName(testName);
}

// The tile the buttons showed before they had pictures: the last two digits
// of the command id on a rounded square.
QImage DigitTile(UINT id, int size)
{
    QImage tile(size, size, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    QFont font = painter.font();
    font.setPixelSize(9 * size / 16);
    painter.setFont(font);
    // From here on the drawing uses a 16 by 16 grid whatever the size of the image.
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QColor(60, 90, 150));
    painter.setBrush(QColor(225, 235, 250));
    painter.drawRoundedRect(QRect(0, 0, 15, 15), 3, 3);
    painter.setPen(Qt::black);
    // Command 62019 shows 19. Command 57603 shows 3, without a leading zero.
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(id % 100));
    return tile;
}

// Collects the toolbar's actions and then the menu actions that have an icon, and renders them at
// two sizes. A picture must not be almost empty, must differ from the digit tile and must not be
// shared by two actions.
TEST_F(MainFrameTest, EveryToolbarAndMenuPictureIsDrawn)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    std::vector<QAction*> pictured;
    for (QAction* action : frame.ToolBar()->actions()) {
        if (action->isSeparator())
            continue;
        ASSERT_FALSE(action->icon().isNull()) << action->data().toUInt() << " has no picture";
        EXPECT_FALSE(action->toolTip().isEmpty()) << action->data().toUInt();
        pictured.push_back(action);
    }
    EXPECT_EQ(pictured.size(), 29u) << "every button of the bar";
    // A std::function, because a plain lambda has no name by which to call itself for the
    // submenus. An action found in both the toolbar and a menu is taken once. Taken twice, it
    // would fail the check for unique pictures against itself.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (!action->icon().isNull() && std::find(pictured.begin(), pictured.end(), action) == pictured.end())
                pictured.push_back(action);
        }
    };
    // The entries of the menu bar must each have a menu, since the result goes into collect
    // without a check.
    for (QAction* top : frame.menuBar()->actions())
        collect(top->menu());

    std::map<QString, UINT> seen; // one picture per command
    for (QAction* action : pictured) {
        const UINT id = action->data().toUInt();
        for (int size : {16, 32}) {
            // The ratio of 1.0 makes the pixmap exactly size pixels wide on a high-resolution
            // screen too. The format is that of DigitTile, so the two images can be compared.
            const QImage image = action->icon().pixmap(QSize(size, size), 1.0).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(image.size(), QSize(size, size)) << id << " at " << size;
            // Counts the pixels that are not fully transparent. More than 25 of 256 are needed at
            // size 16, and more than 102 of 1024 at size 32.
            int drawn = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0;
            EXPECT_GT(drawn, size * size / 10) << id << " at " << size << " is (nearly) empty";
            EXPECT_NE(image, DigitTile(id, size)) << id << " still shows its digit tile";
            if (size == 16) {
                // The image bytes in Base64 serve as the key, so two pictures collide only when
                // all their pixels are equal.
                const QString key = QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()).toBase64());
                // emplace keeps an entry that is already there, so the message can name the
                // command that had the picture first.
                const auto [at, fresh] = seen.emplace(key, id);
                EXPECT_TRUE(fresh) << id << " shows the picture of " << at->second;
            }
        }
    }
}

TEST_F(MainFrameTest, HelpCommandsOpenWhatIsConfigured)
{
    platform::testing::ScriptedMessageBoxes boxes;
    CMainFrame frame(nullptr, QSize(1200, 900));
    // Without an address the command still counts as handled, and it shows a message box.
    EXPECT_TRUE(frame.Commands().Execute(62182));
    EXPECT_EQ(boxes.Texts().size(), 1) << "no home page address is set";
    platform::WriteProfileString("Settings", "HomePageURL", "https://example.invalid/chartwise/");
    EXPECT_TRUE(frame.Commands().Execute(62182));
    EXPECT_TRUE(frame.Commands().Execute(62164));
    // The list holds exactly two requests, so the first try, without an address, opened nothing.
    EXPECT_EQ(platform::testing::ShellOpenRequests(),
              QStringList({"https://example.invalid/chartwise/", m_program.path() + "/Chartwise.chm"}));
}

TEST_F(MainFrameTest, StaleSettingsPathsAreReplacedByTheirDefaults)
{
    const QString folder = m_program.path() + "/";
    // None of these values leads to something that exists: a deleted folder, a bare word and a
    // missing file. The extra table is replaced together with WKTFile, whatever its own text is.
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
    // The -1 is what the read returns when there is no entry, so a 0 shows that the default was
    // really written.
    EXPECT_EQ(platform::GetProfileInt("Settings", "GCJ", -1), 0);

    // Paths that exist stay, and so does an extra-table path beside them.
    QDir(m_program.path()).mkpath("maps");
    // Opening the file for writing creates it empty, and its existence is enough for the path to
    // be kept.
    QFile(m_program.path() + "/my.wkt").open(QIODevice::WriteOnly);
    platform::WriteProfileString("Settings", "MapIniFile", m_program.path() + "/maps");
    platform::WriteProfileString("Settings", "WKTFile", m_program.path() + "/my.wkt");
    platform::WriteProfileString("Settings", "WKTEXTRAFile", "mine");
    platform::WriteProfileInt("Settings", "GCJ", 1);
    // The second run meets valid values and must change none of them: the folder gains no trailing
    // slash, and GCJ stays 1.
    EnsureFrameSettings();
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile"), m_program.path() + "/maps");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTEXTRAFile"), "mine");
    EXPECT_EQ(platform::GetProfileInt("Settings", "GCJ", -1), 1);
}

TEST_F(MainFrameTest, SaveWithoutMapPathAsksForSaveAs)
{
    platform::testing::ScriptedMessageBoxes boxes;
    CMainFrame frame(nullptr, QSize(1200, 900));
    // The command is handled, and the user gets the request to save under a name first.
    EXPECT_TRUE(frame.Commands().Execute(57603));
    EXPECT_EQ(boxes.Texts(), QStringList({"保存マップ名が設定されません。\r\n名前付けで保存ください。"}));
}

// The first instance is the real program in a process of its own, the second an application object
// in this one. Both use the same name and runtime folder, which is where they meet.
TEST_F(MainFrameTest, SecondStartShowsTheMessageAndEnds)
{
    QTemporaryDir runtime;
    QProcess chartwise;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables place the first instance's socket and its configuration in the temporary
    // folder and let it run without a display.
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    chartwise.setProcessEnvironment(environment);
    chartwise.setProgram(QStringLiteral(CHARTWISE_PROGRAM_DIR) + "/Chartwise");
    chartwise.start();
    ASSERT_TRUE(chartwise.waitForStarted(5000));
    // The temporary object serves only to work out the path of the socket.
    const QString socket = platform::SingleInstance("Chartwise", runtime.path()).SocketPath();
    // The process has started long before it is ready. Without this wait the second start could
    // come first and succeed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000));

    platform::testing::ScriptedMessageBoxes boxes;
    CChartwiseApp second;
    EXPECT_FALSE(second.InitInstance({}, "Chartwise", runtime.path()));
    EXPECT_EQ(boxes.Texts(), QStringList({"Chartwise二重起動"}));
    EXPECT_EQ(second.MainFrame(), nullptr);
    // The process is ended and waited for before the temporary runtime folder it uses is deleted.
    chartwise.kill();
    chartwise.waitForFinished(5000);
}

TEST(AboutDlg, ShowsTheBuildVersionAndTheLibraries)
{
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Chartwiseのバージョン情報");
    // Four numbers separated by dots and a closing line break, with nothing before or after.
    EXPECT_TRUE(QRegularExpression("^Chartwise Version: \\d+\\.\\d+\\.\\d+\\.\\d+\n$").match(CAboutDlg::VersionLine()).hasMatch())
        << CAboutDlg::VersionLine().toStdString();
    QListWidget* list = dialog.LibraryList();
    // The list is made of pairs, a library line followed by an item with a single space, hence the
    // even count and the steps of two.
    ASSERT_EQ(list->count() % 2, 0);
    QStringList names;
    for (int i = 0; i < list->count(); i += 2) {
        const QString line = list->item(i)->text();
        EXPECT_TRUE(line.endsWith(")\n\n")) << "holder and licence close the line: " << line.toStdString();
        EXPECT_EQ(list->item(i + 1)->text(), " ");
        // The name is what stands before the first double space of the line.
        names << line.section("  ", 0, 0);
    }
    // The names are searched as one text, so a name such as libtiff may stand inside a longer
    // entry.
    const QString all = names.join('|');
    for (const char* linked : {"Qt", "GDAL", "PROJ", "GEOS", "libtiff", "libgeotiff", "libpng", "libjpeg", "zlib",
                               "Shapelib", "pugixml", "libzip", "libexif", "libcurl", "SQLite", "polyclipping"})
        EXPECT_TRUE(all.contains(linked)) << linked << " missing from " << all.toStdString();
    // Libraries of the other platform that nothing here links.
    for (const char* absent : {"MrSID", "NCSEcw", "OpenSSL", "libssh2", "Tar32", "MFC", "pThread", "NMEALib", "JHead",
                               "ZipArchive", "CXml"})
        EXPECT_FALSE(all.contains(absent)) << absent << " is listed";
}

TEST(AboutDlg, NoLibraryLineIsCutOff)
{
    CAboutDlg dialog;
    // The list gets its final width when the dialog is shown, so the room is measured after that.
    dialog.show();
    QApplication::processEvents();
    QListWidget* list = dialog.LibraryList();
    const int room = list->viewport()->width();
    for (int i = 0; i < list->count(); i += 2) {
        // The closing line breaks take no part in the width of the line.
        const QString line = list->item(i)->text().trimmed();
        EXPECT_LE(list->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
        EXPECT_LE(list->visualItemRect(list->item(i)).right(), room) << line.toStdString();
    }
}

TEST(ChartwiseApp, WorkFileArgumentIgnoresCase)
{
    EXPECT_TRUE(CChartwiseApp::IsWorkFileArgument("/maps/tokyo.XML"));
    EXPECT_TRUE(CChartwiseApp::IsWorkFileArgument("a.xml"));
    EXPECT_FALSE(CChartwiseApp::IsWorkFileArgument("/maps/roads.shp"));
    // Two characters are fewer than the extension has, so a comparison of the last four must not
    // be attempted on such an argument.
    EXPECT_FALSE(CChartwiseApp::IsWorkFileArgument("ml"));
}

} // namespace
