#pragma once
// Chartwise's main window: menu, toolbar and keys 128, the dialog bar with
// the defined-layer button (1002) and the level slider (1000), the status bar
// of seven panes with its progress control, and a splitter of the legend, the
// map view and the attribute table. It restores its placement from the
// application profile when built and writes placement and view settings back
// when it closes. Other parts reach the panes and bars through it.
#include "platform/desktop/recent_file_list.h"
#include "viewer/legend/legend_host.h"
#include "viewer/panes/menu_states.h"
#include "viewer/table/grid_view.h"
#include "viewer/view/map_view.h"

#include "platform/desktop/command_ids.h"

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <optional>

class CDrawCtrl;
class CXml;
class CLegendView;
struct DefinedLayerChoice;
struct NewMapFileFacts;
class CProgStatusBar;
class CSplitterEx;
class QPushButton;
class QSlider;

// The window placement the frame opens with, from the profile's application
// key and the screen size.
struct FramePlacement {
    QRect rect;
    int winType = 0; // the frame's window type after reading "WinType"
};
FramePlacement ReadFramePlacement(const QSize& screen);

// The default placement grown to `needed` where the screen allows, moved
// left and up only as far as it takes to stay on the screen; the first
// window then shows its whole toolbar and status bar.
QRect FitDefaultPlacement(const QRect& rect, const QSize& needed, const QSize& screen);

// The client geometry that makes a window of that frame and client geometry
// fill the available area of its screen; nothing when it does already.
std::optional<QRect> CoveringGeometry(const QRect& frame, const QRect& client, const QRect& available);

// Makes sure the "Settings" paths name something on disk and "GCJ" exists.
void EnsureFrameSettings();

class CMainFrame : public QMainWindow, public LegendHost, public MapViewHost, public GridViewHost {
    Q_OBJECT
public:
    static constexpr UINT kRecentFileFirst = 57616; // entries 1 to 4: 57616 to 57619

    // `screen` overrides the screen size the default placement is taken from.
    explicit CMainFrame(QWidget* parent = nullptr, QSize screen = {});
    ~CMainFrame() override;

    CMapView* View() const { return m_view; }
    CGridView* Table() const { return m_table; }
    CSplitterEx* Splitter() const { return m_splitter; }
    platform::CommandTable& Commands() { return *m_commands; }

    // The work file Save writes to; empty while the map has none.
    QString MapPath() const { return m_mapPath; }
    void SetMapPath(const QString& path) { m_mapPath = path; }
    // Version number of the work file read last (the layers' readers take
    // it from their element's document, WorkFileVersionOf).
    int WorkFileVersion() const { return m_workFileVersion; }
    void SetWorkFileVersion(int version) { m_workFileVersion = version; }
    int WindowType() const { return m_winType; }
    CRecentFileList& RecentFiles() { return m_recentFiles; }

    // --- Map work file (main_frame_work_file.cpp)
    // Reads the work file into the view, the table and the legend and shows
    // every outcome to the user. A file that is refused (unreadable, another
    // root, a newer version) changes nothing. Once accepted the map is
    // replaced; when all sections were read the file becomes the map path,
    // the document title and the first recent file, and the result is true.
    // A read that ends early keeps what it read but leaves the map without
    // a path, so that Save cannot write the half-read map over a file.
    bool ReadWorkFile(const QString& path);
    // Writes the map to `path`, atomically. On success the path becomes the
    // map path, the title and the first recent file; on failure the user is
    // told and nothing of that changes.
    bool WriteWorkFile(const QString& path);
    // True when the map, a layer or the edited layer's data changed since the
    // map was read, saved or started; the view's extent, level and the rows
    // the table shows do not count.
    bool MapChanged();
    // Before the map is closed or replaced: a changed map asks whether to
    // save it (Yes saves, through Save As when it has no path, No drops the
    // changes). False when the user cancelled or the save failed, so that
    // the caller keeps the map.
    bool SaveModified();

    // --- Map commands (main_frame_map_commands.cpp). The On... handlers
    // show their dialogs; the others do the work after the dialog.
    void OnOpenMap();
    void OnRecentFile(UINT id);
    // Reads the dropped work files (last three letters "xml" in any case)
    // one after the other, in order; other files are ignored.
    void OnDropFiles(const QStringList& files);
    void OnNewMap();
    // An empty map in the dialog's coordinate system and extent with a
    // layer of its base file.
    void ApplyNewMap(const NewMapFileFacts& facts);
    void OnSelectDefinedLayer();
    void OnDefinedLayerButton();
    // What both commands do with the dialog's answer; `fromMenu` also
    // labels button 1002 and enables the level slider.
    void ApplyDefinedLayerChoice(const DefinedLayerChoice& choice, bool fromMenu);
    // The level slider's thumb was released.
    void OnLevelTrackbar();
    void OnAllMeshShape();
    void OnViewMeshShape();
    void OnSaveAs();

    // The document title; the caption becomes "<title> - Chartwise".
    void SetDocumentTitle(const QString& title);

    // Shows the window maximised. Where no window manager answers within a
    // moment (a bare X server), the window takes the screen's available
    // area itself (CoverScreenIfStillSmall).
    void ShowMaximised();
    // A window meant to be maximised that does not fill the screen's
    // available area is given it; anything else is left as it is.
    void CoverScreenIfStillSmall();

    // Writes the placement and the view's settings to the profile and empties
    // the table and the legend; closing the window does this once.
    void SaveProfileAndClear();

    // The hosts of the legend, the map view and the table.
    CLegendView* Legend() override { return m_legend; }
    QToolBar* ToolBar() override { return m_toolBar; }
    QWidget* LayerBar() override { return m_dialogBar; }
    bool NotSizing() override { return m_notSizing != 0; }
    CDrawCtrl* MapView() override;
    void RequestFullRedraw() override;
    void ActivateMapView() override;
    CProgStatusBar* StatusBar() override { return m_statusBar; }
    QWidget* DialogBar() override { return m_dialogBar; }
    QSlider* LevelSlider() override { return m_levelSlider; }
    QAbstractButton* DefinedLayerButton() override;
    void ClearTable() override;
    void ShowTableOf(CBaseObj* layer) override;

    // --- Pane commands and menu states (main_frame_panes.cpp)
    // The items the panes greyed or enabled when they became active.
    const MenuStates& PaneMenuStates() const { return m_menuStates; }
    // The focus moved between widgets: the pane left sets its states, then
    // the pane entered.
    void OnPaneActivated(QWidget* previous, QWidget* now);
    // An update handler that greys `id` while a pane has greyed it; `update`
    // decides the rest (enabled when absent).
    void OnUpdateWithMenuState(UINT id, std::function<void(platform::CmdUI&)> update = {});
    void SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed) override;
    bool CommandEnabled(UINT id) override;
    bool RunFrameCommand(UINT id) override;
    QString MapFilePath() override { return m_mapPath; }
    CBaseObj* TableLayer() override;
    void RepaintTable() override;
    CGridView* AttributeTable() override { return m_table; }
    bool ObjectSelectOn() override;
    void CenterOnRecord(int row) override;
    int ChoosePointOrLine(const PointLineQuestion& question) override;
    void ShowFileProperties(CBaseObj* layer) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A drag of the frame's border arrives as a run of resizes: the view
    // waits while they come and rebuilds its buffer once they stop. A
    // change of state (maximise, restore, full screen) rebuilds it as soon
    // as the view has its new size.
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCommands();
    // The sketch objects go into the file that is saved, not into the state
    // the change check compares: they are counted by the list's revision.
    void BuildWorkFile(CXml& document, const QString& folder, const std::string& update, bool withSketches);
    QByteArray MapStateText();
    void RememberSavedState();
    // The work-file picker of Open (open) and Save As (save); nothing when
    // cancelled.
    std::optional<QString> ChooseWorkFile(bool open);
    void BuildBars();
    void BuildPanes();
    void BuildPaneCommands();
    void OnSave();
    void BuildMapCommands();
    void ShowDefinedLayerName();
    void AddRecentFile(const QString& path);
    void OnHomePage();
    void OnHelp();
    void OnAbout();

    int m_notSizing = 1;
    bool m_stateResize = false; // the next resize follows a change of state
    QTimer* m_sizeSettle = nullptr;
    QString m_programDataPath;
    bool m_fontFound = false;
    int m_fontId = -1;
    QString m_mapPath;
    CRecentFileList m_recentFiles;
    int m_workFileVersion = 0;
    int m_winType = 0;
    bool m_saved = false;
    QByteArray m_savedState;
    unsigned m_savedSketchRevision = 0;
    bool m_newMapUnsaved = false; // built by the new-map command and not yet saved
    CProgStatusBar* m_statusBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_dialogBar = nullptr;
    QPushButton* m_definedButton = nullptr;
    QSlider* m_levelSlider = nullptr;
    CSplitterEx* m_splitter = nullptr;
    CLegendView* m_legend = nullptr;
    CMapView* m_view = nullptr;
    CGridView* m_table = nullptr;
    platform::CommandTable* m_commands = nullptr;
    MenuStates m_menuStates;
};
