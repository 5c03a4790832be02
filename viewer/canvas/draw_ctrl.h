#pragma once
// The map canvas: the widget that the map view derives from (through
// CImageCtrl). On top of the world/device transform of CanvasGeometry it
// keeps the back buffer that layers draw into, the output device context that
// drawing goes to (the window, a printer, or the back buffer itself), the
// mouse tracking of the map tools with its rubber bands and previews, the
// clicked track with its ground measures, and the selection rectangle.
//
// The window never loses what it shows: a paint shows the back buffer as last
// copied (or shifted or stretched while a pan or zoom is previewed), what was
// drawn through the window's device context since, and the rubber bands of
// the inverting pen over both. OnDraw runs on the first paint and on the
// paint that follows Invalidate(), with the window's context; a repaint in
// between only shows the window again. Copying the back buffer to the window
// outside a paint shows it at once, so a drawing pass run from a command
// builds up visibly. Everything runs on the user-interface thread; nothing
// else may draw into the back buffer while a drawing pass runs.

#include "platform/system/win_types.h"
#include "viewer/canvas/canvas_geometry.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/canvas/window_surface.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QProgressBar;
class QStatusBar;
struct RGBQUAD;

namespace platform {
class RasterRegionReader;
}

struct TrackPoint {
    double x = 0.0; // world
    double y = 0.0;
};

// One record of a vertex drag, in device pixels; flag 1 marks it present
// (for the dragged vertex: a drag is under way).
struct VertexDragPoint {
    int flag = 0;
    double x = 0.0;
    double y = 0.0;
};

// The map view's tools, by the values stored in MouseMode.
enum class MouseTool : int {
    Select = 0,
    Pan = 1,
    ZoomDrag = 2,
    ImageNativeScale = 4,
    ZoomIn = 5,
    ZoomOut = 6,
    RangeDisplay = 7,
    RangeSelect = 8,
    Point = 9,
    TwoPointLine = 10,
    RectangleLine = 11,
    CircleLine = 12,
    Polyline = 13,
    RectanglePolygon = 15,
    CirclePolygon = 16,
    Polygon = 17,
    Text = 18,
    MovieRunning = 19,
};

// Button and key bits that the tracking operations receive with a point;
// "the left button" means the flags are exactly MouseLeftButton.
enum MouseKeys : UINT {
    MouseLeftButton = 0x0001,
    MouseRightButton = 0x0002,
    MouseShiftKey = 0x0004,
    MouseControlKey = 0x0008,
    MouseMiddleButton = 0x0010,
};
UINT MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

class CDrawCtrl : public QWidget, public CanvasGeometry {
    Q_OBJECT
public:
    explicit CDrawCtrl(QWidget* parent = nullptr);
    ~CDrawCtrl() override;

    // The image operations; CImageCtrl implements them all.
    virtual void ClearImageArea();
    virtual int DrawImage(); // 0 here: nothing drawn
    virtual void DrawImagePart();
    virtual BOOL GetImagePalette(const char* path, int* count, RGBQUAD* palette);
    virtual BOOL SetImagePalette(const char* path, const RGBQUAD* palette);
    virtual void SetImageSourceRect(int left, int top, int width, int height);
    virtual void SetImage(const char* path, double x1, double y1, double x2, double y2, int directory);
    // After SetImage, for a tile whose grid is turned or bent against the
    // map: the world positions (x, y pairs) of an evenly spaced grid of
    // (n + 1) x (n + 1) points over the picture, row by row from its
    // top-left corner to its bottom-right one. Each of its n x n cells is
    // then drawn through its four corners instead of the rectangle.
    virtual void SetImageGrid(const std::vector<double>& grid);
    virtual BOOL DrawImageFile(DeviceContext* dc, const char* path, int x, int y, int width, int height,
                               int directory);
    virtual BOOL DrawImageFilePart(DeviceContext* dc, const char* path, int x, int y, int width, int height,
                                   int srcX, int srcY, int srcWidth, int srcHeight, int directory);
    // Decodes the pixel window (corners included) of the reader at
    // outputWidth x outputHeight and stretches it onto the world rectangle,
    // (left, top) being the map side of the window's first corner. 1 when
    // something was drawn; 0 here.
    virtual int DrawEcwRegion(platform::RasterRegionReader& reader, double left, double top, double right,
                              double bottom, int srcLeft, int srcTop, int srcRight, int srcBottom, int outputWidth,
                              int outputHeight);

    // --- State read and set by the map view ------------------------------
    std::vector<TrackPoint> TrackPoints; // clicked vertices (and the object clipboard)
    COLORREF BKGroundColor = RGB(255, 255, 255);
    COLORREF SelObjLineColor = RGB(255, 255, 0);
    COLORREF SelObjBrushColor = RGB(0, 0, 255);
    int UserDrawLineWidth = 2;                // rubber bands, tracked lines, new sketches
    COLORREF UserDrawObjColor = RGB(255, 0, 0);
    MouseTool MouseMode = MouseTool::Select;
    BYTE AreaSelectOn = 0;
    BYTE ObjectEditOn = 0;
    BYTE VertexEditOn = 0;
    BYTE Exporting = 0; // an image export or a movie file's frames are being drawn
    BYTE Tracking = 0; // a figure is being tracked with the mouse
    POINT PressPoint;  // device
    POINT DragOffset;  // non-zero only between a left-button move and the release
    POINT LastPoint;
    double SelectLeft = 0.0; // world selection rectangle of the last selection drag
    double SelectTop = 0.0;
    double SelectRight = 0.0;
    double SelectBottom = 0.0;
    VertexDragPoint VertexPrev;
    VertexDragPoint VertexDragged;
    VertexDragPoint VertexNext;
    // The main frame's status bar and its progress control, given to the
    // view by the frame; layers take them when attached (null without a frame).
    QStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    // A drawing pass on the window leaves missing tiles to background
    // downloads, which ask for RequestFullRedraw when tiles arrive; off, and
    // in every pass to another target (printer, back buffer), the pass
    // waits for its tiles.
    bool DownloadTilesInBackground = false;

    // Every layer is drawn again at the next paint; user-interface thread.
    virtual void RequestFullRedraw() { Invalidate(); }

    int TrackPointCount() const { return static_cast<int>(TrackPoints.size()); }
    // Tile layers fetch missing tiles except during a running movie, whose
    // exported frames still wait for theirs.
    bool FetchesTiles() const { return MouseMode != MouseTool::MovieRunning || Exporting; }

    // --- Device contexts ----------------------------------------------------
    // The window's context lives as long as the canvas; drawing through it
    // shows on the window at the next paint.
    DeviceContext* GetWindowDC() { return &m_windowDC; }
    DeviceContext* GetBackBufferDC() { return &m_backBufferDC; }
    DeviceContext* GetOutputDC() const { return m_outputDC; }
    void SetOutputDC(DeviceContext* dc) { m_outputDC = dc; }
    bool OutputIsWindow() const { return m_outputDC == &m_windowDC; }
    bool OutputIsBackBuffer() const { return m_outputDC == &m_backBufferDC; }
    const QImage& BackBuffer() const { return m_backBuffer; }
    // The window's pixels as shown now, over the back buffer's area.
    QImage WindowImage();
    bool HasBackBuffer() const { return !m_backBuffer.isNull(); }
    // The window is erased and OnDraw runs at the next paint.
    void Invalidate();
    // True while a paint of the window runs (and OnDraw within it).
    bool IsPainting() const { return m_painting; }
    // A layer that must ask the user before it draws cannot open a modal
    // dialog inside a paint: its event loop would paint the other panes
    // into the window's backing store in the middle of this pass. It asks
    // for this instead: one full drawing pass outside any paint, as soon as
    // the event loop is free (DrawOutsidePaint), however often it is asked.
    void RequestDrawOutsidePaint();

    // --- Back buffer --------------------------------------------------------
    // (Re)creates the back buffer for dc and the client rectangle, keeping it
    // when the size is unchanged, and makes dc the output DC. FALSE when the
    // bitmap cannot be made (an empty or too large rectangle).
    BOOL CreateBackBuffer(DeviceContext* dc, RECT rect);
    void ReleaseBackBuffer();
    BOOL ClearBackBuffer();
    // Copies the back buffer onto the output DC; the reverse. FALSE without
    // a back buffer or an output DC (and, for the reverse, from a printer).
    BOOL BlitBuffer();
    BOOL CopyTargetToBuffer();
    // Wheel and zoom-drag preview: the buffer's rectangle widened by mx, my
    // on each side, stretched onto the output.
    BOOL StretchPreview(int mx, int my);

    // --- Mouse tracking -----------------------------------------------------
    void AddTrackPoint(UINT flags, int x, int y);
    void TrackMouseMove(UINT flags, int x, int y);
    void FinishMouseTrack(UINT flags, int x, int y);
    void GetTrackStartWorld(double* x, double* y) const;
    void GetTrackEndWorld(double* x, double* y) const;
    void DrawTrackPolyline();
    void DrawTrackPolygon();
    void RedrawTrack();
    // Ground measures of the track points on the map's ellipsoid. With fewer
    // than 2 points nothing is written. *total and *perimeter are added to.
    // The azimuth of the last segment is in degrees clockwise from north, on
    // the ellipsoid where the map has a system;
    // the area is geodesic, positive when the points run counter-clockwise;
    // from 3 points on, the perimeter is that of the closed geodesic ring.
    void MeasureTrackLength(double* total, double* last, double* azimuth) const;
    void MeasureTrackArea(double* perimeter, double* last, double* area) const;
    void SetSelectionRect(int x, int y);
    // TRUE when a selection rectangle exists.
    BOOL GetSelectionRect(double* left, double* top, double* right, double* bottom) const;
    void DrawSelectionRect();

protected:
    virtual void OnDraw(DeviceContext* dc) = 0;
    // The pass RequestDrawOutsidePaint asked for; this one draws through
    // the window's context.
    virtual void DrawOutsidePaint();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Figure = WindowSurface::InvertedFigure;

    // The window changed: shown at once outside a paint, else by the paint under way.
    void ShowWindowNow();
    void WindowChanged();
    void DrawInverted(Figure::Shape shape, POINT from, POINT to);
    void DrawVertexDragBand(POINT at);
    void ShowPreview(bool stretch, int x, int y);
    QPen TrackPen() const;
    std::vector<LonLat> TrackLonLat() const;
    void MeasureTrack(const std::vector<LonLat>& points, double* total, double* last) const;
    QPoint DevicePoint(double x, double y) const;

    QImage m_backBuffer;
    DeviceContext m_backBufferDC;
    WindowSurface m_surface;
    DeviceContext m_windowDC;
    DeviceContext* m_outputDC = nullptr;
    bool m_painting = false;
    bool m_drawPending = true;
    bool m_outsidePassQueued = false;
};
