/*
 * Builds the main window around one table view and routes menu, keyboard and recent-file commands
 * to it through a command table. The view calls back through ViewHost to set the title and status
 * text and to add recent files. The profile links one run to the next: the constructor reads the
 * window placement and recent files from it, and the first close stores the placement again. The
 * view must exist before a command runs, because the handlers use it directly.
 */
#include "apps/tablewright/tablewright_frame.h"

#include "apps/tablewright/tablewright_templates.h"
#include "platform/desktop/grid_ctrl.h"
#include "platform/system/profile.h"
#include "tools/common/ui/about_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace tablewright {
namespace {

const QString kSettings = QStringLiteral("Settings");
// OnRecentFile reads its paths from here, so this must stay the section that CRecentFileList
// writes.
const QString kRecentSection = QStringLiteral("Recent File List");
const char* const kAppTitle = "Tablewright";

// A default QSize is -1 by -1 and so invalid, which selects the primary screen; without a screen
// the size is 1024 by 768. The tests pass a valid size to get fixed numbers.
QSize ScreenSize(const QSize& given)
{
    if (given.isValid())
        return given;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    return {1024, 768};
}

} // namespace

// The default is the middle third of the screen: 1200 by 900 gives a 400 by 300 window at (400,
// 300). A stored rectangle counts only when WinType is 0 or absent; any other value keeps the
// default. The returned winType is 0 in both cases.
WindowPlacement ReadWindowPlacement(const QSize& screen)
{
    const int width = screen.width() / 3;
    const int height = screen.height() / 3;
    WindowPlacement placement {QRect(screen.width() / 3, screen.height() / 3, width, height), 0};
    const int winType = platform::GetProfileInt(kSettings, QStringLiteral("WinType"), 0);
    if (winType == 0) {
        // A missing key falls back to its default one by one. The limits keep the window
        // reachable: a stored left of -32000 becomes 0 and a width of 50 becomes 100.
        placement.rect = QRect(std::max(0, platform::GetProfileInt(kSettings, QStringLiteral("WinLeft"), screen.width() / 3)),
                               std::max(0, platform::GetProfileInt(kSettings, QStringLiteral("WinTop"), screen.height() / 3)),
                               std::max(100, platform::GetProfileInt(kSettings, QStringLiteral("WinWidth"), width)),
                               std::max(100, platform::GetProfileInt(kSettings, QStringLiteral("WinHeight"), height)));
    }
    return placement;
}

// The view receives this frame as its host while m_message is still null, so the view's
// constructor must not call SetStatusText. BuildCommands comes last because it shows the recent
// files read just before it.
CMainFrame::CMainFrame(const QSize& screen, QWidget* parent)
    : QMainWindow(parent)
    , m_commands(new platform::CommandTable(this))
{
    const WindowPlacement placement = ReadWindowPlacement(ScreenSize(screen));
    m_nWinType = placement.winType;
    setGeometry(placement.rect);

    m_view = new CTablewrightView(ViewTemplates {FieldSetupTemplate(), AddDataTemplate()}, *this, this);
    setCentralWidget(m_view);

    m_message = new QLabel(QString::fromUtf8("レディ"));
    statusBar()->addWidget(m_message, 1);
    // The labels are disabled and so drawn grey. As permanent widgets they sit at the right end,
    // where a temporary status message does not cover them.
    for (const char* indicator : {"大文字", "数字", "スクロール"}) {
        auto* label = new QLabel(QString::fromUtf8(indicator));
        label->setEnabled(false);
        statusBar()->addPermanentWidget(label);
    }
    setWindowTitle(QString::fromLatin1(kAppTitle));
    m_recentFiles.ReadList();
    BuildCommands();
}

CMainFrame::~CMainFrame() = default;

// The handlers capture this frame, so the command table must not run one after the frame is gone.
// The menu, keys and prompts come from the tables in tablewright_templates.cpp and are joined to
// the handlers by command number.
void CMainFrame::BuildCommands()
{
    platform::CommandTable& commands = *m_commands;
    commands.OnCommand(ID_FILE_OPEN, [this] { m_view->OnFileOpen(); });
    commands.OnCommand(ID_FILE_SAVE, [this] { m_view->OnFileSave(); });
    commands.OnCommand(ID_FILE_SAVE_AS, [this] { m_view->OnFileSaveAs(); });
    commands.OnCommand(ID_FILE_PRINT, [this] { OnPrint(); });
    commands.OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnPrintPreview(); });
    commands.OnCommand(ID_FILE_PRINT_SETUP, [this] { OnPrintSetup(); });
    commands.OnCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](UINT id) { OnRecentFile(id); });
    commands.OnUpdateCommandUIRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](platform::CmdUI& ui) {
        // Command 57618 asks for list index 2; an empty path there leaves the entry disabled.
        ui.Enable(!m_recentFiles.File(static_cast<int>(ui.Id() - ID_FILE_MRU_FIRST)).isEmpty());
    });
    // Goes through closeEvent, so leaving by the menu stores the placement and asks about edits
    // just as closing the window does.
    commands.OnCommand(ID_APP_EXIT, [this] { close(); });
    // The id is captured by value, since the loop variable is gone by the time a handler runs.
    for (UINT id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL})
        commands.OnCommand(id, [this, id] { m_view->OnCmdMsg(id); });
    commands.OnCommand(ID_FIELD_EDIT, [this] { m_view->OnFieldEdit(); });
    commands.OnCommand(ID_SERIES_DATA, [this] { m_view->OnSeriesData(); });
    commands.OnCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    // The check mark is read from the status bar itself, so there is no second flag to keep in
    // step.
    commands.OnUpdateCommandUI(ID_VIEW_STATUS_BAR, [this](platform::CmdUI& ui) {
        ui.SetCheck(statusBar()->isVisible() ? 1 : 0);
    });
    commands.OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    commands.BuildMenuBar(menuBar(), MainMenu());
    commands.AddAccelerators(MainAccelerators());
    commands.SetPrompts(CommandPrompts());
    m_recentFiles.UpdateMenu(commands, ID_FILE_MRU_FIRST, QString::fromUtf8("最近使ったファイル"));
}

QString CMainFrame::StatusText() const
{
    return m_message->text();
}

void CMainFrame::SetStatusText(const QString& text)
{
    m_message->setText(text);
}

// The path replaces the program name in the title; it is not added to it.
void CMainFrame::SetTableTitle(const QString& path)
{
    setWindowTitle(path);
}

// The list is written at once because OnRecentFile reads the profile: a menu showing entries not
// yet written would open the wrong path.
void CMainFrame::AddRecentFile(const QString& path)
{
    m_recentFiles.Add(path);
    m_recentFiles.WriteList();
    m_recentFiles.UpdateMenu(*m_commands, ID_FILE_MRU_FIRST, QString::fromUtf8("最近使ったファイル"));
}

bool CMainFrame::OpenDbfFile(const QString& path)
{
    return m_view->OpenDbfFile(path);
}

// The entry is read from the profile, not from the list in memory.
void CMainFrame::OnRecentFile(UINT id)
{
    // Profile entries count from 1: command 57617 is the second slot and reads File2.
    const int entry = static_cast<int>(id - ID_FILE_MRU_FIRST) + 1;
    OpenDbfFile(platform::GetProfileString(kRecentSection, QStringLiteral("File%1").arg(entry)));
}

void CMainFrame::OnAppAbout()
{
    toolcommon::ToolAboutInfo about {QString(), QString::fromUtf8("バージョン情報 Tablewright"),
                                     QStringLiteral("Tablewright Version 1.0")};
    toolcommon::CAboutDlg dialog(about, windowIcon(), this);
    dialog.DoModal();
}

void CMainFrame::OnPrint()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog prints nothing.
    if (dialog.exec() == QDialog::Accepted)
        m_view->Print(&printer);
}

void CMainFrame::OnPrintPreview()
{
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // The preview emits this whenever it needs its pages again, so Print can run several times and
    // must draw on the printer it is given.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { m_view->Print(target); });
    preview.exec();
}

void CMainFrame::OnPrintSetup()
{
    QPrinter printer;
    QPageSetupDialog dialog(&printer, this);
    dialog.exec();
}

// The base class handles the event first. Since the frame starts with 0, StorePlacement can write
// only 0 or 1 as WinType.
void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_nWinType = isMaximized() ? 1 : 0;
}

// The keys are those ReadWindowPlacement reads. With WinType 1 the rectangle is written too, but
// the next start ignores it.
void CMainFrame::StorePlacement()
{
    const QRect rect = frameGeometry();
    platform::WriteProfileInt(kSettings, QStringLiteral("WinLeft"), rect.left());
    platform::WriteProfileInt(kSettings, QStringLiteral("WinTop"), rect.top());
    platform::WriteProfileInt(kSettings, QStringLiteral("WinWidth"), rect.width());
    platform::WriteProfileInt(kSettings, QStringLiteral("WinHeight"), rect.height());
    platform::WriteProfileInt(kSettings, QStringLiteral("WinType"), m_nWinType);
}

// Closing cannot be stopped: the placement is stored, then the view asks
// about unsaved edits.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        // Set before OnDestroy, whose question can let further events in: a second close then
        // neither stores the placement nor asks again.
        m_closed = true;
        StorePlacement();
        m_view->OnDestroy();
    }
    event->accept();
}

} // namespace tablewright
