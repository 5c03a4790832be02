// The map view's mouse tools, keys, text box and context menu, and the
// commands that choose the tools and edit the objects of an editable layer.
#include "viewer/view/map_view.h"

#include "platform/desktop/message_box.h"
#include "viewer/canvas/position_text.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/menu_states.h"
#include "viewer/panes/popup_menu.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/table/grid_view.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A track layer's table has one row per part: it follows deletions and pastes.
void ReloadTableOf(CGridView* table, CBaseObj* layer)
{
    // Another layer's table is left alone; the rebuild is for a table that already shows the layer
    // just edited.
    if (!table || !layer || table->LinkedLayer != layer)
        return;
    table->LinkedLayer = nullptr;
    table->ShowLayerTable(layer);
}

// These ids are shared by the command list, the context menu and OnCmdMsg. The ones that pick a
// tool are handled through kModeCommands, the others by the switch in OnCmdMsg.
enum ViewCommand : UINT {
    ID_SELECT_NONE = 33770,
    ID_PAN = 33771,
    ID_ZOOM_DRAG = 33772,
    ID_ZOOM_IN = 33773,
    ID_ZOOM_OUT = 33774,
    ID_ZOOM_BOX = 33775,
    ID_NATIVE_SCALE = 33776,
    ID_AREA_SELECT = 33778,
    ID_POINT = 62089,
    ID_TWO_POINT_LINE = 62156,
    ID_RECTANGLE_LINE = 62145,
    ID_CIRCLE_LINE = 62146,
    ID_POLYLINE = 62090,
    ID_RECTANGLE_POLYGON = 62153,
    ID_CIRCLE_POLYGON = 62154,
    ID_POLYGON = 62091,
    ID_TEXT = 62159,
    ID_OBJECT_SELECT = 62032,
    ID_OBJECT_EDIT = 62188,
    ID_VERTEX_EDIT = 62190,
    ID_DELETE_OBJECT = 62197,
    ID_DELETE_VERTEX = 62198,
    ID_COPY_OBJECT = 62202,
    ID_PASTE_OBJECT = 62204,
    ID_SAVE_EDITED_LAYER = 62207,
};

struct ModeCommand {
    UINT id;
    MouseTool mode;
};
// OnCmdMsg looks up the tool to choose here and OnUpdateCommand the check mark, so one row serves
// both. A new tool command also belongs in kCommandIds. Area selection is missing on purpose: it
// is a switch with a flag of its own.
constexpr ModeCommand kModeCommands[] = {
    {ID_SELECT_NONE, MouseTool::Select},
    {ID_PAN, MouseTool::Pan},
    {ID_ZOOM_DRAG, MouseTool::ZoomDrag},
    {ID_NATIVE_SCALE, MouseTool::ImageNativeScale},
    {ID_ZOOM_IN, MouseTool::ZoomIn},
    {ID_ZOOM_OUT, MouseTool::ZoomOut},
    {ID_ZOOM_BOX, MouseTool::RangeDisplay},
    {ID_POINT, MouseTool::Point},
    {ID_TWO_POINT_LINE, MouseTool::TwoPointLine},
    {ID_RECTANGLE_LINE, MouseTool::RectangleLine},
    {ID_CIRCLE_LINE, MouseTool::CircleLine},
    {ID_POLYLINE, MouseTool::Polyline},
    {ID_RECTANGLE_POLYGON, MouseTool::RectanglePolygon},
    {ID_CIRCLE_POLYGON, MouseTool::CirclePolygon},
    {ID_POLYGON, MouseTool::Polygon},
    {ID_TEXT, MouseTool::Text},
};

// The tools whose clicks collect track points into a figure or a measure.
bool CollectsTrack(MouseTool mode)
{
    switch (mode) {
    case MouseTool::Point:
    case MouseTool::TwoPointLine:
    case MouseTool::RectangleLine:
    case MouseTool::CircleLine:
    case MouseTool::Polyline:
    case MouseTool::RectanglePolygon:
    case MouseTool::CirclePolygon:
    case MouseTool::Polygon:
    case MouseTool::Text:
        return true;
    default:
        return false;
    }
}

// Holds the 16 tool commands of kModeCommands and the nine that the switch in OnCmdMsg handles.
// The two places have to stay in step with this list.
constexpr UINT kCommandIds[] = {
    ID_SELECT_NONE, ID_PAN, ID_ZOOM_DRAG, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_BOX, ID_NATIVE_SCALE,
    ID_AREA_SELECT, ID_POINT, ID_TWO_POINT_LINE, ID_RECTANGLE_LINE, ID_CIRCLE_LINE, ID_POLYLINE,
    ID_RECTANGLE_POLYGON, ID_CIRCLE_POLYGON, ID_POLYGON, ID_TEXT, ID_OBJECT_SELECT, ID_OBJECT_EDIT,
    ID_VERTEX_EDIT, ID_DELETE_OBJECT, ID_DELETE_VERTEX, ID_COPY_OBJECT, ID_PASTE_OBJECT, ID_SAVE_EDITED_LAYER,
};

// The last three entries are map commands that OnCmdMsg does not know; contextMenuEvent passes
// them on to the host.
const platform::MenuEntry kContextMenu[] = {
    {0, "選択図形削除", ID_DELETE_OBJECT},
    {0, "選択図形コピー", ID_COPY_OBJECT},
    {0, "コピー図形貼り付け", ID_PASTE_OBJECT},
    {0, "選択図形頂点削除", ID_DELETE_VERTEX},
    {0, "マップスタイル変更", 62025},
    {0, "マップ投影情報表示", 62026},
    {0, "マップスケール設定", 62184},
};

bool KindIn(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A press and release this many pixels apart or closer count as a click.
constexpr int kClickSlop = 5;

bool IsTwoClickTool(MouseTool mode)
{
    // Point, polyline and polygon are left out because they take their clicks one by one in
    // ClickedPoint. OnLButtonUp also uses this test to let a drag finish a figure.
    switch (mode) {
    case MouseTool::TwoPointLine:
    case MouseTool::RectangleLine:
    case MouseTool::CircleLine:
    case MouseTool::RectanglePolygon:
    case MouseTool::CirclePolygon:
    case MouseTool::Text:
        return true;
    default:
        return false;
    }
}

bool IsNavigationTool(MouseTool mode)
{
    // The test goes by enum number, so the navigation tools must keep the values 1 to 7.
    // Renumbering MouseTool, or putting another tool in that range, changes what a release of the
    // button does.
    const int value = static_cast<int>(mode);
    return value >= 1 && value <= 7;
}

// The layer's vertex methods work on this copy of the canvas's three vertex marks. Each caller
// that passes it on has to write the result back with StoreHitRecord, or the canvas keeps the old
// neighbours.
VertexHitRecord HitRecordOf(const CDrawCtrl& view)
{
    return VertexHitRecord {view.VertexPrev, view.VertexDragged, view.VertexNext};
}

void StoreHitRecord(CDrawCtrl& view, const VertexHitRecord& hit)
{
    view.VertexPrev = hit.previous;
    view.VertexDragged = hit.vertex;
    view.VertexNext = hit.next;
}

QString DmsText(double degrees, const char* positive, const char* negative)
{
    const DmsParts dms = DmsForDisplay(degrees);
    // The sign picks the letter, and 0 counts as positive, so the equator reads N and the prime
    // meridian E.
    return QString::asprintf("%s%d度%d分%.2f秒", degrees >= 0 ? positive : negative, dms.d, dms.m, dms.s);
}

} // namespace

UINT MapViewHost::TrackPopupMenu(std::span<const platform::MenuEntry> menu, const QPoint& global)
{
    // The enabled test goes through the virtual CommandEnabled, so a host that overrides it
    // controls the entries of this popup as well.
    return TrackCommandMenu(menu, global, nullptr, [this](UINT id) { return CommandEnabled(id); });
}

std::span<const UINT> CMapView::CommandIds()
{
    return kCommandIds;
}

std::span<const platform::MenuEntry> CMapView::ContextMenu()
{
    return kContextMenu;
}

void CMapView::AddSketch(SketchRequest request)
{
    AddSketchFigure(this, request);
}

// --- Helpers ---------------------------------------------------------------------------

CBaseObj* CMapView::SelectedLayer() const
{
    return Legend ? Legend->GetCurrentLayer() : nullptr;
}

// The legend's selected layer when it is editable and of one of the kinds.
CVectorObj* CMapView::EditedLayer(std::initializer_list<int> kinds) const
{
    // Editing is set by SetObjectEdit, so a layer that is merely selected is refused. The cast
    // gives null for a layer of another class, which leaves callers a single pointer to test.
    CBaseObj* layer = SelectedLayer();
    if (!layer || layer->Editing != 1 || !KindIn(layer->LayerKind, kinds))
        return nullptr;
    return dynamic_cast<CVectorObj*>(layer);
}

void CMapView::ShowStatus(const QString& text)
{
    if (ProgStatusBar)
        ProgStatusBar->SetPaneText(0, text);
}

// --- Left button down ------------------------------------------------------------------

void CMapView::OnLButtonDown(UINT flags, POINT point)
{
    if (MouseMode == MouseTool::MovieRunning)
        return;
    // The text box stays open for the text tool, whose second click reads it. With other tools a
    // click closes it and takes the keyboard back, so that arrow and delete keys reach the view.
    if (MouseMode != MouseTool::Text) {
        TextEdit->hide();
        setFocus();
    }
    SetOutputDC(GetWindowDC());

    if (MouseMode == MouseTool::Select) {
        // Vertex editing comes first because it works on the object that object editing has
        // selected. Each step answers true when it has used up the click; on false the next one
        // gets it. The flags must equal the left button alone, so a click with Ctrl or Shift goes
        // straight to SelectForAttributes.
        if (VertexEditOn && flags == MouseLeftButton && SelectForVertexEdit(flags, point))
            return;
        if (ObjectEditOn && flags == MouseLeftButton && SelectForObjectEdit(flags, point))
            return;
        SelectForAttributes(flags, point);
        return;
    }
    if (IsNavigationTool(MouseMode) || MouseMode == MouseTool::RangeSelect) {
        // The press just records where the track starts; the view changes when OnLButtonUp
        // finishes it.
        AddTrackPoint(flags, point.x, point.y);
        return;
    }
    if (IsTwoClickTool(MouseMode)) {
        TwoClickFigure(flags, point);
        return;
    }
    if (MouseMode == MouseTool::Point || MouseMode == MouseTool::Polyline || MouseMode == MouseTool::Polygon)
        ClickedPoint(flags, point);
}

// True when the click was the vertex tool's (nothing more is to be done).
bool CMapView::SelectForVertexEdit(UINT, POINT point)
{
    CBaseObj* layer = SelectedLayer();
    if (!layer)
        return true;
    auto* vector = dynamic_cast<CVectorObj*>(layer);
    if (layer->LayerKind != 152 || !vector)
        return false;
    VertexHitRecord hit = HitRecordOf(*this);
    // Vertex editing takes two clicks. A negative SelectedVertex makes this the first, which picks
    // a vertex; with one picked, the click is the second and moves it to the clicked point.
    if (SelectedVertex < 0) {
        BlitBuffer();
        // When no vertex is hit, the segments are tried, and a hit there puts a new vertex into
        // the line at the click. That already changes the layer, so EditModified is set even if
        // the vertex is not moved afterwards.
        if (vector->HitTestVertex(this, point, SelectedObject, &SelectedVertex, &hit) != 1) {
            if (vector->HitTestSegment(this, point, SelectedObject, &SelectedVertex, &hit) == 1) {
                vector->InsertVertex(this, point, SelectedObject, SelectedVertex);
                EditModified = 1;
            }
        }
        StoreHitRecord(*this, hit);
        vector->ShowSelection(this, SelectedObject, SelectedVertex);
        // Press and last point both start at the picked vertex instead of the mouse position, so
        // the movement that follows is measured from the vertex itself.
        PressPoint = LastPoint =
            POINT {static_cast<LONG>(VertexDragged.x), static_cast<LONG>(VertexDragged.y)};
        if (SelectedObject >= 0 && SelectedVertex >= 0) {
            ShowStatus(QString::asprintf("選択レイヤー:%s　図形:%d番目　頂点:%d番目", layer->LayerAlias.c_str(),
                                         SelectedObject, SelectedVertex));
        }
        return true;
    }
    vector->MoveVertexTo(this, SelectedObject, SelectedVertex, point, &hit);
    StoreHitRecord(*this, hit);
    EditModified = 1;
    // Back to -1, which is editing on with nothing picked: the next click picks again.
    SelectedVertex = -1;
    // The back buffer still holds the line as it was; redrawn, the old
    // segments go with it.
    DrawOutsidePaint();
    // The marks are drawn after the redraw, which would otherwise cover them.
    vector->ShowSelection(this, SelectedObject, -1);
    return true;
}

bool CMapView::SelectForObjectEdit(UINT, POINT point)
{
    CBaseObj* layer = SelectedLayer();
    if (!layer)
        return true;
    auto* vector = dynamic_cast<CVectorObj*>(layer);
    if (!KindIn(layer->LayerKind, {151, 152, 157}) || !vector)
        return false;
    // With an object selected, a click just releases it, and it takes another click to pick the
    // next one. The invalidated window is then repainted without the highlight.
    if (SelectedObject >= 0) {
        SelectedObject = -1;
        Invalidate();
        return true;
    }
    BlitBuffer();
    vector->SetOutputDC(GetWindowDC());
    // A negative start value, so that a hit test which finds nothing and leaves it alone still
    // reads as no selection below.
    SelectedObject = -9999;
    vector->HitTestObject(this, point, &SelectedObject);
    // The hit is drawn through the window's context; it shows at a paint.
    update();
    if (SelectedObject >= 0)
        ShowStatus(QString::asprintf("選択レイヤー:%s　図形:%d番目", layer->LayerAlias.c_str(), SelectedObject));
    return true;
}

void CMapView::SelectForAttributes(UINT flags, POINT point)
{
    // Without object selection, or with a modifier key held, the click chooses a layer in the
    // legend by its world position instead of a feature.
    if (!ObjectSelectOn || flags != MouseLeftButton) {
        double x = 0.0;
        double y = 0.0;
        DeviceToWorld(point.x, point.y, &x, &y);
        if (Legend)
            Legend->SelectLayerAtPoint(x, y);
        return;
    }
    CBaseObj* layer = SelectedLayer();
    if (!layer) {
        platform::MessageBox("レイヤーは選択されません。\nレイヤーを選択ください。", {}, MB_OK);
        return;
    }
    const int kind = layer->LayerKind;
    // These three kinds end the click silently, while the other unsuitable kinds further down get
    // a message.
    if (KindIn(kind, {211, 212, 213}))
        return;
    auto* vector = dynamic_cast<CVectorObj*>(layer);
    const bool selectable = (kind >= 101 && kind <= 103) || (kind >= 201 && kind <= 203) || kind == 151 || kind == 152;
    if (!selectable || !vector) {
        platform::MessageBox("このタイプレイヤーは、オブジェクト選択/属性表表示できません。", {}, MB_OK);
        return;
    }
    SelectedObject = -1;
    BlitBuffer();
    vector->SetOutputDC(GetWindowDC());
    vector->HitTestObject(this, point, &SelectedObject);
    update();
    if (SelectedObject < 0)
        return;
    if (CGridView* table = m_host ? m_host->AttributeTable() : nullptr) {
        // The table is rebuilt when it shows another layer. Otherwise just the row changes, which
        // spares reading the whole layer again for each click.
        if (table->LinkedLayer != layer) {
            table->ClearTable();
            table->ShowLayerTable(layer);
        }
        table->SelectRecordRow(SelectedObject);
    }
}

void CMapView::TwoClickFigure(UINT, POINT point)
{
    // The first click stores the start and sets Tracking; the second makes the figure and clears
    // it. OnLButtonUp calls this as well when a drag ends, so one drag does the work of both
    // clicks.
    if (!Tracking) {
        Tracking = 1;
        PressPoint = LastPoint = point;
        if (MouseMode == MouseTool::Text) {
            TextEdit->show();
            // The box is 28 by 14 pixels and centred on the click: at (100, 50) its corner is (86,
            // 43).
            TextEdit->setGeometry(point.x - 14, point.y - 7, 28, 14);
            TextEdit->setFont(TextEditFont);
            TextEdit->setFocus();
            TextEditText.clear();
            TextEdit->clear();
            const QRect box = TextEdit->geometry();
            // QRect's right() and bottom() name the last pixel inside, while RECT stores the edge
            // behind it, hence the 1. A box at 86 with width 28 has right() 113 and is stored as
            // 114. OnTextEditChanged widens the box from this rectangle.
            TextEditRect = RECT {box.left(), box.top(), box.right() + 1, box.bottom() + 1};
        }
        return;
    }
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    GetTrackStartWorld(&x1, &y1);
    // The release of the mouse move before the click is the click's point.
    DeviceToWorld(point.x, point.y, &x2, &y2);
    // Figures go into the selected layer while object editing is on and the layer is of kind 152
    // or 157. Otherwise they become sketch objects, which leave the layer and EditModified
    // untouched.
    CVectorObj* layer = ObjectEditOn ? EditedLayer({152, 157}) : nullptr;
    bool added = false;
    switch (MouseMode) {
    case MouseTool::TwoPointLine:
        if (layer)
            layer->AddLineObject(this, x1, y1, x2, y2, &SelectedObject);
        else
            AddSketch({SketchFigure::Polyline, {{x1, y1}, {x2, y2}}, {}});
        added = true;
        break;
    case MouseTool::Text:
        // An empty text adds no figure. Tracking still drops to 0 below, so the next click starts
        // over.
        if (TextEditText.empty())
            break;
        if (layer)
            layer->AddTextObject(this, x1, y1, TextEditText, &SelectedObject);
        else
            AddSketch({SketchFigure::Text, {{x1, y1}}, TextEditText});
        TextEdit->hide();
        setFocus();
        added = true;
        break;
    case MouseTool::CircleLine:
    case MouseTool::CirclePolygon:
        if (layer) {
            // The layer gets the same call for outline and filled circles; the difference is kept
            // for sketch objects alone. Rectangles work the same way.
            layer->AddCircleObject(this, x1, y1, x2, y2, &SelectedObject);
        } else {
            const SketchFigure figure =
                MouseMode == MouseTool::CircleLine ? SketchFigure::CircleLine : SketchFigure::CirclePolygon;
            AddSketch({figure, {{x1, y1}, {x2, y2}}, {}});
        }
        added = true;
        break;
    case MouseTool::RectangleLine:
    case MouseTool::RectanglePolygon:
        if (layer) {
            layer->AddRectangleObject(this, x1, y1, x2, y2, &SelectedObject);
        } else {
            const SketchFigure figure = MouseMode == MouseTool::RectangleLine ? SketchFigure::RectangleLine
                                                                              : SketchFigure::RectanglePolygon;
            AddSketch({figure, {{x1, y1}, {x2, y2}}, {}});
        }
        added = true;
        break;
    default:
        break;
    }
    // For a sketch object there is nothing to mark or save. For a layer, the Add call has stored
    // the new object's number in SelectedObject, and that object is highlighted.
    if (added && layer) {
        EditModified = 1;
        layer->ShowSelection(this, SelectedObject, SelectedVertex);
    }
    Tracking = 0;
}

void CMapView::ClickedPoint(UINT flags, POINT point)
{
    AddTrackPoint(flags, point.x, point.y);
    if (MouseMode == MouseTool::Point) {
        double x = 0.0;
        double y = 0.0;
        DeviceToWorld(point.x, point.y, &x, &y);
        // WorldToLonLat converts in place, so it gets copies: the figure below still needs the
        // world coordinates.
        double lon = x;
        double lat = y;
        WorldToLonLat(&lon, &lat);
        ShowStatus(QString("経度:%1, 緯度:%2").arg(DmsText(lon, "E", "W"), DmsText(lat, "N", "S")));
        if (CVectorObj* layer = ObjectEditOn ? EditedLayer({151}) : nullptr) {
            layer->AddPointObject(this, x, y, &SelectedObject);
            EditModified = 1;
            ReloadTableOf(m_host ? m_host->AttributeTable() : nullptr, layer);
            layer->ShowSelection(this, SelectedObject, SelectedVertex);
        } else {
            AddSketch({SketchFigure::Point, {{x, y}}, {}});
        }
        return;
    }
    // The count includes the click just added. A single point has neither length nor direction, so
    // just the number is shown.
    const int count = TrackPointCount();
    if (count <= 1) {
        ShowStatus(QString::asprintf("点数:%d", count));
        return;
    }
    // Metres are shown when the map has a projection model of 1 or more. Without one, a polyline
    // still gets its azimuth, and a polygon the number of points.
    const bool measured = ProjModel >= 1;
    if (MouseMode == MouseTool::Polyline) {
        double total = 0.0;
        double last = 0.0;
        double azimuth = 0.0;
        MeasureTrackLength(&total, &last, &azimuth);
        ShowStatus(measured ? QString::asprintf("点数:%d, 距離:%.0fm, 方位角:%.0f, 総距離:%.0fm", count, last, azimuth, total)
                            : QString::asprintf("点数:%d, 方位角:%.0f", count, azimuth));
        return;
    }
    if (!measured) {
        ShowStatus(QString::asprintf("点数:%d", count));
        return;
    }
    double perimeter = 0.0;
    double last = 0.0;
    double area = 0.0;
    MeasureTrackArea(&perimeter, &last, &area);
    // The sign only tells the direction the points were clicked in.
    ShowStatus(QString::asprintf("点数:%d, 距離:%.0fm, 周囲長:%.0fm, 面積:%.0fm2", count, last, perimeter,
                                 std::fabs(area)));
}

// --- Double-click, release, move, wheel ------------------------------------------------

void CMapView::OnLButtonDblClk(UINT, POINT)
{
    if (MouseMode == MouseTool::MovieRunning)
        return;
    SetOutputDC(GetWindowDC());
    // Qt sends the second press of a double-click as a double-click event, so it does not pass
    // through ClickedPoint. The last point of the figure is the one the first press added.
    if (MouseMode == MouseTool::Polyline || MouseMode == MouseTool::Polygon) {
        CVectorObj* layer = ObjectEditOn ? EditedLayer({152}) : nullptr;
        bool make = false;
        // A copy, because closing a polygon adds a point and the figure may take the vector over,
        // while TrackPoints is cleared separately below.
        std::vector<TrackPoint> points = TrackPoints;
        if (MouseMode == MouseTool::Polyline) {
            double total = 0.0;
            double last = 0.0;
            double azimuth = 0.0;
            MeasureTrackLength(&total, &last, &azimuth);
            // A length of zero, as when the points coincide, makes no figure. For polygons the
            // area takes this part, so points on one line make none either.
            make = total != 0.0;
        } else {
            double perimeter = 0.0;
            double last = 0.0;
            double area = 0.0;
            MeasureTrackArea(&perimeter, &last, &area);
            make = std::fabs(area) != 0.0;
            if (make)
                points.push_back(points.front());
        }
        if (make) {
            if (layer) {
                layer->AddPolylineObject(this, points, &SelectedObject);
                EditModified = 1;
                layer->ShowSelection(this, SelectedObject, SelectedVertex);
            } else {
                AddSketch({MouseMode == MouseTool::Polyline ? SketchFigure::Polyline : SketchFigure::Polygon,
                           std::move(points), {}});
            }
        }
        // Cleared even when no figure was made, so that the next click does not continue the old
        // track.
        Tracking = 0;
        TrackPoints.clear();
    }
}

void CMapView::OnLButtonUp(UINT flags, POINT point)
{
    // These tools have done their work on the press or wait for the double-click, and a running
    // movie takes no input.
    switch (MouseMode) {
    case MouseTool::Select:
    case MouseTool::Point:
    case MouseTool::Polyline:
    case MouseTool::Polygon:
    case MouseTool::MovieRunning:
        return;
    default:
        break;
    }
    SetOutputDC(GetWindowDC());
    // A drag shows the figure's band from the press to the release, so the
    // release ends the figure as a second click there would; a release in
    // place is the first click of two.
    if (Tracking && IsTwoClickTool(MouseMode) && MouseMode != MouseTool::Text
        && (std::abs(point.x - PressPoint.x) > kClickSlop || std::abs(point.y - PressPoint.y) > kClickSlop)) {
        TwoClickFigure(flags, point);
    }
    if (MouseMode == MouseTool::RangeSelect) {
        SetSelectionRect(point.x, point.y);
        // Copying the buffer wipes the band left by the drag before the final rectangle is drawn.
        BlitBuffer();
        DrawSelectionRect();
        return;
    }
    if (ObjectEditOn && VertexEditOn && VertexDragged.flag == 1) {
        VertexDragged.x = point.x;
        VertexDragged.y = point.y;
        if (SelectedVertex >= 0 && SelectedVertex < TrackPointCount()) {
            TrackPoint& vertex = TrackPoints[static_cast<std::size_t>(SelectedVertex)];
            DeviceToWorld(point.x, point.y, &vertex.x, &vertex.y);
        }
    }
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    const bool definedShown = defined && defined->View == 1;
    if (IsNavigationTool(MouseMode)) {
        CopyTargetToBuffer();
        FinishMouseTrack(flags, point.x, point.y);
        if (!definedShown)
            ClearBackBuffer();
        QSlider* slider = m_host ? m_host->LevelSlider() : nullptr;
        // Stepping needs at least two levels and a slider to show them. Levels count from 1 to n:
        // with n = 5, zooming in works up to level 4 and zooming out down to level 2.
        if (defined && defined->GetLevelCount() > 1 && slider) {
            const int n = defined->GetLevelCount();
            const int c = defined->GetLevel();
            switch (MouseMode) {
            case MouseTool::ZoomIn:
                if (c < n)
                    ApplyDefinedLevel(c + 1);
                break;
            case MouseTool::ZoomOut:
                if (c >= 2)
                    ApplyDefinedLevel(c - 1);
                break;
            case MouseTool::ZoomDrag:
            case MouseTool::RangeDisplay: {
                // Computed after FinishMouseTrack, so the scale is that of the new extent, and the
                // level is fitted to it. An answer of 0 or less means there is no level to snap
                // to.
                const double scale = ComputeScale(GetOutputDC());
                defined->BuildLevelScales(this);
                const int level = defined->FitLevelToScale(scale);
                if (level > 0) {
                    slider->setValue(level);
                    SnapToDefinedLevel();
                }
                break;
            }
            case MouseTool::Pan:
            case MouseTool::ImageNativeScale:
                // The level stays the same here; the view is put back to that level's native
                // resolution around its new centre.
                SnapToDefinedLevel();
                break;
            default:
                break;
            }
        }
        RedrawAll = 1;
        if (!definedShown)
            ClearBackBuffer();
        Invalidate();
    }
    if (ProgStatusBar) {
        SetPane(ID_INDICATOR_SCALE, defined && DrawnCount >= 1 ? QString::number(DrawnCount) : QString());
    }
}

// Zoom in or out by one level of the background layer.
void CMapView::ApplyDefinedLevel(int level)
{
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (!defined)
        return;
    // The caller keeps the level between 1 and the level count; it is not checked here. The scales
    // are built first, and the view is snapped last, once the new level is set.
    defined->BuildLevelScales(this);
    defined->SetLevel(level);
    if (QSlider* slider = m_host ? m_host->LevelSlider() : nullptr) {
        slider->setValue(level);
        // repaint() draws the slider at once instead of waiting for the event loop, so the new
        // level shows before the view is snapped.
        slider->repaint();
    }
    SnapToDefinedLevel();
}

void CMapView::OnMouseMove(UINT flags, POINT point)
{
    if (MouseMode == MouseTool::MovieRunning)
        return;
    SetOutputDC(GetWindowDC());
    if (ProgStatusBar) {
        double x = 0.0;
        double y = 0.0;
        DeviceToWorld(point.x, point.y, &x, &y);
        CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
        SetPane(ID_INDICATOR_MESH, defined ? QString::fromStdString(defined->GetMeshKeyAt(x, y)) : QString());
        SetPane(ID_INDICATOR_DMS, QString::fromStdString(FormatPointDms(point.x, point.y)));
        SetPane(ID_INDICATOR_POSITION, QString::fromStdString(FormatPointText(point.x, point.y)));
    }
    // With the select tool, movement matters just for vertex editing, where a picked vertex
    // follows the mouse.
    if (MouseMode != MouseTool::Select || VertexEditOn)
        TrackMouseMove(flags, point.x, point.y);
}

void CMapView::OnMouseWheel(UINT, int delta)
{
    if (MouseMode == MouseTool::MovieRunning)
        return;
    SetOutputDC(GetWindowDC());
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (defined && defined->GetLevelCount() > 1) {
        const int n = defined->GetLevelCount();
        const int c = defined->GetLevel();
        // 0 can stand for no step because the levels begin at 1. One wheel event moves one level
        // however large its delta is, and at either end of the range it changes nothing.
        int level = 0;
        if (delta >= 1 && c < n)
            level = c + 1;
        else if (delta < 1 && c >= 2)
            level = c - 1;
        if (level == 0)
            return;
        defined->SetLevel(level);
        if (QSlider* slider = m_host ? m_host->LevelSlider() : nullptr)
            slider->setValue(level);
        SnapToDefinedLevel();
        RedrawAll = 1;
        ClearBackBuffer();
        Invalidate();
        return;
    }
    // The height is the divisor below, so a view without one cannot be zoomed.
    if (ViewHeight == 0)
        return;
    // The horizontal margin follows the view's proportions, so the picture is not distorted. With
    // a delta of 120 in a view of 800 by 600, dy is -240 and dx -240 * 800 / 600 = -320.
    const int dy = -2 * delta;
    const int dx = static_cast<int>(dy * static_cast<double>(ViewWidth) / ViewHeight);
    StretchPreview(dx, dy);
    ZoomByMargin(dx, dy);
    ClearBackBuffer();
    RedrawAll = 1;
    Invalidate();
}

// --- Keys and the text box ---------------------------------------------------------------

bool CMapView::OnKeyDown(int key)
{
    // False hands the key back to keyPressEvent, which passes it to the canvas; this happens
    // whenever no object of an editable layer is selected.
    if (SelectedObject < 0 || !ObjectEditOn)
        return false;
    CVectorObj* layer = EditedLayer({151, 152, 157});
    if (!layer)
        return false;
    // The same keys act on the picked vertex if there is one, otherwise on the whole object.
    const bool vertexPicked = SelectedVertex >= 0 && VertexEditOn;
    int shiftX = 0;
    int shiftY = 0;
    switch (key) {
    // The shifts are in screen pixels, where y grows downwards, so up is negative.
    case Qt::Key_Left: shiftX = -2; break;
    case Qt::Key_Up: shiftY = -2; break;
    case Qt::Key_Right: shiftX = 2; break;
    case Qt::Key_Down: shiftY = 2; break;
    case Qt::Key_Delete:
        if (vertexPicked) {
            DeletePickedVertex();
        } else {
            layer->DeleteObject(SelectedObject);
            SelectedObject = -1;
            EditModified = 1;
            ReloadTableOf(m_host ? m_host->AttributeTable() : nullptr, layer);
        }
        RedrawAll = 1;
        Invalidate();
        return true;
    default:
        return false;
    }
    double cx = 0.0;
    double cy = 0.0;
    GetDeviceCenter(&cx, &cy);
    const int px = static_cast<int>(cx);
    const int py = static_cast<int>(cy);
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    // A pixel shift has no world length by itself, so two positions near the centre are converted
    // and subtracted. At 0.5 world units per pixel, the right key gives 1.0. Both start from the
    // same truncated pixel, so the rounding cancels out.
    DeviceToWorld(px, py, &x0, &y0);
    DeviceToWorld(px + shiftX, py + shiftY, &x1, &y1);
    // The axis that was not asked for is set to exactly 0, so repeated key presses cannot make the
    // object drift sideways.
    const double dx = shiftX != 0 ? x1 - x0 : 0.0;
    const double dy = shiftY != 0 ? y1 - y0 : 0.0;
    SetOutputDC(GetWindowDC());
    if (vertexPicked) {
        VertexHitRecord hit = HitRecordOf(*this);
        layer->MoveVertexBy(this, SelectedObject, SelectedVertex, dx, dy, &hit);
        StoreHitRecord(*this, hit);
    } else {
        layer->MoveObject(this, SelectedObject, dx, dy);
    }
    EditModified = 1;
    RedrawAll = 1;
    Invalidate();
    return true;
}

void CMapView::DeletePickedVertex()
{
    CBaseObj* layer = SelectedLayer();
    auto* vector = dynamic_cast<CVectorObj*>(layer);
    if (!vector)
        return;
    VertexHitRecord hit = HitRecordOf(*this);
    // Object and vertex are passed by address because the deletion can take the object with it; a
    // negative SelectedObject afterwards tells so. Neither the redraw nor the table is handled
    // here: callers set RedrawAll and invalidate.
    vector->DeleteVertex(this, &SelectedObject, &SelectedVertex, &hit);
    EditModified = 1;
    if (SelectedObject < 0) {
        // With the object gone there is nothing left to edit, so vertex editing is switched off,
        // its menu item greyed and the vertex set to -9. If the object remains, -1 lets the next
        // click pick another vertex.
        VertexEditOn = 0;
        if (m_host) {
            const UINT greyed[] = {ID_VERTEX_EDIT};
            m_host->SetMenuItemStates({}, greyed);
        }
        SelectedVertex = -9;
    } else {
        SelectedVertex = -1;
    }
    // The marks still describe the deleted vertex and its neighbours, so they are switched off
    // until the next pick.
    VertexPrev.flag = 0;
    VertexDragged.flag = 0;
    VertexNext.flag = 0;
}

void CMapView::OnTextEditChanged(const QString& text)
{
    // TwoClickFigure takes the text from this copy, not from the box, so it has to be updated
    // before the early return for an empty text.
    TextEditText = text.toStdString();
    ShowStatus(text);
    if (text.isEmpty())
        return;
    const int w = QFontMetrics(TextEdit->font()).horizontalAdvance(text);
    const QRect placed = TextEdit->geometry();
    // The width is measured from the original box in TextEditRect, so it does not add up from one
    // keystroke to the next. For a box from 86 to 114 and a text 60 pixels wide, the new edges are
    // 56 and 144.
    const int left = TextEditRect.left - w / 2;
    const int right = TextEditRect.right + w / 2;
    TextEdit->setGeometry(left, placed.top(), right - left, placed.height());
}

// --- Commands ---------------------------------------------------------------------------

bool CMapView::OnCmdMsg(UINT id)
{
    for (const ModeCommand& command : kModeCommands) {
        if (command.id == id) {
            // An unfinished figure belongs to the tool it was begun with: the
            // next tool would measure and close it over points not its own.
            if (command.mode != MouseMode && CollectsTrack(MouseMode)) {
                Tracking = 0;
                TrackPoints.clear();
                Invalidate();
            }
            MouseMode = command.mode;
            // This tool acts as soon as it is chosen, without waiting for a click on the map.
            if (command.mode == MouseTool::ImageNativeScale)
                SnapToDefinedLevel();
            return true;
        }
    }
    switch (id) {
    case ID_AREA_SELECT:
        // Switching on also selects the range tool; switching off leaves the current tool in
        // place. Object selection below behaves the same with the select tool.
        AreaSelectOn = AreaSelectOn ? 0 : 1;
        if (AreaSelectOn)
            MouseMode = MouseTool::RangeSelect;
        return true;
    case ID_OBJECT_SELECT:
        ObjectSelectOn = ObjectSelectOn ? 0 : 1;
        if (ObjectSelectOn)
            MouseMode = MouseTool::Select;
        return true;
    case ID_OBJECT_EDIT:
        SetObjectEdit(!ObjectEditOn);
        return true;
    case ID_VERTEX_EDIT:
        ToggleVertexEdit();
        return true;
    case ID_DELETE_OBJECT:
        if (CVectorObj* layer = EditedLayer({152}); layer && SelectedObject >= 0) {
            layer->DeleteObject(SelectedObject);
            SelectedObject = -1;
            EditModified = 1;
            ReloadTableOf(m_host ? m_host->AttributeTable() : nullptr, layer);
            RedrawAll = 1;
            Invalidate();
        }
        return true;
    case ID_DELETE_VERTEX:
        if (SelectedObject >= 0 && ObjectEditOn && SelectedVertex >= 0 && VertexEditOn && EditedLayer({152})) {
            DeletePickedVertex();
            ReloadTableOf(m_host ? m_host->AttributeTable() : nullptr, SelectedLayer());
            RedrawAll = 1;
            Invalidate();
        }
        return true;
    case ID_COPY_OBJECT:
        if (CVectorObj* layer = EditedLayer({151, 152, 157}); layer && ObjectEditOn && SelectedObject >= 0) {
            // The track points double as the clipboard for objects. The vector gets one entry per
            // vertex before the layer fills it, and a negative count is treated as 0. Choosing
            // another tool while a figure tool is active empties it.
            TrackPoints.assign(static_cast<std::size_t>(std::max(0, layer->GetVertexCount(SelectedObject))), {});
            layer->CopyObjectPoints(TrackPoints, SelectedObject);
        }
        return true;
    case ID_PASTE_OBJECT:
        if (CVectorObj* layer = EditedLayer({151, 152, 157}); layer && ObjectEditOn && !TrackPoints.empty()) {
            SetOutputDC(GetWindowDC());
            const int created = layer->PasteObjectPoints(this, TrackPoints);
            // The points are used up by the paste, so a second one needs a new copy. Left in
            // place, they would also count as the beginning of the next polyline.
            TrackPoints.clear();
            EditModified = 1;
            ReloadTableOf(m_host ? m_host->AttributeTable() : nullptr, layer);
            layer->ShowSelection(this, created, -9);
        }
        return true;
    case ID_SAVE_EDITED_LAYER:
        if (CBaseObj* layer = SelectedLayer()) {
            // Edits that did not reach the file stay unsaved, so closing still asks.
            if (layer->Save(this))
                EditModified = 0;
            else if (!layer->SaveFailureText.empty())
                platform::AfxMessageBox(QString::fromStdString(layer->SaveFailureText), MB_OK | MB_ICONEXCLAMATION);
        }
        return true;
    default:
        return false;
    }
}

void CMapView::SetObjectEdit(bool on)
{
    // The flag changes even without a selected layer; just the layer's own state and the menu are
    // skipped then.
    ObjectEditOn = on ? 1 : 0;
    if (on)
        MouseMode = MouseTool::Select;
    CBaseObj* layer = SelectedLayer();
    if (!layer)
        return;
    if (on) {
        // EditedLayer asks for this mark, so the drawing and editing tools reach the layer from
        // here on.
        layer->Editing = 1;
        const MenuItemStates states = FigureItemStates(layer->LayerKind);
        if (m_host)
            m_host->SetMenuItemStates(states.enabled, states.greyed);
        return;
    }
    // Leaving the mode drops the selection and ends vertex editing too, which depends on a
    // selected object.
    SelectedObject = -1;
    SelectedVertex = -9;
    layer->Editing = 0;
    VertexEditOn = 0;
    if (layer->LayerKind == 152) {
        SetOutputDC(GetWindowDC());
        // The highlight is on the window and not in the layer, so copying the buffer removes it.
        BlitBuffer();
    }
    if (m_host) {
        const UINT greyed[] = {ID_VERTEX_EDIT};
        m_host->SetMenuItemStates(FigureItems(), greyed);
    }
}

void CMapView::ToggleVertexEdit()
{
    CBaseObj* layer = SelectedLayer();
    // Vertex editing builds on object editing: without an object selected there, the command
    // changes nothing.
    if (!layer || layer->Editing != 1 || !ObjectEditOn || SelectedObject < 0)
        return;
    VertexEditOn = VertexEditOn ? 0 : 1;
    MouseMode = MouseTool::Select;
    if (!VertexEditOn) {
        SelectedVertex = -9;
        // A full redraw takes the vertex marks off the screen; switching on below needs none, as
        // the marks are just drawn on top.
        RedrawAll = 1;
        Invalidate();
        return;
    }
    SelectedVertex = -1;
    if (auto* vector = dynamic_cast<CVectorObj*>(layer); vector && layer->LayerKind == 152) {
        SetOutputDC(GetWindowDC());
        vector->ShowSelection(this, SelectedObject, -1);
    }
}

void CMapView::OnUpdateCommand(platform::CmdUI& ui) const
{
    const UINT id = ui.Id();
    // Tools exclude each other, so their check mark follows MouseMode; the switches below have
    // flags of their own and can be on together.
    for (const ModeCommand& command : kModeCommands) {
        if (command.id == id) {
            ui.SetCheck(MouseMode == command.mode ? 1 : 0);
            return;
        }
    }
    switch (id) {
    case ID_AREA_SELECT: ui.SetCheck(AreaSelectOn ? 1 : 0); break;
    case ID_OBJECT_SELECT: ui.SetCheck(ObjectSelectOn ? 1 : 0); break;
    case ID_OBJECT_EDIT: ui.SetCheck(ObjectEditOn ? 1 : 0); break;
    case ID_VERTEX_EDIT: ui.SetCheck(VertexEditOn ? 1 : 0); break;
    case ID_DELETE_OBJECT:
    case ID_COPY_OBJECT:
    case ID_PASTE_OBJECT:
    case ID_SAVE_EDITED_LAYER: ui.Enable(ObjectEditOn != 0); break;
    // Offered only when it would act: vertex editing alone leaves nothing to delete.
    case ID_DELETE_VERTEX:
        // The same five conditions as in OnCmdMsg; changed in one place alone, the item would be
        // offered without effect or greyed while it could act.
        ui.Enable(VertexEditOn != 0 && ObjectEditOn != 0 && SelectedObject >= 0 && SelectedVertex >= 0
                  && EditedLayer({152}) != nullptr);
        break;
    default: break;
    }
}

void CMapView::CenterOnRecord(int row)
{
    auto* layer = dynamic_cast<CVectorObj*>(SelectedLayer());
    if (!layer)
        return;
    double x = 0.0;
    double y = 0.0;
    // Table rows count from 1 and objects from 0, so row 1 is object 0. If the layer has no
    // position for the object, the view stays where it is.
    if (!layer->GetObjectPosition(row - 1, &x, &y))
        return;
    SetWorldCenter(x, y);
    RedrawAll = 1;
    ClearBackBuffer();
    SetOutputDC(GetWindowDC());
    // Drawn at once instead of by the next paint, because the highlight has to go on top of the
    // finished picture.
    OnDraw(GetWindowDC());
    // Drawing may have left another output in place, so the window is set again before the buffer
    // is copied to it.
    SetOutputDC(GetWindowDC());
    BlitBuffer();
    layer->DrawSelection(this, GetWindowDC(), row - 1);
}

// --- Qt events --------------------------------------------------------------------------

namespace {
POINT PointOf(const QPointF& at)
{
    // The fraction is cut off, not rounded: 10.7 becomes 10.
    return POINT {static_cast<LONG>(at.x()), static_cast<LONG>(at.y())};
}
} // namespace

void CMapView::mousePressEvent(QMouseEvent* event)
{
    // On a press, buttons() already contains the left button, which OnLButtonDown relies on when
    // it compares the flags. On the release it is no longer in them.
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(MouseKeysOf(event->buttons(), event->modifiers()), PointOf(event->position()));
    event->accept();
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(MouseKeysOf(event->buttons(), event->modifiers()), PointOf(event->position()));
    event->accept();
}

void CMapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(MouseKeysOf(event->buttons(), event->modifiers()), PointOf(event->position()));
    event->accept();
}

void CMapView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(MouseKeysOf(event->buttons(), event->modifiers()), PointOf(event->position()));
    event->accept();
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Purely sideways scrolling has a vertical delta of 0, which OnMouseWheel would take for a
    // step outwards.
    if (delta != 0)
        OnMouseWheel(MouseKeysOf(event->buttons(), event->modifiers()), delta);
    event->accept();
}

void CMapView::keyPressEvent(QKeyEvent* event)
{
    if (!OnKeyDown(event->key()))
        MapViewCanvas::keyPressEvent(event);
}

void CMapView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    // The menu key has no mouse position to go by, so the menu opens near the view's top left
    // corner.
    const QPoint at = keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    const UINT id = m_host ? m_host->TrackPopupMenu(kContextMenu, at) : 0;
    event->accept();
    // The view tries the command first and the host gets what it does not know. 0 means that the
    // menu was closed without a choice.
    if (id != 0 && !OnCmdMsg(id) && m_host)
        m_host->RunFrameCommand(id);
}
