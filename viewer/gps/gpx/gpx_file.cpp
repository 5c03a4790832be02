/*
 * Turns GPX text into tracks and waypoints and back. Reading numbers every accepted point in
 * document order and keeps the raw text beside the data. Writing parses that text again, which
 * yields the same numbers, so each point's source index leads back to its element; the layer's
 * changes are then merged into that tree. Data without usable source text gets a new document
 * instead. Text output and file output share this one path through BuildDocument.
 */
#include "viewer/gps/gpx/gpx_file.h"

#include "platform/formats/xml.h"
#include "viewer/workfile/work_file.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace {

bool SameName(const std::string& name, const char* wanted)
{
    return QString::fromStdString(name).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

CXmlNode ChildNamed(CXmlNode node, const char* wanted)
{
    // The first match in document order wins; an empty node stands for no match.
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

// On failure lat may already have been written, so the caller must drop the point. A missing or
// non-numeric ele does not fail the point; its elevation just stays NaN.
bool ReadPoint(CXmlNode node, GpxFilePoint* point)
{
    if (!ParseNumber(node.Attribute("lat"), &point->lat) || !ParseNumber(node.Attribute("lon"), &point->lon))
        return false;
    double ele = 0.0;
    if (ParseNumber(ChildNamed(node, "ele").Text(), &ele))
        point->ele = ele;
    point->time = ChildNamed(node, "time").Text();
    point->name = ChildNamed(node, "name").Text();
    return true;
}

// Fills `data` from the document; with `nodes`, also the element of every
// point, in the order of data->order.
void ReadDocument(const CXml& document, GpxFileData* data, std::vector<CXmlNode>* nodes = nullptr)
{
    *data = GpxFileData{};
    // The index is taken before the entry is appended, so the first point gets 0. Order and nodes
    // grow in the same step, which keeps order[i] and nodes[i] describing one point; the merge
    // depends on that.
    const auto keep = [&](const CXmlNode& node, GpxFilePoint* point, GpxFileEntry entry) {
        point->source = static_cast<int>(data->order.size());
        data->order.push_back(entry);
        if (nodes)
            nodes->push_back(node);
    };
    for (const CXmlNode& element : document.GetRoot().Children()) {
        if (SameName(element.Name(), "trk")) {
            GpxFileTrack track;
            for (const CXmlNode& child : element.Children()) {
                if (SameName(child.Name(), "name")) {
                    // With several name children the last one wins.
                    track.name = child.Text();
                } else if (SameName(child.Name(), "trkseg")) {
                    const int segmentIndex = static_cast<int>(track.segments.size());
                    std::vector<GpxFilePoint>& segment = track.segments.emplace_back();
                    for (const CXmlNode& pointNode : child.Children()) {
                        GpxFilePoint point;
                        if (SameName(pointNode.Name(), "trkpt") && ReadPoint(pointNode, &point)) {
                            // Both the track and the point are appended after this call, so the
                            // current sizes are the indexes they will get: while the second trk is
                            // read, tracks.size() is 1. A refused trkpt gets no number at all.
                            keep(pointNode, &point,
                                 GpxFileEntry{static_cast<int>(data->tracks.size()), segmentIndex,
                                              static_cast<int>(segment.size())});
                            segment.push_back(std::move(point));
                        }
                    }
                }
            }
            // Tracks without segments are kept too, because MergeTracks pairs the trk elements
            // with this list by position.
            data->tracks.push_back(std::move(track));
        } else if (SameName(element.Name(), "wpt")) {
            GpxFilePoint point;
            if (ReadPoint(element, &point)) {
                keep(element, &point, GpxFileEntry{-1, -1, static_cast<int>(data->waypoints.size())});
                data->waypoints.push_back(std::move(point));
            }
        }
    }
}

// Children are written in the order the GPX schema asks for: ele, time, name.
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
    // The result is limited to 63 characters; ordinary coordinates need about ten.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}


// --- Writing back into the document read --------------------------------------

pugi::xml_node Pugi(const CXmlNode& node)
{
    // Wraps the same underlying node, so changes made through pugixml land in the CXml document
    // itself.
    return pugi::xml_node(node.Handle());
}

pugi::xml_node FirstChildNamed(pugi::xml_node parent, const char* wanted)
{
    // The pugixml child list also holds text and comments, hence the test for elements.
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && SameName(child.name(), wanted))
            return child;
    return {};
}

void SetChildText(pugi::xml_node child, const std::string& text)
{
    // Everything inside goes, comments and CDATA included, so the new text is the only content
    // left.
    while (child.first_child())
        child.remove_child(child.first_child());
    child.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Brings one point element of the source up to the layer's point; what did
// not change keeps its text as read.
void UpdatePoint(pugi::xml_node node, const GpxFilePoint& was, const GpxFilePoint& now, bool names)
{
    // Exact comparison is intended: the old value comes from parsing the same text again, so an
    // untouched point compares equal. A lat of "35.12345678" then keeps all its digits instead of
    // becoming "35.123457".
    if (now.lat != was.lat)
        node.attribute("lat").set_value(GpxLatText(now.lat).c_str());
    if (now.lon != was.lon)
        node.attribute("lon").set_value(GpxLonText(now.lon).c_str());
    // Writes when the elevation is new or differs. A point whose elevation is NaN leaves an
    // existing ele as it is.
    if (now.HasEle() && !(was.HasEle() && now.ele == was.ele)) {
        pugi::xml_node ele = FirstChildNamed(node, "ele");
        // The schema puts ele first in a point, so a new one is prepended.
        if (!ele)
            ele = node.prepend_child("ele");
        SetChildText(ele, GpxEleText(now.ele));
    }
    if (names && now.name != was.name) {
        pugi::xml_node name = FirstChildNamed(node, "name");
        // An emptied name clears the existing element but does not remove it, and no element is
        // created just to hold an empty name.
        if (!name && !now.name.empty()) {
            // In the schema's order: after ele, time, magvar and geoidheight.
            pugi::xml_node after;
            for (pugi::xml_node child : node.children())
                if (child.type() == pugi::node_element
                    && (SameName(child.name(), "ele") || SameName(child.name(), "time")
                        || SameName(child.name(), "magvar") || SameName(child.name(), "geoidheight")))
                    after = child;
            name = after ? node.insert_child_after("name", after) : node.prepend_child("name");
        }
        if (name)
            SetChildText(name, now.name);
    }
}

// The pugixml counterpart of AppendPoint. The node must be freshly created, since the attributes
// are appended without looking for existing ones.
void FillNewPoint(pugi::xml_node node, const GpxFilePoint& point, bool withName)
{
    node.append_attribute("lat").set_value(GpxLatText(point.lat).c_str());
    node.append_attribute("lon").set_value(GpxLonText(point.lon).c_str());
    if (point.HasEle())
        node.append_child("ele").append_child(pugi::node_pcdata).set_value(GpxEleText(point.ele).c_str());
    if (!point.time.empty())
        node.append_child("time").append_child(pugi::node_pcdata).set_value(point.time.c_str());
    if (withName && !point.name.empty())
        node.append_child("name").append_child(pugi::node_pcdata).set_value(point.name.c_str());
}

// Where a new root-level element of this kind goes to keep the schema's
// order (metadata, wpt, rte, trk, extensions): after the last of its kind,
// else before the first element that must follow it.
pugi::xml_node InsertAtRoot(pugi::xml_node root, const char* kind, std::initializer_list<const char*> followers)
{
    // Ends up as the last element of the kind, so repeated inserts keep their order.
    pugi::xml_node last;
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element && SameName(child.name(), kind))
            last = child;
    if (last)
        return root.insert_child_after(kind, last);
    // The first child matching any follower decides: a wpt added to metadata, rte, trk goes before
    // rte.
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element)
            for (const char* follower : followers)
                if (SameName(child.name(), follower))
                    return root.insert_child_before(kind, child);
    return root.append_child(kind);
}

// The source document as parsed for this save. Element nodes[i] belongs to read.order[i], and
// points holds the same elements for quick lookup. Read and IsWaypoint index without checking, so
// Has must be true for the number first; it refuses -1, the mark of a point made by editing.
struct SourceDocument {
    GpxFileData read;
    std::vector<CXmlNode> nodes;
    std::unordered_set<pugi::xml_node_struct*> points;

    bool Has(int source) const { return source >= 0 && source < static_cast<int>(nodes.size()); }
    const GpxFilePoint& Read(int source) const { return read.PointAt(read.order[static_cast<std::size_t>(source)]); }
    bool IsWaypoint(int source) const { return read.order[static_cast<std::size_t>(source)].IsWaypoint(); }
};

// Matches waypoints to elements by source index. The first use of an index keeps the element in
// place, while later uses and new points get elements of their own. With sources 4, -1, 4, element
// 4 is updated, a new wpt follows it, and a copy follows that. A wpt that ReadPoint refused has no
// index and is left untouched.
void MergeWaypoints(pugi::xml_node root, const SourceDocument& source, const GpxFileData& data)
{
    std::vector<bool> used(source.nodes.size(), false);
    pugi::xml_node last;
    for (const GpxFilePoint& point : data.waypoints) {
        const bool fromWaypoint = source.Has(point.source) && source.IsWaypoint(point.source);
        pugi::xml_node node;
        if (fromWaypoint && !used[point.source]) {
            node = Pugi(source.nodes[point.source]);
            used[point.source] = true;
        } else {
            // The first waypoint has no predecessor, so InsertAtRoot finds its place; later ones
            // follow the one just handled.
            node = last ? root.insert_child_after("wpt", last) : InsertAtRoot(root, "wpt", {"rte", "trk", "extensions"});
            // A pasted copy of a waypoint takes all of it along.
            if (fromWaypoint) {
                const pugi::xml_node model = Pugi(source.nodes[point.source]);
                for (pugi::xml_attribute attribute : model.attributes())
                    node.append_copy(attribute);
                for (pugi::xml_node child : model.children())
                    node.append_copy(child);
            }
        }
        if (fromWaypoint)
            UpdatePoint(node, source.Read(point.source), point, data.ownsNames);
        else
            FillNewPoint(node, point, true);
        last = node;
    }
    // Waypoints the layer no longer holds were deleted.
    for (std::size_t i = 0; i < source.nodes.size(); ++i)
        if (source.IsWaypoint(static_cast<int>(i)) && !used[i])
            root.remove_child(Pugi(source.nodes[i]));
}

// Fills a segment element: the points, then what else the segment of the
// first kept point held (its extensions).
void FillSegment(pugi::xml_node segment, const SourceDocument& source, const std::vector<GpxFilePoint>& points,
                 bool names)
{
    pugi::xml_node model;
    for (const GpxFilePoint& point : points) {
        // A waypoint placed in a track fails this test and is written as a new trkpt without a
        // name.
        if (source.Has(point.source) && !source.IsWaypoint(point.source)) {
            // Copied rather than moved, so one source point may appear in several segments and the
            // old segment remains available as the model.
            pugi::xml_node node = segment.append_copy(Pugi(source.nodes[point.source]));
            UpdatePoint(node, source.Read(point.source), point, names);
            if (!model)
                model = Pugi(source.nodes[point.source]).parent();
        } else {
            FillNewPoint(segment.append_child("trkpt"), point, false);
        }
    }
    if (!model)
        return;
    for (pugi::xml_attribute attribute : model.attributes())
        segment.append_copy(attribute);
    // Points in the set are skipped because the layer has already supplied them. A trkpt that the
    // reader refused is not in the set, so it is carried over after the points.
    for (pugi::xml_node child : model.children())
        if (!source.points.count(child.internal_object()))
            segment.append_copy(child);
}

// Pairs the t-th trk element with data.tracks[t] and rebuilds its segments. With three trk
// elements and two tracks, the third element stays but loses its trkseg children; with one element
// and three tracks, two trk elements are added. Existing trk elements keep their own name.
void MergeTracks(pugi::xml_node root, const SourceDocument& source, const GpxFileData& data)
{
    std::size_t t = 0;
    std::vector<pugi::xml_node> tracks;
    // Removed only at the end: the new segments copy points out of them.
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element && SameName(child.name(), "trk"))
            tracks.push_back(child);
    for (; t < tracks.size(); ++t) {
        pugi::xml_node trk = tracks[t];
        pugi::xml_node first;
        for (pugi::xml_node child : trk.children())
            if (child.type() == pugi::node_element && SameName(child.name(), "trkseg")) {
                // Collected before the inserts below, so the list holds source segments only.
                old.push_back(child);
                if (!first)
                    first = child;
            }
        if (t < data.tracks.size()) {
            // The segments go where the first one stood, before the track's
            // extensions.
            pugi::xml_node anchor = first ? first : FirstChildNamed(trk, "extensions");
            for (const std::vector<GpxFilePoint>& points : data.tracks[t].segments) {
                // Inserting before one fixed anchor keeps the segments in the layer's order.
                pugi::xml_node segment = anchor ? trk.insert_child_before("trkseg", anchor) : trk.append_child("trkseg");
                FillSegment(segment, source, points, data.ownsNames);
            }
        }
    }
    // Continues with the tracks left over; InsertAtRoot puts each after the last trk, so their
    // order holds.
    for (; t < data.tracks.size(); ++t) {
        pugi::xml_node trk = InsertAtRoot(root, "trk", {"extensions"});
        if (!data.tracks[t].name.empty())
            trk.append_child("name").append_child(pugi::node_pcdata).set_value(data.tracks[t].name.c_str());
        for (const std::vector<GpxFilePoint>& points : data.tracks[t].segments)
            FillSegment(trk.append_child("trkseg"), source, points, data.ownsNames);
    }
    for (pugi::xml_node segment : old)
        segment.parent().remove_child(segment);
}

// GPX 1.1 wants the waypoints before routes and tracks; a file that had
// them after is put into that order, nothing else moves.
void PutWaypointsFirst(pugi::xml_node root)
{
    // The first element that waypoints have to precede.
    pugi::xml_node first;
    std::vector<pugi::xml_node> late;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (SameName(child.name(), "rte") || SameName(child.name(), "trk") || SameName(child.name(), "extensions")) {
            if (!first)
                first = child;
        } else if (first && SameName(child.name(), "wpt")) {
            late.push_back(child);
        }
    }
    // Moved only after the walk, so the child list does not change under the loop. Inserting
    // before the same element keeps their order: trk, A, B becomes A, B, trk.
    for (pugi::xml_node wpt : late)
        root.insert_move_before(wpt, first);
}

// A file without a metadata name gets the title of the file written; a
// name the file has is the author's and stays, as does the rest of the
// metadata.
void NameMetadata(pugi::xml_node root, const std::string& title)
{
    // A name element that is present but empty counts as missing and is filled below.
    if (pugi::xml_node metadata = FirstChildNamed(root, "metadata"))
        if (pugi::xml_node name = FirstChildNamed(metadata, "name"); name && *name.child_value())
            return;
    pugi::xml_node metadata = FirstChildNamed(root, "metadata");
    if (!metadata) {
        // Metadata comes first among the root's elements; comments ahead of that first element
        // stay ahead.
        pugi::xml_node firstElement;
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element) {
                firstElement = child;
                break;
            }
        metadata = firstElement ? root.insert_child_before("metadata", firstElement) : root.append_child("metadata");
    }
    pugi::xml_node name = FirstChildNamed(metadata, "name");
    if (!name)
        name = metadata.prepend_child("name");
    SetChildText(name, title);
}

void MergeIntoSource(CXml& document, const GpxFileData& data, const std::string& title)
{
    SourceDocument source;
    // Reading with the same function as the original load reproduces the numbering. This holds
    // only while data.source is the text the points were read from.
    ReadDocument(document, &source.read, &source.nodes);
    for (const CXmlNode& node : source.nodes)
        source.points.insert(node.Handle());
    pugi::xml_node root = Pugi(document.GetRoot());
    // MergeTracks removes the old segments, so the track point handles in source must not be used
    // after it. MergeWaypoints uses waypoint handles only.
    if (data.ownsTracks)
        MergeTracks(root, source, data);
    if (data.ownsWaypoints)
        MergeWaypoints(root, source, data);
    PutWaypointsFirst(root);
    NameMetadata(root, title);
}

} // namespace

bool HasGpxExtension(const std::string& path)
{
    // The length test must come first: for a shorter path the subtraction would wrap around. No
    // dot is required before the three letters.
    return path.size() >= 3 && SameName(path.substr(path.size() - 3), "gpx");
}

GpxReadStatus ReadGpxFile(const std::string& path, GpxFileData* data)
{
    *data = GpxFileData{};
    if (!HasGpxExtension(path))
        return GpxReadStatus::NotGpx;
    // The bytes read are kept as the source a save merges into, rather than
    // the document written out again.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return GpxReadStatus::Unreadable;
    // Read straight into the text that is kept: a file of one huge name
    // would otherwise be held three times over while it is parsed.
    std::string bytes;
    char block[1 << 16];
    // read gives 0 at the end and -1 on an error; both end the loop.
    for (qint64 got; (got = file.read(block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    return ReadGpxText(std::move(bytes), data) ? GpxReadStatus::Read : GpxReadStatus::Unreadable;
}

bool ReadGpxText(std::string text, GpxFileData* data)
{
    *data = GpxFileData{};
    {
        // The inner block releases the parsed tree before the text is stored. A failed parse
        // leaves data empty.
        CXml document;
        if (!document.LoadText(text) || document.GetRoot().IsNull())
            return false;
        ReadDocument(document, data);
    }
    // Must follow ReadDocument, which resets the whole structure and would wipe the source.
    data->source = std::move(text);
    return true;
}

std::string GpxFileTitle(const std::string& path)
{
    // Only the last extension is dropped: "day.1.gpx" gives "day.1".
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

std::string GpxLatText(double lat)
{
    // Six decimals of a degree are about 0.1 m.
    return Format("%8.6f", lat);
}

std::string GpxLonText(double lon)
{
    // Padded to nine characters, so 5.0 gives a leading blank before "5.000000"; ParseNumber trims
    // it when the file is read again.
    return Format("%9.6f", lon);
}

std::string GpxEleText(double ele)
{
    return Format("%.2f", ele);
}

namespace {

void BuildDocument(CXml& document, const GpxFileData& data, const std::string& path)
{
    // If the kept text is absent or does not parse into a root, a new document is built below. The
    // owns flags matter only to the merge; a new document gets all waypoints and tracks.
    if (!data.source.empty() && document.LoadText(data.source, true) && !document.GetRoot().IsNull()) {
        MergeIntoSource(document, data, GpxFileTitle(path));
        return;
    }
    CXmlNode gpx = document.CreateRoot("gpx");
    gpx.SetAttribute("xmlns", kGpxNamespace);
    gpx.SetAttribute("creator", "Chartwise");
    gpx.SetAttribute("version", "1.1");
    gpx.AppendElement("metadata").AppendTextElement("name", GpxFileTitle(path));
    // Waypoints go before the tracks, as the schema orders them.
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
}

} // namespace

// The path supplies only the metadata title here; nothing is written to it.
std::string GpxDocumentText(const GpxFileData& data, const std::string& path)
{
    CXml document;
    BuildDocument(document, data, path);
    return document.ToText();
}

bool WriteGpxFile(const std::string& path, const GpxFileData& data)
{
    CXml document;
    BuildDocument(document, data, path);
    return SaveDomIndented(&document, path, "UTF-8") == TRUE;
}
