/*
 * Draws the map view and keeps its back buffer, scale and status texts in step with its layers.
 * RedrawAll steers drawing: at zero OnDraw copies the back buffer to the screen, otherwise it
 * draws the layers again, then the selection and, on screen, the overlays. Resizing goes through
 * RebuildViewBuffer, which extends the map rectangle at the old scale and asks for a full pass.
 * Drawing relies on OnInitialUpdate, which takes the legend and bars from the host and creates the
 * buffer. Other threads ask for a redraw with RequestFullRedraw and can poll for its end with
 * WaitForFullRedraw.
 */
#include "viewer/view/map_view.h"

#include "platform/system/number_text.h"
#include "platform/system/profile.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QThread>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr UINT kEnabledOnActivate[] = {
    // ファイル(&F)
    42783, 42782, 62144, 62043, 62118,
    // 編集(&E) and its 新規オブジェクト作成
    57601, 62017, 62018, 62085, 62121, 62126, 62036, 62035, 62162, 62113, 62123, 62089, 62156, 62145, 62146,
    62090, 62153, 62154, 62091, 62159,
    // 画面操作(&V); the legend and the table grey the range selection too,
    // so the view must give it back or it stays grey for good.
    57634, 33770, 33771, 33772, 33773, 33774, 33775, 33776, 33777, 33778, 62171, 62032, 62188, 62190, 62025, 62026,
    62184,
};
constexpr UINT kGreyedOnActivate[] = {62019, 62020, 62021, 62134, 62029};

QString ProfileText(const char* key, const char* fallback)
{
    return platform::GetProfileString(QString(), QString::fromLatin1(key), QString::fromLatin1(fallback));
}

COLORREF ProfileColor(const char* key, const char* fallback)
{
    return platform::LeadingHex(ProfileText(key, fallback).toStdString());
}

int HiddenBarHeight(QWidget* bar)
{
    // A visible bar is already outside the client area.
    return bar && bar->isHidden() ? bar->sizeHint().height() : 0;
}

} // namespace

std::span<const UINT> CMapView::ActivationEnabledItems()
{
    return kEnabledOnActivate;
}

std::span<const UINT> CMapView::ActivationGreyedItems()
{
    return kGreyedOnActivate;
}

CMapView::CMapView(QWidget* parent)
    : MapViewCanvas(parent)
{
    decoration::EnsureFontSubstitutes();
    TextEditFont = QFont(QStringLiteral("MS UI Gothic"));
    TextEditFont.setPixelSize(14);
    TextEditFont.setBold(true);
    TextEdit = new QLineEdit(this);
    TextEdit->setObjectName(QString::number(kTextEditId));
    TextEdit->hide();
    connect(TextEdit, &QLineEdit::textChanged, this, &CMapView::OnTextEditChanged);
    // The position panes follow the mouse without a button held.
    setMouseTracking(true);
    // Painting must not wait for a slow tile server; prints and exports still do.
    DownloadTilesInBackground = true;
    // A click has to give the view the focus, because focusInEvent is what sets the menu states.
    setFocusPolicy(Qt::ClickFocus);
}

CMapView::~CMapView() = default;

// --- Drawing ---------------------------------------------------------------------

bool CMapView::LayerDrawsAtScale(CBaseObj* layer, bool definedLimit) const
{
    if (!layer || layer->View != 1)
        return false;
    // Both limits are exclusive: with limits 100 and 500 a layer draws at 250 but not at 100 or
    // 500. Written as a negation so that a NaN scale, for which every comparison is false, also
    // hides the layer.
    if (!(Scale > layer->MinScale && Scale < layer->MaxScale))
        return false;
    // Layers of kind 99 have two further lower limits, and the scale must exceed both. The
    // selection pass turns this check off through definedLimit.
    if (definedLimit && layer->LayerKind == 99) {
        auto* defined = dynamic_cast<CImageObj*>(layer);
        if (defined && !(Scale > defined->GetMinScale() && Scale > defined->MinObjectSize))
            return false;
    }
    return true;
}

void CMapView::OnDraw(DeviceContext* dc)
{
    // RedrawNow and OnPrint call this with the lock already held, so the lock has to allow the
    // same thread to take it again.
    const auto lock = LockDrawing();
    DrawnCount = 0;
    if (!dc)
        return;
    const bool printing = dc->IsPrinting();
    if (!printing) {
        // While the window is being sized the old picture is shown as it is. RedrawAll is left
        // alone, so a pending full pass still happens afterwards.
        if (m_host && !m_host->NotSizing()) {
            // The window grew beyond the old buffer: white until it is rebuilt.
            const RECT client = decoration::ClipBox(dc);
            if (QPainter* painter = dc->Painter()) {
                // With a buffer of 800 by 600 and a clip of 1000 by 700, this fills a strip 200
                // wide on the right, and the next line one 100 high at the bottom.
                painter->fillRect(QRect(ViewRight, 0, client.right - ViewRight, client.bottom), Qt::white);
                painter->fillRect(QRect(0, ViewBottom, client.right, client.bottom - ViewBottom), Qt::white);
            }
            SetOutputDC(dc);
            BlitBuffer();
            return;
        }
        // Nothing has changed since the last full pass, so the buffer is enough. A print skips
        // this shortcut and always draws its layers.
        if (RedrawAll == 0) {
            SetOutputDC(dc);
            BlitBuffer();
            return;
        }
    }

    // DrawLayers hands the layers the view and not the device, and the selection highlight asks
    // for the output device, so it must be set before either runs.
    SetOutputDC(dc);
    Scale = ComputeScale(dc);
    DrawLayers();
    if (ObjectEditOn && SelectedObject >= 0)
        DrawSelectionHighlight();
    // OnPrint draws the sketches, compass, scale bar and attribution itself, placed within the
    // page margins, so a print leaves this block out.
    if (!printing) {
        const RECT clip = decoration::ClipBox(dc);
        if (SketchObjectCount() > 0)
            DrawSketchObjects(dc);
        if (ShowCompass)
            Compass.Draw(dc, clip);
        if (ShowScaleBar && Scale > 0) {
            // Scale times 100 is the denominator of the map scale: 250 stands for 1:25000.
            ScaleBar.SetScale(Scale * 100);
            ScaleBar.Draw(dc, clip);
        }
        if (Tracking && GetOutputDC() == dc) {
            if (MouseMode == MouseTool::Polyline)
                DrawTrackPolyline();
            else if (MouseMode == MouseTool::Polygon)
                DrawTrackPolygon();
        }
        if (AreaSelectOn && GetOutputDC() == dc && !Exporting)
            DrawSelectionRect();
        DrawAttribution(dc);
        UpdateStatusTexts();
        if (dc == GetWindowDC())
            update(); // the overlays drawn on the window show at its next paint
    }
    // Cleared only after the drawing, since WaitForFullRedraw takes zero as the sign that the pass
    // is over. Prints clear it too, which is why OnEndPrinting sets it again.
    RedrawAll = 0;
}

void CMapView::DrawLayers()
{
    if (!Legend)
        return;
    // The last root is drawn first, so the top row of the legend ends up above the others. A row
    // without a layer ends the loop.
    for (int i = Legend->topLevelItemCount() - 1; i >= 0; --i) {
        CBaseObj* layer = CLegendView::LayerOf(Legend->topLevelItem(i));
        if (!layer)
            break;
        // Each layer's result replaces the one before, so DrawnCount ends as that of the last
        // layer drawn and not as a sum.
        if (LayerDrawsAtScale(layer, true))
            DrawnCount = layer->Draw(this);
    }
}

// Runs after DrawLayers has finished, so that no layer covers the highlight. It marks the selected
// object in layers of three kinds that are being edited and visible at this scale, and adds the
// vertex marks in vertex editing.
void CMapView::DrawSelectionHighlight()
{
    if (!Legend)
        return;
    for (int i = Legend->topLevelItemCount() - 1; i >= 0; --i) {
        CBaseObj* layer = CLegendView::LayerOf(Legend->topLevelItem(i));
        if (!layer)
            break;
        const int kind = layer->LayerKind;
        if (!LayerDrawsAtScale(layer, false) || layer->Editing != 1 || (kind != 151 && kind != 152 && kind != 157))
            continue;
        auto* vector = dynamic_cast<CVectorObj*>(layer);
        if (!vector)
            continue;
        vector->DrawSelection(this, GetOutputDC(), SelectedObject);
        if (VertexEditOn)
            vector->ShowSelection(this, SelectedObject, SelectedVertex);
    }
}

void CMapView::DrawAttribution(DeviceContext* dc)
{
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (!defined || defined->Attribution.empty())
        return;
    QPainter* painter = dc->Painter();
    if (!painter)
        return;
    painter->save();
    QFont font(QStringLiteral("MS UI Gothic"));
    // Eight points converted to pixels: at 144 dpi, 8 * 144 / 72 gives 16. The lower bound of 1 is
    // there because Qt rejects a pixel size of zero.
    font.setPixelSize(std::max(1, decoration::MulDiv(8, decoration::DpiY(dc), 72)));
    font.setBold(true);
    painter->setFont(font);
    const QString text = QString::fromStdString(defined->Attribution);
    const RECT clip = decoration::ClipBox(dc);
    const int height = QFontMetrics(font, painter->device()).height();
    decoration::DrawHaloText(*painter, text, clip.left + 25, clip.bottom - height - 10, 1, 0, false);
    painter->restore();
}

void CMapView::SetPane(UINT id, const QString& text)
{
    if (ProgStatusBar)
        ProgStatusBar->SetPaneText(ProgStatusBar->CommandToIndex(id), text);
}

void CMapView::UpdateStatusTexts()
{
    // While the movie tool runs, the progress bar and the first pane keep what they show.
    if (MouseMode != MouseTool::MovieRunning && ProgStatusBar && ProgressBar) {
        ProgressBar->setValue(0);
        ProgStatusBar->SetPaneText(0, QString());
    }
    // 0 and -1 mean there was no device to measure on: the pane keeps the
    // last scale. An extent beyond measure (a refused or damaged work file)
    // has no scale at all, and its value must not wrap into a negative one.
    if (ProgStatusBar && (Scale > 0 || std::isnan(Scale))) {
        const double denominator = Scale * 100;
        // A scale of 250.4 shows 25040. One of 3e7 would give 3e9, above the int limit of
        // 2147483647, so the pane is emptied; NaN fails both comparisons and empties it too.
        const bool sound = denominator >= 1 && denominator <= std::numeric_limits<int>::max();
        SetPane(ID_INDICATOR_SCALE, sound ? QString::number(static_cast<int>(denominator)) : QString());
    }
}

void CMapView::RedrawNow(int)
{
    if (m_host && !m_host->NotSizing())
        return;
    const auto lock = LockDrawing();
    ClearBackBuffer();
    // Without this OnDraw would merely copy the buffer that was just cleared. The pass resets the
    // flag, so the next paint can copy the finished buffer.
    RedrawAll = 1;
    OnDraw(GetBackBufferDC());
}

void CMapView::DrawOutsidePaint()
{
    RedrawAll = 1;
    ClearBackBuffer();
    SetOutputDC(GetWindowDC());
    // The buffer is shown before the pass, not after it: showing it wipes
    // what was drawn on the window, and the pass ends with the compass, the
    // scale bar and the sketches drawn there.
    BlitBuffer();
    OnDraw(GetWindowDC());
    SetOutputDC(GetWindowDC());
    update();
}

QRect CMapView::BufferRect() const
{
    // A view of 800 by 600 with a hidden tool bar 30 high and a visible status bar gets a buffer
    // of 800 by 630.
    const int extra = HiddenBarHeight(ToolBar) + HiddenBarHeight(ProgStatusBar);
    return QRect(0, 0, width(), height() + extra);
}

bool CMapView::BufferFitsView() const
{
    return BackBuffer().size() == BufferRect().size();
}

void CMapView::RebuildForNewSize()
{
    // A buffer that still matches means the widget has not received its new size yet, so the
    // rebuild waits for resizeEvent. Otherwise the size has already changed and the rebuild
    // happens at once.
    m_rebuildAtResize = BufferFitsView();
    if (!m_rebuildAtResize)
        RebuildViewBuffer();
}

void CMapView::resizeEvent(QResizeEvent* event)
{
    MapViewCanvas::resizeEvent(event);
    if (m_rebuildAtResize) {
        m_rebuildAtResize = false;
        RebuildViewBuffer();
    }
}

void CMapView::RebuildViewBuffer()
{
    const auto lock = LockDrawing();
    SetOutputDC(GetWindowDC());
    const QRect buffer = BufferRect();
    RECT client {0, 0, buffer.width(), buffer.height()};
    double left = WorldLeft;
    double top = WorldTop;
    double right = WorldRight;
    double bottom = WorldBottom;
    // Both corners must be converted before SetDeviceRect replaces the old mapping. That keeps the
    // scale: at 2 map units per pixel, widening from 800 to 1000 pixels extends the map from 1600
    // to 2000 units.
    DeviceToWorld(client.left, client.top, &left, &top);
    DeviceToWorld(client.right, client.bottom, &right, &bottom);
    SetDeviceRect(client.left, client.top, client.right, client.bottom);
    SetWorldRect(left, top, right, bottom);
    ReleaseBackBuffer();
    CreateBackBuffer(GetWindowDC(), client);
    // The new buffer holds no map yet, so copying it must wait until a full pass has run.
    RedrawAll = 1;
    Invalidate();
}

void CMapView::SnapToDefinedLevel()
{
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (!defined)
        return;
    double cx = 0.0;
    double cy = 0.0;
    // Read before the scale and the rectangles change and put back at the end, so the view stays
    // over the same point when it takes on the mesh's extent.
    GetWorldCenter(&cx, &cy);
    PixelsPerUnitX = defined->PixelsPerUnitX;
    PixelsPerUnitY = defined->PixelsPerUnitY;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (!defined->GetMeshBounds(defined->GetMeshKeyAt(cx, cy), &left, &top, &right, &bottom))
        return;
    int dl = 0;
    int dt = 0;
    int dr = 0;
    int db = 0;
    GetDeviceRect(&dl, &dt, &dr, &db);
    SetDeviceRectKeepScale(dl, dt, dr, db, left, top, right, bottom);
    SetWorldCenter(cx, cy);
}

// --- Set-up ----------------------------------------------------------------------------

void CMapView::OnInitialUpdate()
{
    // The host may be absent. The legend and the bars then stay as they were, which is why later
    // uses test them for null.
    if (m_host) {
        Legend = m_host->Legend();
        ProgStatusBar = m_host->StatusBar();
        ToolBar = m_host->ToolBar();
        LayerBar = m_host->LayerBar();
    }
    StatusBar = ProgStatusBar;
    ProgressBar = ProgStatusBar ? ProgStatusBar->GetProgressCtrl() : nullptr;
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (defined) {
        defined->StatusBar = StatusBar;
        defined->ProgressBar = ProgressBar;
    }

    TextEdit->setGeometry(0, 0, 14, 14);
    TextEdit->setFont(TextEditFont);
    TextEdit->move(0, 0);
    TextEdit->resize(28, 14);
    const QRect box = TextEdit->contentsRect();
    // QRect::right() is the last column inside, while a RECT ends one past it: a width of 28 from
    // 0 has right() 27 and becomes 28 here.
    TextEditRect = RECT {box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    TextEdit->hide();

    MouseMode = MouseTool::Pan;
    RedrawAll = 1;

    const RECT client {0, 0, width(), height()};
    SetDeviceRect(client.left, client.top, client.right, client.bottom);
    // Starts with one map unit per pixel. This mapping stays in force when the legend has no
    // defined layer.
    SetWorldRect(client.left, client.top, client.right, client.bottom);
    CreateBackBuffer(GetWindowDC(), client);

    if (defined) {
        defined->AttachView(this);
        double bounds[4] = {0.0, 0.0, 0.0, 0.0};
        // The bounds of the layer's current mesh serve as defaults for the extent stored in the
        // profile. They pass through text with eight decimals, as the profile is read as strings.
        defined->GetMeshBounds(defined->MeshCode, &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
        static const char* const keys[4] = {"WorldLeft", "WorldTop", "WorldRight", "WorldBottom"};
        for (int i = 0; i < 4; ++i) {
            const QString text = platform::GetProfileString(
                QString(), QString::fromLatin1(keys[i]), QString::fromStdString(platform::FixedText(bounds[i], 8)));
            bounds[i] = platform::LeadingDecimal(text.toStdString());
        }
        SetDeviceRectKeepScale(client.left, client.top, client.right, client.bottom, bounds[0], bounds[1], bounds[2],
                               bounds[3]);
    }

    if (QSlider* slider = m_host ? m_host->LevelSlider() : nullptr)
        slider->setEnabled(defined != nullptr);
    if (ProgStatusBar) {
        SetPane(ID_INDICATOR_PROGRESS, QString());
        SetPane(ID_INDICATOR_SCALE, QString());
        SetPane(ID_INDICATOR_DEFINED_LAYER, QString());
        QAbstractButton* button = m_host ? m_host->DefinedLayerButton() : nullptr;
        if (button)
            button->setText(QString::fromUtf8("定義済みレイヤー選択"));
        if (defined) {
            SetPane(ID_INDICATOR_SCALE, DrawnCount >= 1 ? QString::number(DrawnCount) : QString());
            const QString name = QString::fromStdString(defined->Name);
            SetPane(ID_INDICATOR_DEFINED_LAYER, name);
            if (button)
                button->setText(name);
        } else if (button) {
            // Without a defined layer the button keeps its general caption and cannot be pressed.
            button->setEnabled(false);
        }
    }

    ShowCompass = platform::GetProfileInt(QString(), QStringLiteral("MapCompass"), 0) != 0;
    Compass.LoadProfile();
    ShowScaleBar = platform::GetProfileInt(QString(), QStringLiteral("MapScale"), 0) != 0;
    ScaleBar.LoadProfile();
    BKGroundColor = ProfileColor("MapBKColor", "0xffffff");
    // A COLORREF holds red in its lowest byte, so the default 0x2068ff is red 255, green 104 and
    // blue 32, an orange.
    SelObjLineColor = ProfileColor("SelObjLineColor", "0x2068ff");
    SelObjBrushColor = ProfileColor("SelObjBrushColor", "0xffff68");
    UserDrawLineWidth = platform::GetProfileInt(QString(), QStringLiteral("UserDrawLineWidth"), 2);
    UserDrawObjColor = ProfileColor("UserDrawObjColor", "0xff0000");
}

void CMapView::OnActivateView(bool activate)
{
    if (activate && m_host)
        m_host->SetMenuItemStates(ActivationEnabledItems(), ActivationGreyedItems());
}

void CMapView::focusInEvent(QFocusEvent* event)
{
    OnActivateView(true);
    MapViewCanvas::focusInEvent(event);
}

BOOL CMapView::OnEraseBkgnd(DeviceContext* dc)
{
    if (QPainter* painter = dc ? dc->Painter() : nullptr) {
        const RECT clip = decoration::ClipBox(dc);
        painter->fillRect(QRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top),
                          ColorFromRef(BKGroundColor));
    }
    return TRUE;
}

// --- Redraw requests from other threads -------------------------------------------------------

void CMapView::RequestFullRedraw()
{
    // Set on the calling thread before anything is queued, so a WaitForFullRedraw that follows
    // does not see an old zero and return too early.
    RedrawAll = 1;
    if (QThread::currentThread() == thread()) {
        Invalidate();
        return;
    }
    // Widgets may be touched only on their own thread, so the repaint is queued to it. If the view
    // is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(this, [this] { Invalidate(); }, Qt::QueuedConnection);
}

bool CMapView::WaitForFullRedraw(int timeoutMs)
{
    // Waiting on the view's own thread would hold up the very paint that clears the flag, so the
    // present state is returned at once.
    if (QThread::currentThread() == thread())
        return RedrawAll == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 5 ms. The flag is tested before the clock, so a timeout of 0 still returns true
    // when no redraw is pending.
    while (RedrawAll != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
