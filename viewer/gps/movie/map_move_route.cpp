// The movie's route: the GPX, NMEA log and Shape readers, the spacing
// question, and the preparation that every run makes before its frames.
#include "viewer/gps/movie/map_move.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/xml.h"
#include "platform/nmea/nmea_parser.h"
#include "platform/system/ends_with.h"
#include "platform/system/handles.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/dialogs/msg_select_dlg.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_time.h"

#include <QApplication>
#include <QDateTime>
#include <QString>

#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Compares the whole name without regard to case, so "TRK" and "trk" are the same tag but "trkseg"
// is not "trk".
bool NameIs(const CXmlNode& node, const char* name)
{
    return QString::fromStdString(node.Name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The result is the number of the button: 1 for time, 2 for distance. DetectGpxRouteKind treats
// all other results as a cancel.
int AskSpacing(const std::string& caption, const std::string& prompt)
{
    CCMsgSelectDlg dialog(QApplication::activeWindow());
    dialog.Caption = caption;
    dialog.Prompt = prompt;
    dialog.Button1Text = "時間間隔";
    dialog.Button2Text = "距離間隔";
    dialog.Button3Text = "キャンセル";
    dialog.DoModal();
    return dialog.Result;
}

// Starts out empty, which makes ChooseRouteSpacing show the dialog. It is returned by reference so
// that SetRouteSpacingChooser can replace it.
RouteSpacingChooser& Chooser()
{
    static RouteSpacingChooser chooser;
    return chooser;
}

// The last `trk` of the document and its first `trkseg`; the missing tag's
// message otherwise.
struct GpxTrack {
    CXmlNode track;
    CXmlNode segment;
};
// Pass an empty GpxTrack, because the tests below look at what it holds after the loops. The user
// has already seen the message when this returns false, so callers need not show another.
bool FindGpxTrack(const CXml& document, GpxTrack* found)
{
    // No break here, so with three tracks the third one wins, even if it has no segment and an
    // earlier one has.
    for (const CXmlNode& child : document.GetRoot().Children())
        if (NameIs(child, "trk"))
            found->track = child;
    if (!found->track) {
        platform::MessageBox("trk タグがありません");
        return false;
    }
    for (const CXmlNode& child : found->track.Children())
        if (NameIs(child, "trkseg")) {
            found->segment = child;
            break;
        }
    if (!found->segment) {
        platform::MessageBox("trkseg タグがありません");
        return false;
    }
    return true;
}

// Gives an empty node when the segment holds no track point.
CXmlNode FirstTrackPoint(const CXmlNode& segment)
{
    for (const CXmlNode& child : segment.Children())
        if (NameIs(child, "trkpt"))
            return child;
    return {};
}

// Looks at direct children only and gives the first match. The empty node for "not found" tests as
// false, which HasEleAndTime relies on.
CXmlNode ChildNamed(const CXmlNode& node, const char* name)
{
    for (const CXmlNode& child : node.Children())
        if (NameIs(child, name))
            return child;
    return {};
}

// Tests only that both tags are there, not what they contain. The callers ask about the first
// track point alone, so later points may still lack a usable time.
bool HasEleAndTime(const CXmlNode& point)
{
    return ChildNamed(point, "ele") && ChildNamed(point, "time");
}

// Text after a leading number is ignored, so "139.7abc" gives 139.7. Text without a number,
// infinities and NaN are refused; *value may have been overwritten by then, so a caller must not
// use it after false.
bool ParseDegrees(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(*value);
}

// Expects text such as "2024-05-01 09-30-15", with hyphens in the time too. The fields are copied
// only when all six were read, so a point never gets half a date.
void SetLocalTime(MovePoint& point, const std::string& localText)
{
    // The shared text rule; its "no time" and "bad time" texts give dates
    // that the preparation of a run refuses.
    int fields[6] = {};
    if (std::sscanf(localText.c_str(), "%d-%d-%d %d-%d-%d", &fields[0], &fields[1], &fields[2], &fields[3],
                    &fields[4], &fields[5]) != 6)
        return;
    point.year = fields[0];
    point.month = fields[1];
    point.day = fields[2];
    point.hour = fields[3];
    point.minute = fields[4];
    point.second = fields[5];
}

// Tests each field by itself, so 30 February passes here and is caught only by the calendar in
// CalendarSeconds. A leap second, written as 60, is refused.
bool ValidDate(const MovePoint& p)
{
    return p.year >= 1970 && p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31 && p.hour >= 0
        && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 && p.second >= 0 && p.second <= 59;
}

// Going through the calendar makes differences right across midnight and month ends: 23:59:50 to
// 00:00:05 the next day is 15 seconds. A date the calendar does not know counts as 0.
qint64 CalendarSeconds(const MovePoint& p)
{
    const QDateTime local(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second), Qt::LocalTime);
    return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

// Leaves elapsed time and speed alone. The prepare methods may afterwards replace the heading with
// one measured on the ellipsoid, while length and direction stay in map units.
void ApplySegment(MovePoint& point, double dx, double dy)
{
    const MoveSegment segment = MoveSegmentOf(dx, dy);
    point.length = segment.length;
    point.direction = segment.direction;
    point.heading = segment.heading;
}

} // namespace

int ChooseRouteSpacing(const std::string& caption, const std::string& prompt)
{
    return Chooser() ? Chooser()(caption, prompt) : AskSpacing(caption, prompt);
}

// Hands back the former chooser so that a caller can restore it later. Setting an empty one brings
// the dialog back.
RouteSpacingChooser SetRouteSpacingChooser(RouteSpacingChooser chooser)
{
    RouteSpacingChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

// Direction is the mathematical angle, anticlockwise from the x axis, and serves to move the
// position; heading is the compass angle, clockwise from the y axis. A step of dx 1 and dy -1 has
// direction -pi/4 and heading 3*pi/4. A step of no length gets direction pi and heading 0.
MoveSegment MoveSegmentOf(double dx, double dy)
{
    MoveSegment s;
    s.length = std::sqrt(dx * dx + dy * dy);
    if (dx != 0 && dy != 0)
        s.direction = std::atan2(dy, dx);
    else if (dx == 0 && dy > 0)
        s.direction = kPi / 2;
    else if (dx == 0 && dy < 0)
        s.direction = 3 * kPi / 2;
    else if (dy == 0 && dx > 0)
        s.direction = 0;
    else
        s.direction = kPi;

    // Each quadrant adds an angle below pi/2 to its starting axis, which keeps the heading from 0
    // up to 2*pi. For dx -1 and dy 1 it is 3*pi/2 + pi/4, or 315 degrees.
    if (dx == 0)
        s.heading = dy >= 0 ? 0 : kPi;
    else if (dy == 0)
        s.heading = dx > 0 ? kPi / 2 : 3 * kPi / 2;
    else if (dx > 0 && dy > 0)
        s.heading = std::atan(dx / dy);
    else if (dx > 0 && dy < 0)
        s.heading = kPi / 2 + std::atan(-dy / dx);
    else if (dx < 0 && dy < 0)
        s.heading = kPi + std::atan(dx / dy);
    else
        s.heading = 3 * kPi / 2 + std::atan(dy / -dx);
    return s;
}

// Shares the frames out over the segments by length. routeLength must be the sum of the point
// lengths, where each length belongs to the step that ends at that point. For points at 0, 3 and
// 10 on a line and 5 frames, w is 2: the first segment gives a frame at 2, the second gives frames
// at 5, 7, 9 and 10.
std::vector<MoveFrame> MoveFrameSchedule(const std::vector<MovePoint>& route, double routeLength, int frames)
{
    std::vector<MoveFrame> out;
    // A route file may hold coordinates whose lengths overflow or are not
    // numbers: such a route has no frames.
    if (route.size() < 2 || frames <= 0 || !(routeLength > 0) || !std::isfinite(routeLength))
        return out;
    const double w = routeLength / frames;
    double budget = 0.0;
    double px = route.front().mapX;
    double py = route.front().mapY;
    const int last = static_cast<int>(route.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const MovePoint& point = route[static_cast<std::size_t>(i)];
        // Distance too short for a frame stays in the budget for the next segment. In the example
        // 1 of the first 3 units is left, and 1 + 7 pays for four frames.
        budget += point.length;
        // 0.9999, not 1: the last segment's remainder of at least a ten
        // thousandth of a frame still gets its frame, on the last point.
        const double due = budget / w + (i == last ? 0.9999 : 0.0);
        // Written as a negation so that NaN is refused too. The upper limit stops lengths that do
        // not fit routeLength before the conversion to int and before the list grows without
        // bound.
        if (!(due >= 0.0) || due > frames + 1.0)
            return {};
        // With exactly four frames left, 4.9999 is cut to 4; adding a full 1 would give five.
        const int count = static_cast<int>(due);
        for (int c = 0; c < count; ++c) {
            budget -= w;
            px += w * std::cos(point.direction);
            py += w * std::sin(point.direction);
            // The last frame is set on the end point itself, since the sums of sines and cosines
            // may miss it by a rounding error.
            if (i == last && c == count - 1) {
                px = point.mapX;
                py = point.mapY;
            }
            out.push_back(MoveFrame {i, px, py});
        }
        // The next segment starts from its true corner, so errors do not build up along the route.
        px = point.mapX;
        py = point.mapY;
    }
    return out;
}

// Steps evenly in the logarithm, so each frame changes the scale by the same factor and the zoom
// looks steady. An empty list is the answer to a bad method, a count or scale that is not
// positive, or two equal scales.
std::vector<double> ZoomFrameScales(int zoomMethod, int minScale, int maxScale, int frames)
{
    std::vector<double> scales;
    if (frames <= 0 || minScale <= 0 || maxScale <= 0 || (zoomMethod != 1 && zoomMethod != 2))
        return scales;
    const double e = std::log10(static_cast<double>(maxScale));
    const double f = std::log10(static_cast<double>(minScale));
    if (e == f)
        return scales;
    const double step = (f - e) / frames;
    // With 1000000 and 1000 over 3 frames the step is 1. Method 1 gives 100000, 10000 and 1000,
    // ending on maxScale; method 2 gives 1000, 10000 and 100000, stopping one step before
    // minScale.
    for (int g = 1; g <= frames; ++g)
        scales.push_back(zoomMethod == 1 ? std::pow(10.0, f - g * step) : std::pow(10.0, e + (g - 1) * step));
    return scales;
}

// --- Readers ---------------------------------------------------------------------------------

void CMapMove::WidenBounds(double x, double y, bool first)
{
    // The first point replaces the old box, so bounds of an earlier route or in other units do not
    // linger.
    if (first) {
        Bounds = DataBounds {x, y, x, y};
        return;
    }
    Bounds.Include(x, y);
}

// Gives 2 for a route by time and 4 for one by distance. Failures differ: -99 when the file is no
// readable GPX, 157 when a tag is missing, -1 when the question is cancelled or DataInterval is
// unknown.
int CMapMove::DetectGpxRouteKind(const std::string& path)
{
    if (!platform::EndsWithNoCase(path, "gpx"))
        return -99;
    CXml document;
    if (!document.Open(path) || !document.GetRoot())
        return -99;
    GpxTrack found;
    if (!FindGpxTrack(document, &found))
        return 157;
    // Checked before DataInterval, so a track without times is drawn by distance and nobody is
    // asked, even when time was requested.
    if (!HasEleAndTime(FirstTrackPoint(found.segment)))
        return 4;
    switch (DataInterval) {
    case 1: return 2;
    case 2: return 4;
    case 0: break;
    default: return -1;
    }
    switch (ChooseRouteSpacing("GPX作図方法選択", "GPX作図の時間間隔/距離間隔の選択")) {
    case 1: return 2;
    case 2: return 4;
    default: return -1;
    }
}

// Appends to Route without clearing it and returns the number of points added, or -1 when there is
// no track to read. All segments run into one line, so a gap between two of them becomes an
// ordinary step.
int CMapMove::ReadGpxTrack(const std::string& path, bool timed)
{
    CXml document;
    if (!document.Open(path) || !document.GetRoot())
        return -1;
    GpxTrack found;
    if (!FindGpxTrack(document, &found))
        return -1;
    if (timed && !HasEleAndTime(FirstTrackPoint(found.segment))) {
        platform::MessageBox("time タグがありません");
        return 0;
    }
    // Segments from the first one on, and in them only track points with a
    // position: names decide, so `extensions` and other children add nothing.
    const std::vector<CXmlNode> children = found.track.Children();
    bool started = false;
    int count = 0;
    for (const CXmlNode& segment : children) {
        if (segment == found.segment)
            started = true;
        if (!started || !NameIs(segment, "trkseg"))
            continue;
        for (const CXmlNode& node : segment.Children()) {
            if (!NameIs(node, "trkpt"))
                continue;
            MovePoint point;
            // x is the longitude and y the latitude, in degrees. A point without a usable position
            // is skipped and not counted, so the next good one may still be the first for the
            // bounds.
            if (!ParseDegrees(node.Attribute("lon"), &point.x) || !ParseDegrees(node.Attribute("lat"), &point.y))
                continue;
            if (timed) {
                point.elevation = std::atof(ChildNamed(node, "ele").Text().c_str());
                SetLocalTime(point, GpxTimeToLocalText(ChildNamed(node, "time").Text()));
            }
            WidenBounds(point.x, point.y, count == 0);
            Route.push_back(point);
            ++count;
        }
    }
    return count;
}

int CMapMove::ReadGpxTimedRoute(const std::string& path)
{
    return ReadGpxTrack(path, true);
}

int CMapMove::ReadGpxRoute(const std::string& path)
{
    return ReadGpxTrack(path, false);
}

// Appends the usable fixes and returns their number. When the reader reports failure the result is
// -1, whatever the count had reached.
int CMapMove::ReadLogRoute(const std::string& path)
{
    int count = 0;
    const bool read = platform::ReadNmeaLogFile(path, [&](const platform::NmeaInfo& info) {
        if (!platform::NmeaFixUsable(info))
            return;
        MovePoint point;
        point.x = platform::NmeaToDegrees(info.lon);
        point.y = platform::NmeaToDegrees(info.lat);
        point.elevation = info.elevation;
        // The log has UTC; the fields are turned into local time because CalendarSeconds reads
        // them as such, and GPX times are stored the same way.
        const LocalTimeFields local =
            UtcFieldsToLocal(info.year, info.month, info.day, info.hour, info.minute, info.second);
        point.year = local.year;
        point.month = local.month;
        point.day = local.day;
        point.hour = local.hour;
        point.minute = local.minute;
        point.second = local.second;
        WidenBounds(point.x, point.y, count == 0);
        Route.push_back(point);
        ++count;
    });
    return read ? count : -1;
}

// Gives 5 for a polyline file with at least two vertices in all. They are counted over all shapes
// together because ReadShapeRoute joins them into one line.
int CMapMove::TestShapeRoute(const std::string& path)
{
    if (path.empty())
        return 255;
    if (!platform::EndsWithNoCase(path, "shp"))
        return 157;
    platform::ShpKeeper shp(platform::OpenShape(path, "rb"));
    if (!shp)
        return 255;
    int entities = 0;
    int type = 0;
    SHPGetInfo(shp.get(), &entities, &type, nullptr, nullptr);
    long long vertices = 0;
    for (int i = 0; i < entities; ++i) {
        platform::ShpObjectKeeper object(SHPReadObject(shp.get(), i));
        if (object)
            vertices += object->nVertices;
    }
    return type == SHPT_ARC && vertices >= 2 ? 5 : 255;
}

// Appends to Route, which should be empty: otherwise the first vertex would be joined to the point
// already there. Lengths are in the units of the file.
int CMapMove::ReadShapeRoute(const std::string& path)
{
    platform::ShpKeeper shp(platform::OpenShape(path, "rb"));
    if (!shp)
        return -1;
    int entities = 0;
    int type = 0;
    double minBound[4] = {};
    double maxBound[4] = {};
    SHPGetInfo(shp.get(), &entities, &type, minBound, maxBound);
    if (type != SHPT_ARC)
        return -1;
    // The box comes from the file header and is ordered left, top, right, bottom, which is why the
    // largest y stands before the smallest.
    Bounds = DataBounds {minBound[0], maxBound[1], maxBound[0], minBound[1]};
    RouteLength = 0.0;
    int count = 0;
    for (int i = 0; i < entities; ++i) {
        platform::ShpObjectKeeper object(SHPReadObject(shp.get(), i));
        if (!object)
            continue;
        // All parts and shapes run together into one line.
        for (int v = 0; v < object->nVertices; ++v) {
            MovePoint point;
            point.x = point.mapX = object->padfX[v];
            point.y = point.mapY = object->padfY[v];
            if (!Route.empty())
                ApplySegment(point, point.x - Route.back().x, point.y - Route.back().y);
            RouteLength += point.length;
            Route.push_back(point);
            ++count;
        }
    }
    return count;
}

// --- Preparation -----------------------------------------------------------------------------

void CMapMove::PrepareShapeRoute(CDrawCtrl* view)
{
    // A map with a coordinate system gives the heading on its ellipsoid, as
    // the measuring tool does; without one the plane is all there is.
    const bool geodesic = view && view->ProjModel >= 1;
    // Starts from zero so that preparing the same route again does not add its length twice.
    RouteLength = 0.0;
    for (std::size_t i = 0; i < Route.size(); ++i) {
        MovePoint& point = Route[i];
        point.mapX = point.x;
        point.mapY = point.y;
        if (i == 0) {
            point.length = point.direction = point.heading = 0.0;
            continue;
        }
        const MovePoint& before = Route[i - 1];
        // Length and direction stay in the plane even on a map with a coordinate system, because
        // MoveFrameSchedule moves the position in map units. Only the heading is replaced below.
        ApplySegment(point, point.mapX - before.mapX, point.mapY - before.mapY);
        if (geodesic && (point.x != before.x || point.y != before.y)) {
            // Copies are needed because WorldToLonLat writes its result over its arguments; the
            // route must keep its map coordinates.
            LonLat from {before.x, before.y}, to {point.x, point.y};
            view->WorldToLonLat(&from.lon, &from.lat);
            view->WorldToLonLat(&to.lon, &to.lat);
            point.heading = GeodesicHeading(from, to, view->Radius, view->Factor);
        }
        RouteLength += point.length;
    }
}

void CMapMove::PrepareGeoRoute(CDrawCtrl* view)
{
    RouteLength = 0.0;
    for (std::size_t i = 0; i < Route.size(); ++i) {
        MovePoint& point = Route[i];
        // Latitude goes in first, so y stands before x here.
        GpxMapPosition(view, point.y, point.x, &point.mapX, &point.mapY);
        // The readers collected bounds in degrees; the first point starts the box again in map
        // units.
        WidenBounds(point.mapX, point.mapY, i == 0);
        if (i == 0) {
            point.length = point.direction = point.heading = point.speed = 0.0;
            point.elapsed = 0;
            continue;
        }
        ApplySegment(point, point.mapX - Route[i - 1].mapX, point.mapY - Route[i - 1].mapY);
        // The heading on the ground: map units (degrees of a geographic map
        // above all) are not equally long both ways. A step of no length
        // keeps the heading before it.
        const MovePoint& before = Route[i - 1];
        if (point.x != before.x || point.y != before.y)
            point.heading = GeodesicHeading({before.x, before.y}, {point.x, point.y}, kWgs84A, kWgs84InvF);
        else
            point.heading = i > 1 ? before.heading : 0.0;
        RouteLength += point.length;
    }
}

// Checks every date before it changes anything, so a false result leaves the route and its bounds
// as they were read.
bool CMapMove::PrepareTimedRoute(CDrawCtrl* view)
{
    for (const MovePoint& point : Route)
        if (!ValidDate(point))
            return false;
    PrepareGeoRoute(view);
    // Semi-major axis and inverse flattening for the distances, used unless the view brings its
    // own ellipsoid with a positive radius.
    double a = 6378137.0;
    double invf = 298.257222101;
    if (view && view->Radius > 0) {
        a = view->Radius;
        invf = view->Factor;
    }
    qint64 previous = 0;
    for (std::size_t i = 0; i < Route.size(); ++i) {
        MovePoint& point = Route[i];
        const qint64 seconds = CalendarSeconds(point);
        // Seconds since the point before, not since the start of the route.
        point.elapsed = i == 0 ? 0 : static_cast<int>(seconds - previous);
        previous = seconds;
        point.speed = 0.0;
        if (i == 0 || point.elapsed == 0)
            continue; // no time passed: shown as 0 rather than infinite
        // Measured on the ellipsoid from longitude and latitude, since the map length may be in
        // degrees. The speed is in metres per second: 30 metres in 2 seconds gives 15.
        double metres = 0.0;
        HubenyDistance(Route[i - 1].y, Route[i - 1].x, point.y, point.x, a, invf, &metres);
        point.speed = metres / point.elapsed;
    }
    return true;
}
