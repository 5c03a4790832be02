// Sketch objects as GPX 1.1: track segments and waypoints.
#include "platform/formats/xml.h"
#include "platform/system/number_text.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/sketch/sketch_canvas.h"
#include "viewer/sketch/sketch_files.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_objects.h"
#include "viewer/workfile/work_file.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QString>

#include <memory>

namespace {

constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";

// The status bar and the progress bar are each optional, and without a view nothing is shown, so
// the writers need no tests of their own. They pass an empty text and 0 to clear both before and
// after their work.
void ShowLookupProgress(SketchCanvas* view, const QString& text, int percent)
{
    if (!view)
        return;
    if (view->ProgStatusBar)
        view->ProgStatusBar->SetPaneText(0, text);
    if (view->ProgressBar)
        view->ProgressBar->setValue(percent);
}

QString LookupText(int done, int total)
{
    return QString::asprintf(" %d / %d ", done, total) + QStringLiteral("標高取得中...");
}

// Map position to longitude and latitude on a projected map; as it is
// otherwise.
void ToLonLat(SketchCanvas* view, double& x, double& y)
{
    // The values are converted in place. Callers hand in copies, so the positions kept in the
    // objects stay in map units.
    if (view && view->ProjModel == 1)
        view->WorldToLonLat(&x, &y);
}

void FromLonLat(SketchCanvas* view, double& x, double& y)
{
    if (view)
        view->LonLatToWorld(&x, &y);
}

CXmlNode AppendPoint(CXmlNode parent, const char* name, double lon, double lat)
{
    CXmlNode point = parent.AppendElement(name);
    point.SetAttribute("lat", platform::FixedText(lat, 6, 8));
    point.SetAttribute("lon", platform::FixedText(lon, 6, 9));
    return point;
}

bool SameName(const std::string& name, const char* wanted)
{
    return QString::fromStdString(name).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// Longitude and latitude of a "wpt" or "trkpt"; a missing value reads 0.
void ReadLonLat(const CXmlNode& element, double& lon, double& lat)
{
    lon = platform::LeadingDecimal(element.Attribute("lon"));
    lat = platform::LeadingDecimal(element.Attribute("lat"));
}

// A waypoint of a point or a text.
void WriteWaypoint(CXmlNode parent, SketchCanvas* view, double x, double y, double& elevation,
                   const CElevation& lookup, const std::string& name)
{
    ShowLookupProgress(view, QString(), 0);
    // The conversion comes first because both the attributes and the elevation lookup take
    // longitude and latitude.
    ToLonLat(view, x, y);
    CXmlNode wpt = AppendPoint(parent, "wpt", x, y);
    ShowLookupProgress(view, LookupText(1, 1), 100);
    // The elevation is a reference to the object's own member, so a value found here stays with
    // the object and later saves skip the lookup. Results of -1 or lower count as no answer: 12.3
    // is stored, -1 is not.
    if (elevation == kNoElevation) {
        const double found = lookup.GetElevation(x, y);
        if (found > -1)
            elevation = found;
    }
    // GPX 1.1 fixes the order inside a waypoint: the elevation has to come before the name.
    wpt.AppendTextElement("ele", platform::FixedText(elevation, 2));
    wpt.AppendTextElement("name", name);
    ShowLookupProgress(view, QString(), 0);
}

} // namespace

// --- The objects ---------------------------------------------------------------------------

void PointRect::WriteGpx(CXml&, CXmlNode parent, SketchCanvas* view)
{
    // The empty name marks a plain point: ReadSketchGpx makes a PointRect of a waypoint without a
    // name and a TextRect of one with a name. A text object whose Text is empty therefore comes
    // back as a point.
    WriteWaypoint(parent, view, MinX, MinY, Elevation, m_elevation, std::string());
}

void TextRect::WriteGpx(CXml&, CXmlNode parent, SketchCanvas* view)
{
    WriteWaypoint(parent, view, MinX, MinY, Elevation, m_elevation, Text);
}

void VertexShape::WriteGpx(CXml&, CXmlNode parent, SketchCanvas* view)
{
    ShowLookupProgress(view, QString(), 0);
    const int n = VertexCount();
    // The count starts at 1 because it is also shown as the number done. The percentage is in
    // whole numbers, so vertex 3 of 8 gives 37. With no vertices the loop is skipped and the
    // division by n is not reached.
    for (int k = 1; k <= n; ++k) {
        double x = Vertices[static_cast<std::size_t>(k - 1)].x;
        double y = Vertices[static_cast<std::size_t>(k - 1)].y;
        ToLonLat(view, x, y);
        CXmlNode trkpt = AppendPoint(parent, "trkpt", x, y);
        // Vertices keep no elevation: each save asks again.
        const double found = m_elevation.GetElevation(x, y);
        trkpt.AppendTextElement("ele", platform::FixedText(found > -1 ? found : 0.0, 2));
        trkpt.AppendTextElement("name", "");
        ShowLookupProgress(view, LookupText(k, n), k * 100 / n);
    }
    ShowLookupProgress(view, QString(), 0);
}

void PointRect::ReadGpx(const CXmlNode& element, SketchCanvas* view)
{
    double lon = 0;
    double lat = 0;
    ReadLonLat(element, lon, lat);
    Elevation = platform::LeadingDecimal(element.ChildText("ele"));
    // With a view, both values become map coordinates in place, so from here on lon and lat hold
    // the x and y to be stored.
    FromLonLat(view, lon, lat);
    MinX = lon;
    MinY = lat;
}

void TextRect::ReadGpx(const CXmlNode& element, SketchCanvas* view)
{
    double lon = 0;
    double lat = 0;
    ReadLonLat(element, lon, lat);
    Elevation = platform::LeadingDecimal(element.ChildText("ele"));
    FromLonLat(view, lon, lat);
    MinX = lon;
    MinY = lat;
    Text = element.ChildText("name");
}

void PolyLineRect::ReadGpx(const CXmlNode& element, SketchCanvas* view)
{
    // Reading replaces the vertices held before. Elevations in the segment are passed over, since
    // vertices have no place for them.
    Vertices.clear();
    for (const CXmlNode& child : element.Children()) {
        double lon = 0;
        double lat = 0;
        ReadLonLat(child, lon, lat);
        FromLonLat(view, lon, lat);
        Vertices.push_back({lon, lat});
    }
}

// --- The list and the document ---------------------------------------------------------------

int WriteSketchGpx(const SketchList& list, CXml& document, CXmlNode gpx, SketchCanvas* view)
{
    // The schema orders the waypoints before the tracks.
    int points = 0;
    // Types 1 and 7 are points and texts, 3 and 5 polylines and polygons. The list is walked once
    // for each pair, so the order in the file can differ from the order in the list.
    for (const auto& object : list.Objects()) {
        const int type = object->GetShapeType();
        if (type != 1 && type != 7)
            continue;
        object->AttachView(view);
        object->WriteGpx(document, gpx, view);
        ++points;
    }
    int paths = 0;
    CXmlNode trk;
    for (const auto& object : list.Objects()) {
        const int type = object->GetShapeType();
        if (type != 3 && type != 5)
            continue;
        // The track is made with the first path and shared by the later ones, so a list of points
        // alone leaves no empty track.
        if (trk.IsNull())
            trk = gpx.AppendElement("trk");
        CXmlNode segment = trk.AppendElement("trkseg");
        object->AttachView(view);
        object->WriteGpx(document, segment, view);
        ++paths;
    }
    return paths + points;
}

BOOL SaveSketchGpxFile(const SketchList& list, const std::string& path, SketchCanvas* view)
{
    CXml document;
    CXmlNode gpx = document.CreateRoot("gpx");
    gpx.SetAttribute("xmlns", kGpxNamespace);
    gpx.SetAttribute("creator", "Chartwise");
    gpx.SetAttribute("version", "1.1");
    // The schema puts the metadata ahead of waypoints and tracks, so it is appended before the
    // objects are written.
    CXmlNode metadata = gpx.AppendElement("metadata");
    // Just the last ending is cut: "tour.may.gpx" gives the name "tour.may".
    metadata.AppendTextElement("name", QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString());
    if (WriteSketchGpx(list, document, gpx, view) < 1)
        return TRUE;
    return SaveDomIndented(&document, path, "UTF-8");
}

void ReadSketchGpx(SketchList& list, const std::string& path, SketchCanvas* view)
{
    CXml document;
    if (!document.Open(path))
        return;
    for (const CXmlNode& element : document.GetRoot().Children()) {
        if (SameName(element.Name(), "trk")) {
            for (const CXmlNode& segment : element.Children()) {
                // A segment without points would add a line with no vertices, so it is passed
                // over.
                if (!SameName(segment.Name(), "trkseg") || segment.Children().empty())
                    continue;
                // A segment does not tell whether it was written from a polyline or a polygon, so
                // both come back as polylines.
                auto line = std::make_unique<PolyLineRect>();
                line->ReadGpx(segment, view);
                list.Add(std::move(line));
            }
        } else if (SameName(element.Name(), "wpt")) {
            std::unique_ptr<ShapeBase> object;
            if (element.ChildText("name").empty())
                object = std::make_unique<PointRect>();
            else
                object = std::make_unique<TextRect>();
            object->ReadGpx(element, view);
            list.Add(std::move(object));
        }
    }
}
