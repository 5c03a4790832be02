#pragma once
// The map view: the middle pane of the main window, between the legend and
// the attribute table. It decides which layers draw, in which order and what
// is drawn over them; every layer draws itself through the canvas.
//
// A full redraw (the next paint after RedrawAll was set and the view
// invalidated, every print page, and RedrawNow) computes the scale, walks the
// legend's root items from the bottom up and draws each visible layer whose
// scale range strictly contains the scale, then the selection highlight of
// an edited object, the sketch objects, compass, scale bar, tracked line,
// selection rectangle and the background layer's attribution (on screen
// only), and the status texts. A plain repaint only copies the back buffer;
// so does every paint while the frame is being moved or sized.
//
// Drawing runs on the user-interface thread and is serialised on the view
// (LockDrawing). RedrawAll is atomic: a worker asks for a finished picture
// with RequestFullRedraw and waits with WaitForFullRedraw until the view
// has drawn. The frame reaches the view through MapViewHost; without a host
// the view draws alone and skips the status texts and the bars.

#include "platform/desktop/command_ids.h"
#include "platform/formats/xml.h"
#include "platform/system/win_types.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/decorations/compass.h"
#include "viewer/decorations/scale_bar.h"
#include "viewer/dialogs/print.h"
#include "viewer/sketch/sketch_canvas.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_request.h"

#include <QFont>
#include <QRect>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CBaseObj;
class CGridView;
class CLegendView;
class CMapSetupSettings;
class CVectorObj;
class CProgStatusBar;
class QAbstractButton;
class QLineEdit;
class QPoint;
class QPrinter;
class QSlider;

// The canvas the map view is built on.
using MapViewCanvas = SketchCanvas;

// What the view needs of the main window; every part may be absent.
class MapViewHost {
public:
    virtual ~MapViewHost() = default;
    virtual CLegendView* Legend() { return nullptr; }
    virtual CProgStatusBar* StatusBar() { return nullptr; }
    // Only its height and whether it is hidden are used.
    virtual QWidget* ToolBar() { return nullptr; }
    virtual QWidget* LayerBar() { return nullptr; }                   // dialog bar
    virtual QSlider* LevelSlider() { return nullptr; }                // trackbar 1000
    virtual QAbstractButton* DefinedLayerButton() { return nullptr; } // button 1002
    // False while the user moves or sizes the frame.
    virtual bool NotSizing() { return true; }
    // The menu bar's items when the view becomes the active pane.
    virtual void SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed)
    {
        (void)enabled;
        (void)greyed;
    }
    // The attribute table that object selection fills.
    virtual CGridView* AttributeTable() { return nullptr; }
    // The popup of the entries at a global point; the chosen command, 0 none.
    virtual UINT TrackPopupMenu(std::span<const platform::MenuEntry> menu, const QPoint& global);
    virtual bool CommandEnabled(UINT id)
    {
        (void)id;
        return true;
    }
    // The path of the map's work file; empty for a map not saved yet.
    virtual QString MapFilePath() { return {}; }
    // Runs a command the view does not handle itself; false when none does.
    virtual bool RunFrameCommand(UINT id)
    {
        (void)id;
        return false;
    }
};

class CMapView : public MapViewCanvas {
    Q_OBJECT
public:
    // Menu items enabled and greyed when the view becomes the active pane.
    static std::span<const UINT> ActivationEnabledItems();
    static std::span<const UINT> ActivationGreyedItems();
    static constexpr int kTextEditId = 100;

    explicit CMapView(QWidget* parent = nullptr);
    ~CMapView() override;

    void SetHost(MapViewHost* host) { m_host = host; }
    MapViewHost* Host() const { return m_host; }

    // --- State of the view (the canvas's fields are the rest)
    int SelectedObject = -1; // of the edited layer; -1 none
    int SelectedVertex = -9; // -9 vertex editing off, -1 on but none picked
    bool ShowScaleBar = true;
    bool ShowCompass = true;
    QLineEdit* TextEdit = nullptr; // the text tool's box, child id 100
    std::string TextEditText;
    QFont TextEditFont;
    RECT TextEditRect;
    CPrint PrintSettings; // printer, paper and margins of the map's print
    CWScaleBar ScaleBar;
    CCompass Compass;
    // 1: the next paint on the screen redraws every layer; 0: it copies the
    // back buffer. Only OnDraw clears it.
    std::atomic<int> RedrawAll {1};
    int DrawnCount = 0; // result of the last layer drawn by the last full redraw
    CLegendView* Legend = nullptr;
    QWidget* ToolBar = nullptr;
    QWidget* LayerBar = nullptr;
    int PreviewActive = 0;
    BYTE ObjectSelectOn = 0; // a click picks a feature for the attribute table
    int EditModified = 0;    // the edited layer changed since it was saved

    // Paints, prints or redraws into the back buffer, as the DC asks.
    void OnDraw(DeviceContext* dc) override;
    // A full redraw into the cleared back buffer, nothing shown on the
    // screen; nothing while the frame is moved or sized.
    void RedrawNow(int unused = 0) override;
    // The back buffer for the client size, keeping scale and top-left corner.
    void RebuildViewBuffer();
    // After the window changed its state: the buffer is rebuilt at once when
    // the view has a new size already, else at its next resize.
    void RebuildForNewSize();
    // The back buffer has the size RebuildViewBuffer gives it.
    bool BufferFitsView() const;
    // The background layer's native resolution around the same centre.
    void SnapToDefinedLevel();
    void OnInitialUpdate();
    void OnActivateView(bool activate);
    // Fills the DC with the background colour; TRUE.
    BOOL OnEraseBkgnd(DeviceContext* dc);

    // From any thread: RedrawAll set and the view invalidated on the
    // user-interface thread.
    void RequestFullRedraw() override;
    // From a worker: true once RedrawAll is 0, false after the timeout (and
    // at once on the user-interface thread, which would never draw).
    bool WaitForFullRedraw(int timeoutMs);

    // The user's sketch objects and the fill of new figures are the canvas's
    // (sketch_canvas.h).
    int SketchObjectCount() const { return Sketches.ObjectCount(); }
    // Draws the list with dc as the output DC (map_view_sketches.cpp).
    void DrawSketchObjects(DeviceContext* dc);
    // Commands 62113 save, 62162 load and 62123 delete all (map_view_sketches.cpp).
    void OnSaveSketchObjects();
    void OnLoadSketchObjects();
    void OnDeleteAllSketchObjects();

    // The work file's "Map" element: extent, resolution, coordinate system
    // and colours, then the printer, compass and scale bar. Writing appends
    // it to `parent`; reading stores every value, then the first "Printer",
    // "Compass" and "ScaleBar" of the whole document, then applies the
    // device and world rectangles and the centre. A missing element (or a
    // null node) throws XmlElementMissing; what was read before it stays.
    void WriteMapXml(CXml* document, CXmlNode parent);
    void ReadMapXml(CXmlNode map);

    // --- Mouse tools, editing commands and the context menu
    // (map_view_mouse.cpp). Points are device pixels of the view.
    void OnLButtonDown(UINT flags, POINT point);
    void OnLButtonUp(UINT flags, POINT point);
    void OnLButtonDblClk(UINT flags, POINT point);
    void OnMouseMove(UINT flags, POINT point);
    void OnMouseWheel(UINT flags, int delta);
    // True when the key was handled.
    bool OnKeyDown(int key);
    void OnTextEditChanged(const QString& text);
    // Centres the map on the feature of the 1-based table row and marks it.
    void CenterOnRecord(int row);
    // The tool, switch and editing commands; true when the id is one of them.
    bool OnCmdMsg(UINT id);
    static std::span<const UINT> CommandIds();
    // Enabled state and check mark of one of CommandIds().
    void OnUpdateCommand(platform::CmdUI& ui) const;
    static std::span<const platform::MenuEntry> ContextMenu(); // menu 177
    // Takes a figure of the drawing tools into the sketch list.
    void AddSketch(SketchRequest request);

    // True when the layer draws at the view's current scale. The defined
    // layer's own lower limit counts only in the layer walk.
    bool LayerDrawsAtScale(CBaseObj* layer, bool definedLimit) const;

    // --- Printing (map_print.cpp). One page: the layers at the screen's
    // scale about the screen's centre inside the margins, the sketch
    // objects, a frame, compass, scale bar and attribution.
    // 57607, no print dialog. Without a printer it asks for a PDF file
    // (Documents/Chartwise/<map name>.pdf offered) and says where it went.
    void OnFilePrint();
    // Prints one page on the job, which OnPreparePrinting or the caller set
    // up; false when nothing could be painted on it.
    bool PrintMap(QPrinter* job);
    bool OnPreparePrinting(QPrinter* job);
    void OnBeginPrinting(DeviceContext* dc, QPrinter* job);
    void OnPrint(DeviceContext* dc);
    void OnEndPrinting(DeviceContext* dc);
    void OnFilePrintPreview();                  // 57609
    // The open preview's frame; null while none is open.
    QWidget* PreviewFrame() const;
    void OnPreviewClosed();

    // --- Map view commands (map_view_commands.cpp): screen copy,
    // image exports, the map dialogs and the printer set-up.
    static std::span<const UINT> MapCommandIds();
    void OnMapCommand(UINT id);
    void OnUpdateMapCommand(platform::CmdUI& ui) const;
    void OnEditCopy();          // 57634
    void OnSaveViewImage();     // 42783
    void OnSaveSelectedImage(); // 42782
    void OnSaveMeshImages();    // 62144
    void OnSelectAreaCheck();   // 62171
    void OnMapSettings();       // 62025
    void OnProjectionInfo();    // 62026
    void OnSetScale();          // 62184
    void OnStartMovie();        // 62043
    // The save dialog of the two image exports; an empty path on cancel.
    QString AskImagePath();
    // The save dialog of a print without a printer; an empty path on cancel.
    QString AskPdfPath();
    // What the commands do after their dialogs; true when an image was saved.
    bool ExportViewImage(const QString& path);
    bool ExportSelectedImage(const QString& path);
    // The scale command's checks and work for the value s (metres per cm).
    void ApplyScale(double s);
    // The map settings dialog's members from the view and back after OK.
    void FillMapSettings(CMapSetupSettings& dialog) const;
    void ApplyMapSettings(const CMapSetupSettings& dialog);

protected:
    // A full redraw from a cleared back buffer, shown as it builds up.
    void DrawOutsidePaint() override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DrawLayers();
    void DrawSelectionHighlight();
    void DrawAttribution(DeviceContext* dc);
    void UpdateStatusTexts();
    void SetPane(UINT id, const QString& text);
    // Mouse tools (map_view_mouse.cpp)
    CBaseObj* SelectedLayer() const;
    CVectorObj* EditedLayer(std::initializer_list<int> kinds) const;
    void ShowStatus(const QString& text);
    bool SelectForVertexEdit(UINT flags, POINT point);
    bool SelectForObjectEdit(UINT flags, POINT point);
    void SelectForAttributes(UINT flags, POINT point);
    void TwoClickFigure(UINT flags, POINT point);
    void ClickedPoint(UINT flags, POINT point);
    void ApplyDefinedLevel(int level);
    void DeletePickedVertex();
    void SetObjectEdit(bool on);
    void ToggleVertexEdit();

    QRect BufferRect() const;

    MapViewHost* m_host = nullptr;
    bool m_rebuildAtResize = false;
    QWidget* m_previewFrame = nullptr;
};
