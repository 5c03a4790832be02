/*
 * Holds the points of a GPX file in memory for the layers that show them as symbols or labels.
 * Opening runs through ReadGpx to ReadPoints, which fills Points and places them, and Open then
 * takes the count and distance from the result. Each record has a file position (lon, lat) and a
 * world position (x, y): reading derives the second from the first, editing the first from the
 * second. Drawing starts with FollowView, which places the points again when the view's coordinate
 * system has changed. Saving fills in elevations and then rebuilds tracks and segments from the
 * indices kept in each record.
 */
#include "viewer/gps/gpx/gpx_point.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/gps/gpx/gpx_time.h"
#include "viewer/layer/attribute_table_view.h"
#include "viewer/shape/labels/shp_text.h"

#include <QDialog>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// The order is tied to the case numbers in PointCellText, and LoadPointGrid and PointAttributeText
// count on columns 0 to 4.
const std::vector<std::string> kHeaders = {"FID", "経度", "緯度", "標高", "時間"};

QString Fixed(const char* format, double value)
{
    return QString::asprintf(format, value);
}

} // namespace

CGpxPoint::CGpxPoint()
{
    Index = 151;
    LayerKind = 151;
    LegendImage = 0;
    Name = "GPX Point";
    ShapeType = SHPT_POINT;
    FieldCount = 4;
    FileName.clear();
    SavePath.clear();
}

CGpxPoint::~CGpxPoint() = default;

// Empties the set before opening the file, so a failed read leaves no points of an earlier file.
// TRUE alone does not mean that points were read: a file that is not GPX also gives TRUE, with
// ReadAsGpx false and an empty list.
BOOL GpxPointSet::ReadPoints(const std::string& path, CDrawCtrl* view, const std::string& noTimeText,
                             std::string* failureText)
{
    Points.clear();
    TrackNames.clear();
    TrackSegments.clear();
    // The extent starts inside out so that the first point sets all four edges: for longitude
    // 139.7, min(180, 139.7) and max(-180, 139.7) both give 139.7.
    LonLeft = 180.0;
    LonRight = -180.0;
    LatTop = -90.0;
    LatBottom = 90.0;
    GpxFileData data;
    if (!OpenGpxFile(path, &data, failureText))
        return FALSE;
    if (!ReadAsGpx)
        return TRUE;
    // Tracks are recorded even when they hold no points, because the track and segment numbers in
    // the points count them too.
    for (const GpxFileTrack& track : data.tracks) {
        TrackNames.push_back(track.name);
        TrackSegments.push_back(static_cast<int>(track.segments.size()));
    }
    for (const GpxFileEntry& entry : data.order) {
        GpxFilePoint& filePoint = data.PointAt(entry);
        GpxPointRecord point;
        point.lat = filePoint.lat;
        point.lon = filePoint.lon;
        point.ele = filePoint.ele;
        point.track = entry.track;
        point.segment = entry.segment;
        // The raw time text is what ToFileData writes back; point.text is only for display and may
        // hold a name or a local time.
        point.fileTime = filePoint.time;
        // Moved, not copied: a name can be megabytes.
        point.name = std::move(filePoint.name);
        point.source = filePoint.source;
        // Reads point.name because the move above has taken the text out of filePoint. A track
        // point's name is kept but not shown.
        if (entry.IsWaypoint() && !point.name.empty())
            point.text = point.name;
        else
            point.text = filePoint.time.empty() ? noTimeText : GpxTimeToLocalText(filePoint.time);
        WidenLonLat(point.lon, point.lat);
        if (!std::isnan(point.ele)) {
            EleLow = std::min(EleLow, point.ele);
            EleHigh = std::max(EleHigh, point.ele);
        }
        Points.push_back(std::move(point));
    }
    PlacePoints(view);
    return TRUE;
}

// Remembers the view's coordinate system along with the placing, so that FollowView can later tell
// whether x and y still fit.
void GpxPointSet::PlacePoints(CDrawCtrl* view)
{
    Placing.Take(view);
    for (GpxPointRecord& point : Points)
        GpxMapPosition(view, point.lat, point.lon, &point.x, &point.y);
}

void GpxPointSet::WidenLonLat(double lon, double lat)
{
    LonLeft = std::min(LonLeft, lon);
    LonRight = std::max(LonRight, lon);
    LatTop = std::max(LatTop, lat);
    LatBottom = std::min(LatBottom, lat);
}

// The values fill PointFileFacts by position. Many neighbours are doubles, so two swapped ones
// would still compile.
PointFileFacts GpxPointSet::PointFacts(int index, int fieldCount) const
{
    return {"GPX File:", "gpx", index, GpxTypeText(index), fieldCount, DataCount, LonLeft, LonRight,
            LatTop, LatBottom, EleLow, EleHigh, Distance};
}

// Adds the legs between neighbours in the list, also where one track ends and the next begins. A
// leg GeoDistance cannot measure adds nothing, and fewer than two points give 0.
double GpxPointSet::PathDistance() const
{
    double total = 0.0;
    for (std::size_t i = 1; i < Points.size(); ++i) {
        double leg = 0.0;
        if (CVectorObj::GeoDistance(Points[i - 1].lat, Points[i - 1].lon, Points[i].lat, Points[i].lon, &leg))
            total += leg;
    }
    return total;
}

// The slots point into Points, so no point may be added or deleted until the fill has finished
// with them.
std::vector<GpxElevationSlot> GpxPointSet::ElevationTargets()
{
    std::vector<GpxElevationSlot> targets;
    for (GpxPointRecord& point : Points)
        if (NeedsElevation(point.ele, point.moved))
            targets.push_back(GpxElevationSlot{point.lon, point.lat, &point.ele});
    return targets;
}

// Builds empty tracks and segments first and then puts each point in by its indices, so list order
// is kept within a segment. With TrackSegments {2, 1}, a point of track 1, segment 0 lands in the
// only segment of the second track.
GpxFileData GpxPointSet::ToFileData() const
{
    GpxFileData data;
    data.source = SourceDocument;
    for (std::size_t t = 0; t < TrackNames.size(); ++t) {
        GpxFileTrack& track = data.tracks.emplace_back();
        track.name = TrackNames[t];
        track.segments.resize(static_cast<std::size_t>(std::max(TrackSegments[t], 0)));
    }
    for (const GpxPointRecord& point : Points) {
        GpxFilePoint out;
        out.lat = point.lat;
        out.lon = point.lon;
        out.ele = point.ele;
        out.time = point.fileTime;
        out.name = point.name;
        out.source = point.source;
        // The track index is checked before it is used to look up the segment count. Points added
        // on the map have -1 for both and so become waypoints.
        const bool inTrack = point.track >= 0 && point.track < static_cast<int>(data.tracks.size()) && point.segment >= 0
                             && point.segment < static_cast<int>(data.tracks[point.track].segments.size());
        if (inTrack)
            data.tracks[point.track].segments[point.segment].push_back(std::move(out));
        else
            data.waypoints.push_back(std::move(out));
    }
    // Segments emptied by deletions are not written.
    for (GpxFileTrack& track : data.tracks)
        std::erase_if(track.segments, [](const std::vector<GpxFilePoint>& segment) { return segment.empty(); });
    return data;
}

BOOL CGpxPoint::ReadGpx(const std::string& path)
{
    CDrawCtrl* view = GpsApplicationView();
    AttachedView = view;
    const BOOL read = ReadPoints(path, view, kNoTimeText, &OpenFailureText);
    FitBounds(view);
    return read;
}

// The first point replaces the box instead of widening it, so an earlier extent does not linger.
// With no points the box stays as it was.
void CGpxPoint::FitBounds(CDrawCtrl*)
{
    for (std::size_t i = 0; i < Points.size(); ++i) {
        if (i == 0)
            Bounds = DataBounds{Points[i].x, Points[i].y, Points[i].x, Points[i].y};
        else
            WidenBounds(Points[i].x, Points[i].y);
    }
}

// --- Drawing ----------------------------------------------------------------

int CGpsPointLayer::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    // Must precede the extent test, because placing the points again also changes Bounds.
    FollowView(view);
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    if (GpsPointCount() == 0 || left > Bounds.right || Bounds.left > right || bottom > Bounds.top
        || Bounds.bottom > top)
        return 0;
    return CShpPoint::Draw(view);
}

// Gives either nothing or all points, including those off screen, so entry i is always point i.
// The flag makes no difference here.
std::vector<POINT> CGpsPointLayer::DevicePointsInView(bool) const
{
    std::vector<POINT> points;
    if (!TargetView)
        return points;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return points;
    const std::size_t count = GpsPointCount();
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double x = 0.0, y = 0.0;
        GpsPointWorld(i, &x, &y);
        POINT point{};
        TargetView->WorldToDevice(x, y, &point.x, &point.y);
        points.push_back(point);
    }
    return points;
}

// --- File facts and table ---------------------------------------------------

QString GpxPointSet::PointCellText(const GpxPointRecord& point, int column, int row)
{
    // The eight decimals always exceed the minimum width of 3, so no padding appears: 139.7 is
    // shown as 139.70000000.
    switch (column) {
    case 0: return QString::number(row);
    case 1: return Fixed("%3.8f", point.lon);
    case 2: return Fixed("%3.8f", point.lat);
    // A point without a known elevation shows 0 until a save fills it.
    case 3: return Fixed("%3.2f", !std::isnan(point.ele) ? point.ele : 0.0);
    case 4: return QString::fromStdString(point.text);
    default: return {};
    }
}

const std::vector<std::string>& GpxPointSet::TableHeaders()
{
    return kHeaders;
}

BOOL GpxPointSet::LoadPointGrid(AttributeTableView* table, const std::string& alias, const std::string& path) const
{
    // The table follows additions and deletions: one row per point now held.
    std::vector<std::string> first;
    // Only the first point's texts are passed on, for measuring the column widths; the other cells
    // are asked for through PointAttributeText.
    if (!Points.empty())
        for (int c = 0; c < 5; ++c)
            first.push_back(PointCellText(Points.front(), c, 1).toStdString());
    return LoadGpxAttributeGrid(table, alias, path, kHeaders, static_cast<int>(Points.size()), first);
}

// Row 0 holds the headings, so row r shows Points[r - 1]: row 3 shows Points[2].
void GpxPointSet::PointAttributeText(GV_DISPINFO* info) const
{
    if (!info || info->row < 0 || info->col < 0 || info->col > 4)
        return;
    if (info->row == 0) {
        info->text = kHeaders[static_cast<std::size_t>(info->col)];
        info->format = kHeaderCellFormat;
        return;
    }
    if (!ValidPoint(info->row - 1)) {
        info->text.clear();
        return;
    }
    info->text = PointCellText(Points[static_cast<std::size_t>(info->row - 1)], info->col, info->row).toStdString();
    info->format = info->col == 0 ? kRowNumberCellFormat : kValueCellFormat;
}

// --- Work file --------------------------------------------------------------

void CGpxPoint::ReadXml(CXmlNode layer)
{
    CShpPoint::ReadXml(layer);
}

void CGpxPoint::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", "GPX Point");
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "FileShortName", FileShortName);
    AppendXmlText(layer, "SavePath", SavePath);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlDecimal(layer, "MinScale", MinScale, 2);
    AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
    WritePointStyleXml(layer);
}

// --- Editing ----------------------------------------------------------------

int CGpxPoint::HitTestObject(CDrawCtrl* view, POINT point, int* object)
{
    if (!view || !object)
        return 0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    view->DeviceToWorld(point.x - 5, point.y - 5, &x1, &y1);
    view->DeviceToWorld(point.x + 5, point.y + 5, &x2, &y2);
    // Sorted after the conversion because device y runs downwards and world y upwards.
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double bottom = std::min(y1, y2), top = std::max(y1, y2);
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return 0;
    double cx = 0.0, cy = 0.0;
    view->DeviceToWorld(point.x, point.y, &cx, &cy);
    // Stays -99 when the layer has no points, and the caller then receives it in *object together
    // with the result 0.
    int found = -99;
    double best = 9999999.0;
    for (std::size_t i = 0; i < Points.size(); ++i) {
        const double d = std::hypot(Points[i].x - cx, Points[i].y - cy);
        if (d < best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    *object = found;
    if (found < 0)
        return 0;
    int px = 0, py = 0;
    view->WorldToDevice(Points[static_cast<std::size_t>(found)].x, Points[static_cast<std::size_t>(found)].y, &px, &py);
    // Without an output device the hit still counts, only unmarked; a mark that cannot be drawn
    // turns the result into 0.
    if (OutputDC && !DrawSelectedSymbol(view, OutputDC, px, py, true))
        return 0;
    return 1;
}

void CGpxPoint::AddPointObject(CDrawCtrl* view, double x, double y, int* object)
{
    AddPoint(view, x, y, std::string(), object);
}

// --- Shared by the waypoint and label layers ---------------------------------

template <class Base>
BOOL GpxPointLayer<Base>::Open(const std::string& path)
{
    this->FileName = path;
    this->OpenFailureText.clear();
    if (path.empty())
        return FALSE;
    // For CGpxPoint a failed read leaves the list empty, so the count and distance below come out
    // as 0.
    const BOOL read = ReadGpx(path);
    this->FieldCount = 4;
    DataCount = static_cast<int>(Points.size());
    this->RecordCount = DataCount;
    Distance = PathDistance();
    return read;
}

template <class Base>
void GpxPointLayer<Base>::FollowView(CDrawCtrl* view)
{
    // Outdated records the new system as it answers, so the points must be placed right here. The
    // bounds follow, as they are taken from the new x and y.
    if (!Placing.Outdated(view))
        return;
    PlacePoints(view);
    FitBounds(view);
}

template <class Base>
void GpxPointLayer<Base>::WidenBounds(double x, double y)
{
    this->Bounds.Include(x, y);
}

template <class Base>
BOOL GpxPointLayer<Base>::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    FillPointFileInfoList(list, owner, this->FileName, PointFacts(this->Index, this->FieldCount));
    return TRUE;
}

template <class Base>
BOOL GpxPointLayer<Base>::LoadAttributeGrid(AttributeTableView* table)
{
    return LoadPointGrid(table, this->LayerAlias, this->FileName);
}

template <class Base>
void GpxPointLayer<Base>::GetAttributeText(GV_DISPINFO* info)
{
    PointAttributeText(info);
}

template <class Base>
BOOL GpxPointLayer<Base>::EditTableSettings(AttributeTableView* table)
{
    return EditGpxTableSettings(table, this->LayerAlias, this->FileName, kHeaders);
}

template <class Base>
bool GpxPointLayer<Base>::FillElevations(CDrawCtrl* view, const ElevationLookup& lookup)
{
    return FillGpxElevations(view, lookup, ElevationTargets());
}

template <class Base>
BOOL GpxPointLayer<Base>::SaveGpx(CDrawCtrl* view)
{
    // The document is built by a call made after the fill, so it contains the elevations just
    // found.
    return SaveGpxLayer(*this, ReadAsGpx, [&] { return FillElevations(view, MakeGpsElevationLookup()); },
                        [&] { return ToFileData(); });
}

template <class Base>
int GpxPointLayer<Base>::GetObjectPosition(int object, double* x, double* y)
{
    if (!ValidPoint(object) || !x || !y)
        return 0;
    *x = Points[static_cast<std::size_t>(object)].x;
    *y = Points[static_cast<std::size_t>(object)].y;
    return 1;
}

template <class Base>
int GpxPointLayer<Base>::ShowSelection(CDrawCtrl* view, int object, int)
{
    return view ? this->DrawSelection(view, view->GetWindowDC(), object) : 0;
}

template <class Base>
void GpxPointLayer<Base>::MoveObject(CDrawCtrl* view, int object, double dx, double dy)
{
    if (!ValidPoint(object))
        return;
    GpxPointRecord& point = Points[static_cast<std::size_t>(object)];
    point.x += dx;
    point.y += dy;
    // The offsets are in world units, so the file position is worked out afresh from the moved
    // point.
    GpxFilePosition(view, point.x, point.y, &point.lat, &point.lon);
    point.moved = true;
    WidenBounds(point.x, point.y);
    WidenLonLat(point.lon, point.lat);
}

template <class Base>
void GpxPointLayer<Base>::DeleteObject(int object)
{
    // Later points move down by one: after deleting object 2, the former object 3 is object 2.
    if (ValidPoint(object))
        Points.erase(Points.begin() + object);
}

template <class Base>
void GpxPointLayer<Base>::AddPoint(CDrawCtrl* view, double x, double y, const std::string& name, int* object)
{
    // The defaults left in place matter: no track, no time text and a NaN elevation.
    GpxPointRecord point;
    point.x = x;
    point.y = y;
    GpxFilePosition(view, x, y, &point.lat, &point.lon);
    point.text = name;
    point.name = name;
    // The first point of an empty layer starts a new box, so that bounds from deleted points do
    // not remain.
    if (Points.empty())
        this->Bounds = DataBounds{x, y, x, y};
    else
        WidenBounds(x, y);
    Points.push_back(std::move(point));
    DataCount = static_cast<int>(Points.size());
    if (object)
        *object = DataCount - 1;
    if (view)
        this->Draw(view);
}

// The member functions are defined in this source file, so a further Base must be listed here or
// its layer will not link.
template class GpxPointLayer<CGpsPointLayer>;
template class GpxPointLayer<CShpText>;
