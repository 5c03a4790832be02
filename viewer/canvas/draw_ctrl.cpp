/*
 * Runs the paint cycle of the canvas widget and manages the back buffer that its layers draw into.
 * CreateBackBuffer sets the size and the output of a pass, BlitBuffer takes the buffer to that
 * output, and CopyTargetToBuffer goes the other way. For the window no pixels are copied out:
 * paintEvent has the surface put buffer, drawings and bands together. The window context's painter
 * is ended before the surface is changed or read, and the buffer's painter before the buffer is
 * replaced.
 */
#include "viewer/canvas/draw_ctrl.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cmath>

// Other buttons and keys leave no bit, so a left click with Alt held still equals MouseLeftButton,
// while one with Shift gives 0x0005 and fails an exact comparison.
UINT MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MouseLeftButton;
    if (buttons & Qt::RightButton)
        flags |= MouseRightButton;
    if (buttons & Qt::MiddleButton)
        flags |= MouseMiddleButton;
    if (modifiers & Qt::ShiftModifier)
        flags |= MouseShiftKey;
    if (modifiers & Qt::ControlModifier)
        flags |= MouseControlKey;
    return flags;
}

// The window context takes the drawings of m_surface here, so m_surface must stay declared before
// m_windowDC.
CDrawCtrl::CDrawCtrl(QWidget* parent)
    : QWidget(parent)
    , m_backBufferDC(&m_backBuffer)
    , m_windowDC(this, m_surface.Drawings())
{
    m_windowDC.SetBeforePaint([this] { m_surface.FitDrawings(size()); });
    // Qt no longer erases the widget before a paint, so paintEvent has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this Qt reports moves only while a button is down, and the band of a polyline must
    // follow the mouse between clicks.
    setMouseTracking(true);
}

CDrawCtrl::~CDrawCtrl()
{
    // Both painters are ended while the images they draw on still exist.
    m_windowDC.EndPainting();
    m_backBufferDC.EndPainting();
}

// --- Image operations: nothing to draw without CImageCtrl ------------------

void CDrawCtrl::ClearImageArea()
{
}

int CDrawCtrl::DrawImage()
{
    return 0;
}

void CDrawCtrl::DrawImagePart()
{
}

// The count and the palette stay unwritten, so the result must be tested before they are read.
BOOL CDrawCtrl::GetImagePalette(const char*, int*, RGBQUAD*)
{
    return FALSE;
}

BOOL CDrawCtrl::SetImagePalette(const char*, const RGBQUAD*)
{
    return FALSE;
}

void CDrawCtrl::SetImageSourceRect(int, int, int, int)
{
}

void CDrawCtrl::SetImage(const char*, double, double, double, double, int)
{
}

void CDrawCtrl::SetImageGrid(const std::vector<double>&)
{
}

BOOL CDrawCtrl::DrawImageFile(DeviceContext*, const char*, int, int, int, int, int)
{
    return FALSE;
}

BOOL CDrawCtrl::DrawImageFilePart(DeviceContext*, const char*, int, int, int, int, int, int, int, int, int)
{
    return FALSE;
}

int CDrawCtrl::DrawEcwRegion(platform::RasterRegionReader&, double, double, double, double, int, int, int, int, int,
                             int)
{
    return 0;
}

// --- Window -----------------------------------------------------------------

void CDrawCtrl::paintEvent(QPaintEvent*)
{
    // While this is set, WindowChanged and ShowWindowNow do nothing, and a queued outside pass is
    // dropped.
    m_painting = true;
    if (m_drawPending) {
        // Cleared before OnDraw, so that an Invalidate made during the pass still leads to another
        // one.
        m_drawPending = false;
        OnDraw(&m_windowDC);
    }
    m_windowDC.EndPainting();
    QPainter painter(this);
    m_surface.Paint(painter, m_backBuffer, size());
    m_painting = false;
}

// Only the drawings are fitted to the new size; no drawing pass is marked as pending here.
void CDrawCtrl::resizeEvent(QResizeEvent* event)
{
    m_windowDC.EndPainting();
    m_surface.FitDrawings(size());
    QWidget::resizeEvent(event);
}

// Returns without drawing. Several calls before the next paint lead to a single OnDraw.
void CDrawCtrl::Invalidate()
{
    m_windowDC.EndPainting();
    m_surface.ShowBuffer();
    m_drawPending = true;
    update();
}

void CDrawCtrl::RequestDrawOutsidePaint()
{
    if (m_outsidePassQueued)
        return;
    m_outsidePassQueued = true;
    // The timer has the canvas as its context object, so the call is dropped if the canvas is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Reset before the pass, which may then queue another one.
        m_outsidePassQueued = false;
        // Run from the event loop of a dialog that some paint opened: that
        // paint's pass stands, and the next paint asks again.
        if (!m_painting)
            DrawOutsidePaint();
    });
}

void CDrawCtrl::DrawOutsidePaint()
{
    // BlitBuffer and the track drawing go by the output DC, not by the argument of OnDraw, so it
    // is set first.
    SetOutputDC(&m_windowDC);
    OnDraw(&m_windowDC);
}

void CDrawCtrl::WindowChanged()
{
    if (!m_painting)
        update();
}

void CDrawCtrl::ShowWindowNow()
{
    // A drawing pass outside a paint shows each image as it lands.
    if (m_painting)
        return;
    // repaint() runs paintEvent before it returns, and OnDraw with it if a pass is pending.
    if (isVisible())
        repaint();
    else
        update();
}

// --- Back buffer ------------------------------------------------------------

BOOL CDrawCtrl::CreateBackBuffer(DeviceContext* dc, RECT rect)
{
    if (HasBackBuffer() && rect.right == ViewWidth && rect.bottom == ViewHeight)
        return TRUE;
    ReleaseBackBuffer();
    SetDeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    // Set after the release, which would clear an output that is the back buffer itself.
    m_outputDC = dc;
    // The right and bottom edges serve as width and height, so the rectangle is expected to start
    // at 0, 0.
    if (rect.right <= 0 || rect.bottom <= 0)
        return FALSE;
    QImage buffer(rect.right, rect.bottom, QImage::Format_RGB32);
    if (buffer.isNull())
        return FALSE;
    // The buffer measures as the device it was made for when it is itself
    // the output (the image export).
    if (dc && dc->LogicalDpiX() > 0 && dc->LogicalDpiY() > 0) {
        // Dots per inch become dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780.
        buffer.setDotsPerMeterX(qRound(dc->LogicalDpiX() / 0.0254));
        buffer.setDotsPerMeterY(qRound(dc->LogicalDpiY() / 0.0254));
    }
    // A new QImage holds undefined pixels until it is filled.
    buffer.fill(ColorFromRef(BKGroundColor));
    m_backBuffer = buffer;
    return TRUE;
}

void CDrawCtrl::ReleaseBackBuffer()
{
    m_backBufferDC.EndPainting();
    m_backBuffer = QImage();
    // An output that was the buffer goes with it; the drawing methods then find no output and
    // return.
    if (OutputIsBackBuffer())
        m_outputDC = nullptr;
}

BOOL CDrawCtrl::ClearBackBuffer()
{
    QPainter* painter = m_backBufferDC.Painter();
    if (!painter)
        return FALSE;
    painter->save();
    // Source mode replaces the pixels instead of blending. The painter is shared with the layers,
    // hence the save and restore.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(0, 0, ViewWidth, ViewHeight, ColorFromRef(BKGroundColor));
    painter->restore();
    WindowChanged();
    return TRUE;
}

BOOL CDrawCtrl::BlitBuffer()
{
    if (!m_outputDC || !HasBackBuffer())
        return FALSE;
    // The layers have already drawn straight into the output, so this counts as success.
    if (OutputIsBackBuffer())
        return TRUE;
    if (OutputIsWindow()) {
        m_windowDC.EndPainting();
        m_surface.ShowBuffer();
        ShowWindowNow();
        return TRUE;
    }
    QPainter* painter = m_outputDC->Painter();
    if (!painter)
        return FALSE;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(0, 0), m_backBuffer, QRect(0, 0, ViewWidth, ViewHeight));
    painter->restore();
    return TRUE;
}

QImage CDrawCtrl::WindowImage()
{
    m_windowDC.EndPainting();
    return m_surface.Compose(m_backBuffer);
}

BOOL CDrawCtrl::CopyTargetToBuffer()
{
    if (!m_outputDC || !HasBackBuffer())
        return FALSE;
    if (OutputIsBackBuffer())
        return TRUE;
    QImage target;
    if (OutputIsWindow()) {
        m_windowDC.EndPainting();
        target = m_surface.Compose(m_backBuffer);
        // The window now shows exactly the buffer; a rubber band baked into
        // it is erased by drawing it once more, as on the window.
        m_surface.ShowBuffer();
    } else if (QPaintDevice* device = m_outputDC->Device(); device && device->devType() == QInternal::Image) {
        // devType() tells the concrete class, which makes the static_cast valid.
        target = *static_cast<QImage*>(device);
    } else if (device && device->devType() == QInternal::Pixmap) {
        target = static_cast<QPixmap*>(device)->toImage();
    } else {
        // Reached without a device and for devices such as printers, whose pixels cannot be read
        // back.
        return FALSE;
    }
    QPainter* painter = m_backBufferDC.Painter();
    if (!painter)
        return FALSE;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(0, 0), target, QRect(0, 0, ViewWidth, ViewHeight));
    painter->restore();
    return TRUE;
}

// Callers must have checked that there is an output and a back buffer; the output is dereferenced
// here without a test.
void CDrawCtrl::ShowPreview(bool stretch, int x, int y)
{
    if (OutputIsWindow()) {
        m_windowDC.EndPainting();
        if (stretch)
            m_surface.ShowStretched(x, y, ViewWidth, ViewHeight);
        else
            m_surface.ShowShifted(x, y, ViewWidth, ViewHeight);
        WindowChanged();
        return;
    }
    QPainter* painter = m_outputDC->Painter();
    if (!painter)
        return;
    // Other outputs get the preview through a temporary surface, which carries none of the
    // window's drawings or bands.
    WindowSurface preview;
    if (stretch)
        preview.ShowStretched(x, y, ViewWidth, ViewHeight);
    else
        preview.ShowShifted(x, y, ViewWidth, ViewHeight);
    preview.Paint(*painter, m_backBuffer, QSize(ViewWidth, ViewHeight));
}

BOOL CDrawCtrl::StretchPreview(int mx, int my)
{
    if (mx == 0 && my == 0)
        return TRUE;
    if (!m_outputDC || !HasBackBuffer())
        return FALSE;
    ShowPreview(true, mx, my);
    return TRUE;
}
