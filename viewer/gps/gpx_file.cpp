/*
 * Turns GPX documents into GpxFileData and back. ReadGpxFile and ReadGpxText load the XML and hand
 * it to ReadDocument, which walks the root's tracks and waypoints and drops points whose lat or
 * lon is not a finite number. Points are stored by track and segment, while the order list records
 * by index how they followed each other in the document. Both readers reset the result first, so a
 * failed read leaves it empty. WriteGpxFile builds a new document from the tracks and waypoints
 * without using the order list.
 */
#include "viewer/gps/gpx_file.h"

#include "platform/xml.h"
#include "viewer/workspace/work_file.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

bool SameName(const std::string& name, const char* wanted)
{
    return QString::fromStdString(name).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// The first match wins. Without a match the result is a default node, and ReadPoint asks it for
// its text without a check.
CXmlNode ChildNamed(CXmlNode node, const char* wanted)
{
    for (const CXmlNode& child : node.Children())
        if (SameName(child.Name(), wanted))
            return child;
    return {};
}

// A whole decimal number (surrounding blanks allowed); false otherwise.
bool ParseNumber(const std::string& text, double* value)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double parsed = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

// Only lat and lon are required. On false the point may already hold a new lat, so the caller has
// to discard it.
bool ReadPoint(CXmlNode node, GpxFilePoint* point)
{
    if (!ParseNumber(node.Attribute("lat"), &point->lat) || !ParseNumber(node.Attribute("lon"), &point->lon))
        return false;
    // A missing or unreadable height does not reject the point; ele then keeps its initial value.
    double ele = 0.0;
    if (ParseNumber(ChildNamed(node, "ele").Text(), &ele))
        point->ele = ele;
    point->time = ChildNamed(node, "time").Text();
    point->name = ChildNamed(node, "name").Text();
    return true;
}

void ReadDocument(const CXml& document, GpxFileData* data)
{
    *data = GpxFileData{};
    for (const CXmlNode& element : document.GetRoot().Children()) {
        if (SameName(element.Name(), "trk")) {
            GpxFileTrack track;
            for (const CXmlNode& child : element.Children()) {
                if (SameName(child.Name(), "name")) {
                    track.name = child.Text();
                } else if (SameName(child.Name(), "trkseg")) {
                    const int segmentIndex = static_cast<int>(track.segments.size());
                    std::vector<GpxFilePoint>& segment = track.segments.emplace_back();
                    for (const CXmlNode& pointNode : child.Children()) {
                        GpxFilePoint point;
                        if (SameName(pointNode.Name(), "trkpt") && ReadPoint(pointNode, &point)) {
                            // The entry is made before either push, so the sizes are the indexes
                            // the track and the point are about to get: the second point in the
                            // first segment of the third track gives {2, 0, 1}.
                            data->order.push_back(GpxFileEntry{static_cast<int>(data->tracks.size()), segmentIndex,
                                                               static_cast<int>(segment.size())});
                            segment.push_back(std::move(point));
                        }
                    }
                }
            }
            data->tracks.push_back(std::move(track));
        } else if (SameName(element.Name(), "wpt")) {
            GpxFilePoint point;
            if (ReadPoint(element, &point)) {
                // -1 for track and segment marks a waypoint; the last number then indexes
                // waypoints.
                data->order.push_back(GpxFileEntry{-1, -1, static_cast<int>(data->waypoints.size())});
                data->waypoints.push_back(std::move(point));
            }
        }
    }
}

// The GPX schema expects ele, time and name in this sequence. Absent values write no element.
void AppendPoint(CXmlNode parent, const char* name, const GpxFilePoint& point, bool withName)
{
    CXmlNode node = parent.AppendElement(name);
    node.SetAttribute("lat", GpxLatText(point.lat));
    node.SetAttribute("lon", GpxLonText(point.lon));
    if (point.HasEle())
        node.AppendTextElement("ele", GpxEleText(point.ele));
    if (!point.time.empty())
        node.AppendTextElement("time", point.time);
    if (withName && !point.name.empty())
        node.AppendTextElement("name", point.name);
}

std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

bool HasGpxExtension(const std::string& path)
{
    return path.size() >= 3 && SameName(path.substr(path.size() - 3), "gpx");
}

GpxReadStatus ReadGpxFile(const std::string& path, GpxFileData* data)
{
    *data = GpxFileData{};
    // Checked before the file is opened, so another file type is told apart from a GPX file that
    // cannot be parsed.
    if (!HasGpxExtension(path))
        return GpxReadStatus::NotGpx;
    CXml document;
    if (!document.Open(path) || document.GetRoot().IsNull())
        return GpxReadStatus::Unreadable;
    ReadDocument(document, data);
    return GpxReadStatus::Read;
}

bool ReadGpxText(const std::string& text, GpxFileData* data)
{
    *data = GpxFileData{};
    CXml document;
    if (!document.LoadText(text) || document.GetRoot().IsNull())
        return false;
    ReadDocument(document, data);
    return true;
}

std::string GpxFileTitle(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

std::string GpxLatText(double lat)
{
    return Format("%8.6f", lat);
}

// The width of 9 pads short values with a blank: 5.5 becomes " 5.500000", which ParseNumber trims
// when the file is read again.
std::string GpxLonText(double lon)
{
    return Format("%9.6f", lon);
}

std::string GpxEleText(double ele)
{
    return Format("%.2f", ele);
}

bool WriteGpxFile(const std::string& path, const GpxFileData& data)
{
    CXml document;
    CXmlNode gpx = document.CreateRoot("gpx");
    gpx.SetAttribute("xmlns", kGpxNamespace);
    gpx.SetAttribute("creator", "Chartwise");
    gpx.SetAttribute("version", "1.1");
    gpx.AppendElement("metadata").AppendTextElement("name", GpxFileTitle(path));
    // The schema places waypoints ahead of tracks, so a document that mixed them comes out
    // regrouped.
    for (const GpxFilePoint& point : data.waypoints)
        AppendPoint(gpx, "wpt", point, true);
    for (const GpxFileTrack& track : data.tracks) {
        CXmlNode trk = gpx.AppendElement("trk");
        if (!track.name.empty())
            trk.AppendTextElement("name", track.name);
        for (const std::vector<GpxFilePoint>& segment : track.segments) {
            CXmlNode trkseg = trk.AppendElement("trkseg");
            for (const GpxFilePoint& point : segment)
                AppendPoint(trkseg, "trkpt", point, false);
        }
    }
    return SaveDomIndented(&document, path, "UTF-8") == TRUE;
}
