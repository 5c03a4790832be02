/*
 * Assembles the main window from a command table, two tool bars, a status bar and a splitter
 * holding legend, map and table, and acts as the host those panes call back. The constructor reads
 * the stored placement and repairs settings first, then builds commands, bars and panes in that
 * order, since later steps use what earlier ones made. Resize and state events decide when the map
 * rebuilds its buffer: at once after a state change, or after a pause while the user drags.
 * Closing asks about unsaved work, writes the profile once and empties the table and legend.
 */
#include "viewer/frame/main_frame.h"

#include "viewer/frame/about_dlg.h"
#include "viewer/frame/tool_launcher.h"
#include "viewer/frame/update_check.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/panes/splitter_ex.h"

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/datasets/gpx_dem_get_set.h"
#include "viewer/layer/image_obj.h"

#include "apps/chartwise/resources/frame_resources.h"

#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "platform/system/profile.h"

#include <QAction>
#include <QApplication>
#include <QResizeEvent>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolBar>

namespace {

constexpr const char* kApp = "";
// The name without its extension, zqMapFont, is also the family name the constructor looks for
// among the installed fonts.
constexpr const char* kFontFile = "zqMapFont.ttf";

QString ProgramFolderSlash() { return platform::ProgramFolder() + "/"; }

QString Fixed8(double value) { return QString::asprintf("%.8f", value); }
// Gives text such as "0xff" for 255; zero comes out as plain "0", because the # flag adds no
// prefix to it.
QString HexColor(COLORREF color) { return QString::asprintf("%#x", static_cast<unsigned>(color)); }

QSize ScreenSize()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    // Stands in when there is no primary screen, so the placement arithmetic still has a real size
    // to work with.
    return {1024, 768};
}

// The middle third of the screen: on 1920 x 1080 a window of 640 x 360 at (640, 360). The
// constructor compares against this exact rectangle, so both must use the same screen size.
QRect DefaultPlacement(const QSize& screen)
{
    return QRect(screen.width() / 3, screen.height() / 3, screen.width() / 3, screen.height() / 3);
}

} // namespace

// Grows the rectangle to the needed size as far as the screen allows, never shrinking it, then
// moves it left or up if it would run over the edge. On a 1920 x 1080 screen, a 640 wide window at
// left 640 that needs 1400 becomes 1400 wide and moves to 1920 - 16 - 1400 = 504.
QRect FitDefaultPlacement(const QRect& rect, const QSize& needed, const QSize& screen)
{
    // Room for a window manager's border and title, which are not known
    // before the window is shown.
    constexpr int kBorder = 16;
    constexpr int kTitle = 40;
    const int width = std::max(rect.width(), std::min(screen.width() - kBorder, needed.width()));
    const int height = std::max(rect.height(), std::min(screen.height() - kTitle, needed.height()));
    // The outer max keeps the left edge on the screen when the window is wider than the room,
    // where the difference turns negative.
    const int left = std::max(0, std::min(rect.left(), screen.width() - kBorder - width));
    const int top = std::max(0, std::min(rect.top(), screen.height() - kTitle - height));
    return QRect(left, top, width, height);
}

// Starts from the default placement and replaces it with stored values for type 0 alone. A missing
// key falls back to its default, so a first start gives exactly DefaultPlacement. For type 1 the
// default rectangle stays as the size to return to from the maximised state.
FramePlacement ReadFramePlacement(const QSize& screen)
{
    FramePlacement placement;
    const int width = screen.width() / 3;
    const int height = screen.height() / 3;
    placement.rect = DefaultPlacement(screen);
    placement.winType = platform::GetProfileInt(kApp, "WinType", 0);
    if (placement.winType == 0) {
        // Stored sizes below 100 are raised to 100 and negative positions below become 0, so a
        // damaged or tiny entry still gives a window that can be grabbed.
        const int w = std::max(100, platform::GetProfileInt(kApp, "WinWidth", width));
        const int h = std::max(100, platform::GetProfileInt(kApp, "WinHeight", height));
        const int left = std::max(0, platform::GetProfileInt(kApp, "WinLeft", placement.rect.left()));
        const int top = std::max(0, platform::GetProfileInt(kApp, "WinTop", placement.rect.top()));
        placement.rect = QRect(left, top, w, h);
    } else if (placement.winType == 1) {
        // Shown maximised; the first maximise sets the type again.
        placement.winType = 0;
    }
    return placement;
}

void EnsureFrameSettings()
{
    const QString folder = ProgramFolderSlash();
    // "TEST" is the default passed to the reads below, so it marks a missing key. A stored path
    // that no longer exists counts as stale too, for instance after the program folder was moved.
    auto stale = [](const QString& value) { return value == "TEST" || !QFileInfo::exists(value); };
    // Tile caches and the map-definition file go where the user can write.
    platform::EnsureMapDataFolder(QStringLiteral("Chartwise.ini"));
    if (stale(platform::GetProfileString("Settings", "EPSGFile", "TEST")))
        platform::WriteProfileString("Settings", "EPSGFile", folder + "csv/epsg");
    // The state of WKTFile decides for both WKT entries, so the pair is rewritten together and
    // points into the same folder.
    if (stale(platform::GetProfileString("Settings", "WKTFile", "TEST"))) {
        platform::WriteProfileString("Settings", "WKTFile", folder + "csv/esri_epsg.wkt");
        platform::WriteProfileString("Settings", "WKTEXTRAFile", folder + "csv/esri_extra.wkt");
    }
    // Here -1 marks a missing key; a stored choice is left alone.
    if (platform::GetProfileInt("Settings", "GCJ", -1) == -1)
        platform::WriteProfileInt("Settings", "GCJ", 0);
}

CMainFrame::CMainFrame(QWidget* parent, QSize screen)
    : QMainWindow(parent)
{
    m_programDataPath = platform::ProgramFolder() + "/csv";
    // The application object owns the frame through a unique_ptr, so closing the window must not
    // delete it as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The stored or default placement holds even below the width of all
    // status panes and bars; they are clipped then, not the window widened.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);

    // A valid size passed by the caller replaces the real screen in all the placement arithmetic
    // below.
    const QSize screenSize = screen.isValid() ? screen : ScreenSize();
    const FramePlacement placement = ReadFramePlacement(screenSize);
    m_winType = placement.winType;
    move(placement.rect.topLeft());
    resize(placement.rect.size());

    EnsureFrameSettings();

    // The symbol font is installed privately unless the desktop already has it.
    m_fontFound = QFontDatabase::families().contains(QFileInfo(kFontFile).completeBaseName(), Qt::CaseInsensitive);
    if (!m_fontFound) {
        const QString fontPath = platform::ProgramFolder() + "/" + kFontFile;
        if (QFileInfo::exists(fontPath))
            m_fontId = QFontDatabase::addApplicationFont(fontPath);
    }

    // The table comes before the bars and panes, because BuildBars takes the tool bar and its
    // actions from it.
    m_commands = new platform::CommandTable(this);
    BuildCommands();
    BuildBars();
    BuildPanes();
    BuildMapCommands();
    // True when nothing was stored, when the window starts maximised, or when the stored values
    // happen to equal the default. Any other stored placement is kept as it is. The test has to
    // wait until here, since the size hints need finished bars.
    if (placement.rect == DefaultPlacement(screenSize)) {
        // The bars' row and the status panes at their full widths, over a
        // map pane of the default height.
        const int barsWidth = m_dialogBar->sizeHint().width() + m_toolBar->sizeHint().width();
        const int barsHeight = menuBar()->sizeHint().height() + m_toolBar->sizeHint().height()
                               + m_statusBar->sizeHint().height();
        const QSize needed(std::max(barsWidth, m_statusBar->sizeHint().width()) + 16,
                           placement.rect.height() + barsHeight);
        const QRect fitted = FitDefaultPlacement(placement.rect, needed, screenSize);
        move(fitted.topLeft());
        resize(fitted.size());
    }
    SetDocumentTitle({});
    // A hidden window gets no focus change, so the map view's menu states
    // would wait for the first click without this.
    m_view->OnActivateView(true);
    RememberSavedState();
}

CMainFrame::~CMainFrame()
{
    // The layers go first, while the bars they update still exist.
    if (m_legend) {
        m_legend->ClearLayers();
        // Cuts the legend's way back to this frame before the panes are destroyed, so it cannot
        // call into a host that is being taken down.
        m_legend->SetHost(nullptr);
    }
    // Deletes the panes now, while this class's members still exist; left to the QMainWindow base
    // they would go after those members.
    delete m_splitter;
    // A negative id means that no font was registered, either because it was not needed or because
    // loading failed.
    if (m_fontId >= 0)
        QFontDatabase::removeApplicationFont(m_fontId);
}

// Runs before the status bar and the panes are made. The handlers therefore capture this and read
// m_statusBar or m_view when a command runs; capturing the pointers' values here would keep what
// they held before BuildBars and BuildPanes.
void CMainFrame::BuildCommands()
{
    platform::CommandTable& commands = *m_commands;
    commands.BuildMenuBar(menuBar(), chartwise::MainMenu());
    commands.AddAccelerators(chartwise::MainAccelerators());
    commands.OnCommand(57665, [this] { close(); });
    commands.OnCommand(59392, [] {});
    commands.OnCommand(59393, [] {});
    commands.OnCommand(57603, [this] { OnSave(); });
    commands.OnCommand(57664, [this] { OnAbout(); });
    for (const ToolCommand& tool : ToolCommands()) {
        // A copy for the handler to capture by value, as it outlives the loop and its reference.
        const UINT id = tool.id;
        commands.OnCommand(id, [id] {
            if (!RunToolCommand(id))
                platform::AfxMessageBox(QStringLiteral("ツールのプログラム「%1」が見つからないか、起動できません。")
                                            .arg(QFileInfo(ToolProgramPath(id)).fileName()),
                                        MB_ICONEXCLAMATION);
        });
    }
    commands.OnCommand(62181, [this] { CheckForUpdate(m_statusBar); });
    commands.OnCommand(62182, [this] { OnHomePage(); });
    commands.OnCommand(62164, [this] { OnHelp(); });
    // The dialog keeps its own settings; its answer is not needed here.
    commands.OnCommand(62209, [this] {
        CGpxDemGetSet dialog(this);
        dialog.DoModal();
    });
    // The map view's sketch files and its delete-all; the panes grey them.
    commands.OnCommand(62113, [this] { m_view->OnSaveSketchObjects(); });
    commands.OnCommand(62162, [this] { m_view->OnLoadSketchObjects(); });
    commands.OnCommand(62123, [this] { m_view->OnDeleteAllSketchObjects(); });
    // These three take their enabled state from the menu states that the panes set.
    for (UINT id : {62113u, 62162u, 62123u})
        OnUpdateWithMenuState(id);
}

void CMainFrame::BuildBars()
{
    m_dialogBar = new QToolBar("ダイアログバー", this);
    m_dialogBar->setObjectName("dialogBar172");
    m_dialogBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_definedButton = new QPushButton("Button1", m_dialogBar);
    m_definedButton->setObjectName("1002");
    m_definedButton->setMinimumWidth(160);
    m_levelSlider = new QSlider(Qt::Horizontal, m_dialogBar);
    m_levelSlider->setObjectName("1000");
    // A range of one position on a disabled slider: at the start there is no level to choose.
    m_levelSlider->setRange(1, 1);
    m_levelSlider->setMinimumWidth(120);
    m_levelSlider->setEnabled(false);
    m_dialogBar->addWidget(m_definedButton);
    m_dialogBar->addWidget(m_levelSlider);
    addToolBar(Qt::TopToolBarArea, m_dialogBar);

    // Same row as the dialog bar, right of it.
    m_toolBar = new QToolBar("ツールバー", this);
    m_toolBar->setObjectName("toolBar128");
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The empty image leaves the buttons without pictures; the loop below sets them on the actions
    // instead.
    m_commands->BuildToolBar(m_toolBar, chartwise::MainToolBar(), QImage(), QSize(16, 16));
    // The menu items share these actions, so they show the same pictures.
    for (UINT id : chartwise::PicturedCommands())
        m_commands->Action(id)->setIcon(chartwise::CommandPicture(id));
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_statusBar = new CProgStatusBar(this);
    setStatusBar(m_statusBar);
}

// Puts legend, map and table into the splitter in that order, each with this frame as its host.
// Column widths are restored after the third pane is in, and the initial updates run last, when
// all three panes exist and can be reached through the host.
void CMainFrame::BuildPanes()
{
    m_splitter = new CSplitterEx(this);
    m_legend = new CLegendView(m_splitter);
    m_legend->SetHost(this);
    m_legend->resize(100, 100);
    m_splitter->addWidget(m_legend);
    m_view = new CMapView(m_splitter);
    m_view->SetHost(this);
    m_view->resize(100, 100);
    m_splitter->addWidget(m_view);
    m_table = new CGridView(m_splitter);
    m_table->SetHost(this);
    m_table->resize(100, 100);
    m_splitter->addWidget(m_table);
    setCentralWidget(m_splitter);
    m_splitter->RestoreColumnWidths();
    // Ties the costly buffer rebuild to letting go of the splitter bar, not to each step of the
    // drag.
    connect(m_splitter, &CSplitterEx::BarReleased, m_view, &CMapView::RebuildViewBuffer);
    // Listening before the view takes the focus, so its first activation counts.
    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnPaneActivated);
    ActivateMapView();
    m_legend->OnInitialUpdate(chartwise::LegendIconStrip());
    m_view->OnInitialUpdate();
    m_table->OnInitialUpdate();
    BuildPaneCommands();
}

// An empty title shows as 無題, giving "無題 - Chartwise" for a new document.
void CMainFrame::SetDocumentTitle(const QString& title)
{
    setWindowTitle((title.isEmpty() ? QString("無題") : title) + " - Chartwise");
}

CDrawCtrl* CMainFrame::MapView() { return m_view; }

void CMainFrame::RequestFullRedraw()
{
    // Panes get their host while the frame is still being built, so requests are ignored as long
    // as there is no map view.
    if (m_view)
        m_view->RequestFullRedraw();
}

void CMainFrame::ActivateMapView()
{
    if (m_view)
        m_view->setFocus();
}

QAbstractButton* CMainFrame::DefinedLayerButton() { return m_definedButton; }

void CMainFrame::ClearTable()
{
    if (m_table)
        m_table->ClearTable();
}

// Writes to the known work file path without asking. With no path yet it tells the user to save
// under a name and writes nothing.
void CMainFrame::OnSave()
{
    if (m_mapPath.isEmpty()) {
        platform::MessageBox("保存マップ名が設定されません。\r\n名前付けで保存ください。", {}, MB_OK);
        return;
    }
    WriteWorkFile(m_mapPath);
}

void CMainFrame::OnHomePage()
{
    const QString address = HomePageAddress();
    if (address.isEmpty()) {
        platform::MessageBox("ホームページのアドレスが設定されていません。", {}, MB_OK);
        return;
    }
    platform::ShellOpen(address);
}

void CMainFrame::OnHelp() { platform::ShellOpen(platform::ProgramFolder() + "/Chartwise.chm"); }

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

// Asks the window manager first, then checks after 400 ms whether the window really covers the
// screen. The check runs once and does nothing if the request was met.
void CMainFrame::ShowMaximised()
{
    showMaximized();
    // A window manager maximises at once; the wait only delays the fallback.
    constexpr int kWindowManagerAnswerMs = 400;
    QTimer::singleShot(kWindowManagerAnswerMs, this, &CMainFrame::CoverScreenIfStillSmall);
}

// Gives the client rectangle that makes the whole frame fill the available area, or nothing if the
// frame covers it already. With decorations of 4 left, 30 top, 4 right and 4 bottom, an area of
// 1920 x 1080 at (0, 0) gives 1912 x 1046 at (4, 30).
std::optional<QRect> CoveringGeometry(const QRect& frame, const QRect& client, const QRect& available)
{
    if (frame.contains(available))
        return std::nullopt;
    // The frame stays inside the area; its decorations, if any, count.
    const QMargins decorations(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                               frame.bottom() - client.bottom());
    return available.marginsRemoved(decorations);
}

void CMainFrame::CoverScreenIfStillSmall()
{
    QScreen* shown = screen();
    // The user may have restored the window during the wait, in which case it must not be
    // enlarged.
    if (!shown || !(windowState() & Qt::WindowMaximized))
        return;
    const std::optional<QRect> covering = CoveringGeometry(frameGeometry(), geometry(), shown->availableGeometry());
    if (!covering)
        return;
    // setGeometry takes the area without decorations, which is why CoveringGeometry has subtracted
    // them.
    setGeometry(*covering);
}

// Stores placement, map position, drawing options and the defined layer, then empties the table
// and legend. The layer is read through a plain pointer into the legend, so clearing has to stay
// last.
void CMainFrame::SaveProfileAndClear()
{
    // Runs once per frame: a second call would find the layers gone and overwrite the saved map
    // with the empty values.
    if (m_saved)
        return;
    m_saved = true;
    // The position is that of the frame but the size is without decorations, matching move() and
    // resize() in the constructor. Mixing them otherwise would shift or grow the window at each
    // start.
    const QRect frame = frameGeometry();
    platform::WriteProfileInt(kApp, "WinLeft", frame.left());
    platform::WriteProfileInt(kApp, "WinTop", frame.top());
    platform::WriteProfileInt(kApp, "WinWidth", width());
    platform::WriteProfileInt(kApp, "WinHeight", height());
    platform::WriteProfileInt(kApp, "WinType", m_winType);

    CImageObj* defined = m_legend ? m_legend->DefinedLayer() : nullptr;
    if (defined && m_view) {
        double left = 0, top = 0, right = 0, bottom = 0;
        m_view->GetWorldRect(&left, &top, &right, &bottom);
        platform::WriteProfileString(kApp, "WorldLeft", Fixed8(left));
        platform::WriteProfileString(kApp, "WorldTop", Fixed8(top));
        platform::WriteProfileString(kApp, "WorldRight", Fixed8(right));
        platform::WriteProfileString(kApp, "WorldBottom", Fixed8(bottom));
        platform::WriteProfileInt(kApp, "EPSG", m_view->EPSG);
        platform::WriteProfileString(kApp, "Proj4", QString::fromStdString(m_view->Proj4));
        platform::WriteProfileString(kApp, "ProjName", QString::fromStdString(m_view->ProjName));
        platform::WriteProfileString(kApp, "DatumName", QString::fromStdString(m_view->DatumName));
        platform::WriteProfileInt(kApp, "ProjZone", m_view->ProjZone);
    } else {
        // With no defined layer the old entries are overwritten by zeros and empty texts, so the
        // previous map's position does not survive in the profile.
        for (const char* key : {"WorldLeft", "WorldTop", "WorldRight", "WorldBottom"})
            platform::WriteProfileString(kApp, key, Fixed8(0.0));
        platform::WriteProfileInt(kApp, "EPSG", 0);
        for (const char* key : {"Proj4", "ProjName", "DatumName"})
            platform::WriteProfileString(kApp, key, {});
        platform::WriteProfileInt(kApp, "ProjZone", 0);
    }
    if (m_view) {
        platform::WriteProfileInt(kApp, "UpPlus", m_view->UpPlus);
        platform::WriteProfileInt("Settings", "GCJ", m_view->GCJ);
        platform::WriteProfileInt(kApp, "MapCompass", m_view->ShowCompass ? 1 : 0);
        m_view->Compass.SaveProfile();
        platform::WriteProfileInt(kApp, "MapScale", m_view->ShowScaleBar ? 1 : 0);
        m_view->ScaleBar.SaveProfile();
        platform::WriteProfileString(kApp, "MapBKColor", HexColor(m_view->BKGroundColor));
        platform::WriteProfileString(kApp, "SelObjLineColor", HexColor(m_view->SelObjLineColor));
        platform::WriteProfileString(kApp, "SelObjBrushColor", HexColor(m_view->SelObjBrushColor));
        platform::WriteProfileInt(kApp, "UserDrawLineWidth", m_view->UserDrawLineWidth);
        platform::WriteProfileString(kApp, "UserDrawObjColor", HexColor(m_view->UserDrawObjColor));
    }
    if (defined) {
        platform::WriteProfileInt(kApp, "MapIndex", defined->Index);
        platform::WriteProfileString(kApp, "MeshuCode", QString::fromStdString(defined->MeshCode));
        platform::WriteProfileInt(kApp, "MapRangeNum", defined->LevelCount);
        platform::WriteProfileInt(kApp, "MapRange", defined->Level);
    } else {
        // Index -1 stands for no defined layer, with level 1 of 1 beside it.
        platform::WriteProfileInt(kApp, "MapIndex", -1);
        platform::WriteProfileString(kApp, "MeshuCode", {});
        platform::WriteProfileInt(kApp, "MapRangeNum", 1);
        platform::WriteProfileInt(kApp, "MapRange", 1);
    }
    ClearTable();
    if (m_legend)
        m_legend->ClearLayers();
}

// If SaveModified returns false the window stays open, and neither the profile nor the layers have
// been touched yet.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!SaveModified()) {
        event->ignore();
        return;
    }
    SaveProfileAndClear();
    event->accept();
}

// Chooses between two ways to bring the map to the new size: at once for a change made by the
// system, or delayed for a drag, which sends many resizes in a row.
void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!m_view || !isVisible() || isMinimized())
        return;
    // A maximised or full-screen window is sized by the system, never by a
    // drag; nor is the resize that follows a change of state.
    if (m_stateResize || isMaximized() || isFullScreen()) {
        // The flag set by changeEvent is used up by the first resize after it, so the next drag
        // takes the delayed way again.
        m_stateResize = false;
        m_view->RebuildForNewSize();
        return;
    }
    // Created at the first drag and reused. When it fires, sizing is marked as over before the
    // view rebuilds and repaints.
    if (!m_sizeSettle) {
        m_sizeSettle = new QTimer(this);
        m_sizeSettle->setSingleShot(true);
        m_sizeSettle->setInterval(250);
        connect(m_sizeSettle, &QTimer::timeout, this, [this] {
            m_notSizing = 1;
            if (m_view) {
                m_view->RebuildViewBuffer();
                m_view->Invalidate();
            }
        });
    }
    // Each resize starts the 250 ms again. Events at 0, 100 and 200 ms therefore cause a single
    // rebuild at about 450 ms, and m_notSizing stays 0 until then.
    m_notSizing = 0;
    m_sizeSettle->start();
}

void CMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            // A window closed while minimised is stored as type 0, so the next start shows it at
            // normal size.
            m_winType = 0;
        } else {
            m_winType = isMaximized() ? 1 : 0;
            // The new size may come before or after this event; the view
            // rebuilds its buffer once it has it, and no drag is under way.
            if (m_sizeSettle)
                m_sizeSettle->stop();
            m_notSizing = 1;
            // Sends the coming resize down the immediate path even after a restore, when
            // isMaximized() is already false and the resize would pass for a drag.
            m_stateResize = true;
            if (m_view)
                m_view->RebuildForNewSize();
        }
    }
    QMainWindow::changeEvent(event);
}
