#pragma once
// Tablewright's main window: the view over the whole client area, a status
// bar (message pane and the CAP, NUM and SCRL indicators), the menu and
// accelerators as one command table, the recent-file list of four entries,
// and the window placement kept under "Settings" in the profile.

#include "platform/desktop/command_ids.h"
#include "platform/desktop/recent_file_list.h"
#include "tools/tablewright/tablewright_view.h"

#include <QMainWindow>
#include <QRect>
#include <QSize>

#include <memory>

class QLabel;

namespace tablewright {

// The rectangle the window opens with, from the profile and the screen size;
// `winType` is what the frame starts tracking.
struct WindowPlacement {
    QRect rect;
    int winType = 0;
};
WindowPlacement ReadWindowPlacement(const QSize& screen);

class CMainFrame : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    explicit CMainFrame(const QSize& screen = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CTablewrightView& View() const { return *m_view; }
    platform::CommandTable& Commands() const { return *m_commands; }
    const CRecentFileList& RecentFiles() const { return m_recentFiles; }
    int WinType() const { return m_nWinType; }
    QString StatusText() const;

    // Loads the table (command line, recent files).
    bool OpenDbfFile(const QString& path);
    void OnRecentFile(UINT id);

    void SetTableTitle(const QString& path) override;
    void AddRecentFile(const QString& path) override;
    void SetStatusText(const QString& text) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildCommands();
    void StorePlacement();
    void OnAppAbout();
    void OnPrint();
    void OnPrintPreview();
    void OnPrintSetup();

    int m_nWinType = 0;
    CTablewrightView* m_view;
    platform::CommandTable* m_commands;
    CRecentFileList m_recentFiles;
    QLabel* m_message = nullptr;
    bool m_closed = false;
};

} // namespace tablewright
