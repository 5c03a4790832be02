/*
 * Turns a receiver log into a list of fixes with their bounds, elevation range and travelled
 * distance, and stores a layer's settings as XML. ReadLog empties the set, then has the log reader
 * hand each epoch to AddEpoch, which converts it, places it on the map and measures it from the
 * fix before. Map positions depend on the view, so FollowLayerView places the fixes again when
 * Placing finds the view outdated. The layer's Bounds is a copy of WorldBox and has to be copied
 * again after each change.
 */
#include "viewer/gps/nmea_logs/nmea_log.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/xml.h"
#include "platform/nmea/nmea_parser.h"
#include "platform/system/number_text.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_time.h"
#include "viewer/style/dialogs/vector_style.h"


#include <algorithm>

namespace {

QString NmeaTypeText(int index)
{
    return index == 153 ? "NMEA POLYLINE" : index == 154 ? "NMEA POINT" : " ";
}

} // namespace

// The degree ranges start inside out, left 180 and right -180, so an empty set spans nothing.
// AddEpoch does not widen them for the first fix but replaces them.
void NmeaFixSet::Clear()
{
    Fixes.clear();
    LonLeft = 180.0;
    LonRight = -180.0;
    LatTop = -90.0;
    LatBottom = 90.0;
    EleLow = EleHigh = 0.0;
    Distance = 0.0;
    DataCount = 0;
    WorldBox = DataBounds{};
}

// FALSE means only that the file could not be read. A log without a usable fix shows its message
// and still returns TRUE with DataCount 0.
BOOL NmeaFixSet::ReadLog(const std::string& path, CDrawCtrl* view)
{
    Clear();
    // Taken before reading, because AddEpoch places every fix for this same view.
    Placing.Take(view);
    const bool read = platform::ReadNmeaLogFile(path, [&](const platform::NmeaInfo& epoch) { AddEpoch(epoch, view); });
    if (!read) {
        platform::AfxMessageBox(QString::fromStdString("「" + path + "」が読めません。"), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // An empty layer is no answer: the log may hold no fix, or sentences
    // this reader does not take.
    if (Fixes.empty())
        platform::AfxMessageBox(QString::fromStdString("「" + path + "」には測位できた位置（GGA・RMC）がありません。"),
                                MB_OK | MB_ICONEXCLAMATION);
    return TRUE;
}

BOOL NmeaFixSet::ReadLayerLog(CVectorObj& layer, const std::string& path)
{
    CDrawCtrl* view = GpsApplicationView();
    layer.AttachedView = view;
    const BOOL read = ReadLog(path, view);
    // Copied even when reading failed, so the layer does not keep the box of an earlier log.
    layer.Bounds = WorldBox;
    return read;
}

// Returns true when the fixes were placed again. Only x and y change, worked out from the stored
// degrees, so repeated view changes add up no error; the degree ranges and Distance do not depend
// on the view.
bool NmeaFixSet::FollowLayerView(CVectorObj& layer, CDrawCtrl* view)
{
    if (!Placing.Outdated(view))
        return false;
    for (std::size_t i = 0; i < Fixes.size(); ++i) {
        NmeaFix& fix = Fixes[i];
        GpxMapPosition(view, fix.lat, fix.lon, &fix.x, &fix.y);
        // The first fix starts a new box; including it in the old one would mix coordinates of two
        // views.
        if (i == 0) {
            WorldBox = DataBounds{fix.x, fix.y, fix.x, fix.y};
        } else {
            WorldBox.Include(fix.x, fix.y);
        }
    }
    layer.Bounds = WorldBox;
    return true;
}

void NmeaFixSet::AddEpoch(const platform::NmeaInfo& epoch, CDrawCtrl* view)
{
    if (!platform::NmeaFixUsable(epoch))
        return;
    NmeaFix fix;
    // The log gives degrees and minutes in one number: 3500.060 becomes 35 + 0.060 / 60 = 35.001.
    fix.lon = platform::NmeaToDegrees(epoch.lon);
    fix.lat = platform::NmeaToDegrees(epoch.lat);
    fix.elevation = epoch.elevation;
    fix.time = UtcFieldsToLocalText(epoch.year, epoch.month, epoch.day, epoch.hour, epoch.minute, epoch.second);
    GpxMapPosition(view, fix.lat, fix.lon, &fix.x, &fix.y);
    if (Fixes.empty()) {
        WorldBox = DataBounds{fix.x, fix.y, fix.x, fix.y};
        LonLeft = LonRight = fix.lon;
        LatTop = LatBottom = fix.lat;
        EleLow = EleHigh = fix.elevation;
    } else {
        WorldBox.Include(fix.x, fix.y);
        LonLeft = std::min(LonLeft, fix.lon);
        LonRight = std::max(LonRight, fix.lon);
        LatTop = std::max(LatTop, fix.lat);
        LatBottom = std::min(LatBottom, fix.lat);
        EleLow = std::min(EleLow, fix.elevation);
        EleHigh = std::max(EleHigh, fix.elevation);
        // Must come before push_back: back() is still the previous fix here, and the reference may
        // not survive the list growing.
        const NmeaFix& last = Fixes.back();
        // A leg that GeoDistance cannot measure is left out of Distance, but its fix is still
        // kept.
        double leg = 0.0;
        if (CVectorObj::GeoDistance(last.lat, last.lon, fix.lat, fix.lon, &leg))
            Distance += leg;
    }
    Fixes.push_back(std::move(fix));
    DataCount = static_cast<int>(Fixes.size());
}

BOOL NmeaFixSet::FillLogInfoList(QTreeWidget* list, QDialog* owner, const std::string& path, int index,
                                 int fieldCount) const
{
    // The values are matched by position and many are doubles, so a swapped pair would compile and
    // show up under the wrong label.
    FillPointFileInfoList(list, owner, path,
                          {"NMEA File:", "log", index, NmeaTypeText(index), fieldCount, DataCount, LonLeft, LonRight,
                           LatTop, LatBottom, EleLow, EleHigh, Distance});
    return TRUE;
}

// Throws when there is no document or parent to write to. The new element is returned so that the
// caller can append keys of its own.
CXmlNode WriteNmeaLayerXml(CXml* document, CXmlNode parent, const CBaseObj& layer, const VectorStyle& style)
{
    if (!document || !parent)
        throw XmlElementMissing("Layers");
    CXmlNode element = parent.AppendElement("Layer");
    const auto text = [&](const char* key, std::string_view value) { element.AppendTextElement(key, value); };
    const auto integer = [&](const char* key, int value) { text(key, std::to_string(value)); };
    const auto color = [&](const char* key, COLORREF value) { text(key, platform::HexPrefixedText(value)); };
    text("Name", layer.Name);
    integer("View", layer.View);
    integer("Index", layer.Index);
    text("FileName", layer.FileName);
    text("FileShortName", layer.FileShortName);
    text("SavePath", layer.SavePath);
    text("LayerAlias", layer.LayerAlias);
    // MinScale keeps two decimals and MaxScale none, so finer values do not survive saving and
    // loading.
    text("MinScale", platform::FixedText(layer.MinScale, 2));
    text("MaxScale", platform::FixedText(layer.MaxScale, 0));
    integer("StyleID", style.StyleID);
    integer("PenStyle", style.PenStyle);
    integer("PenWidth", style.PenWidth);
    color("PenColor", style.PenColor);
    color("PenBColor", style.PenBColor);
    integer("PenOption", style.PenOption);
    integer("BrushStyle", style.StyleID);
    color("BrushColor", style.Brush.lbColor);
    color("BrushBKColor", style.BrushBKColor);
    integer("BrushBKMode", style.BrushBKMode);
    return element;
}

// Values go straight into layer and style, key by key, so an error partway leaves the earlier ones
// changed. Name and Index are written but not read back here.
void ReadNmeaLayerXml(CXmlNode element, CBaseObj& layer, VectorStyle& style)
{
    const auto text = [&](const char* key) { return element.RequiredChildText(key); };
    const auto integer = [&](const char* key) { return platform::LeadingInteger(text(key)); };
    const auto color = [&](const char* key) { return platform::LeadingHex(text(key)); };
    layer.View = integer("View");
    layer.FileName = text("FileName");
    layer.FileShortName = text("FileShortName");
    layer.SavePath = text("SavePath");
    layer.LayerAlias = text("LayerAlias");
    layer.MinScale = platform::LeadingDecimal(text("MinScale"));
    layer.MaxScale = platform::LeadingDecimal(text("MaxScale"));
    style.StyleID = integer("StyleID");
    style.PenStyle = integer("PenStyle");
    style.PenWidth = integer("PenWidth");
    style.PenColor = color("PenColor");
    style.PenBColor = color("PenBColor");
    style.PenOption = integer("PenOption");
    style.StyleID = integer("BrushStyle");
    style.Brush.lbColor = color("BrushColor");
    style.BrushBKColor = color("BrushBKColor");
    style.BrushBKMode = integer("BrushBKMode");
}
