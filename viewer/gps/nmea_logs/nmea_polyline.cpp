/*
 * Shows the fixes of a receiver log as one line with a single table row. Open fills the inherited
 * fix set, and each drawing converts its world positions to device points through the current
 * target view. The table does not depend on the fixes: its row reads 1 and 1 even for an empty
 * log.
 */
#include "viewer/gps/nmea_logs/nmea_polyline.h"

#include "viewer/canvas/draw_ctrl.h"

namespace {

const std::vector<std::string> kHeaders = {"FID", "LineNo"};

} // namespace

CNMEAPolyline::CNMEAPolyline()
{
    Index = 153;
    LayerKind = 153;
    LegendImage = 0;
    Name = "NMEA0184 Polyline";
    FileName.clear();
    SavePath.clear();
    FieldCount = 1;
    Style.StyleID = 0;
    SetPen(0, 3, RGB(255, 0, 0), RGB(255, 255, 0), 0);
    SetBrush(LOGBRUSH{1, 0, 0});
    SetBrushBackground(1, RGB(255, 255, 255));
}

CNMEAPolyline::~CNMEAPolyline() = default;

BOOL CNMEAPolyline::Open(const std::string& path)
{
    FileName = path;
    if (path.empty())
        return FALSE;
    const BOOL read = ReadNmeaLog(path);
    FieldCount = 1;
    // The whole track is one record however many fixes it has, and also when the read failed.
    RecordCount = 1;
    return read;
}

BOOL CNMEAPolyline::ReadNmeaLog(const std::string& path)
{
    return ReadLayerLog(*this, path);
}

std::vector<CShpPolyline::DevicePart> CNMEAPolyline::TrackLinesOnDevice() const
{
    // One fix makes no line, and without a target view there is nothing to convert the positions
    // with.
    if (!TargetView || Fixes.size() < 2)
        return {};
    DevicePart line;
    line.points.resize(Fixes.size());
    for (std::size_t i = 0; i < Fixes.size(); ++i)
        TargetView->WorldToDevice(Fixes[i].x, Fixes[i].y, &line.points[i].x, &line.points[i].y);
    // Closed needs exactly equal first and last positions; a track that ends merely close to its
    // start stays open. World positions are compared, so rounding to device pixels cannot close
    // it.
    line.closed = Fixes.front().x == Fixes.back().x && Fixes.front().y == Fixes.back().y;
    return {std::move(line)};
}

BOOL CNMEAPolyline::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    return FillLogInfoList(list, owner, FileName, Index, FieldCount);
}

BOOL CNMEAPolyline::LoadAttributeGrid(AttributeTableView* table)
{
    return LoadGpxAttributeGrid(table, LayerAlias, FileName, kHeaders, 1, {"1", "1"});
}

void CNMEAPolyline::GetAttributeText(GV_DISPINFO* info)
{
    // Rows past 1 leave the caller's cell untouched, unlike the point layer, which clears the text
    // there.
    if (!info || info->row < 0 || info->row > 1 || info->col < 0 || info->col > 1)
        return;
    if (info->row == 0) {
        info->text = kHeaders[static_cast<std::size_t>(info->col)];
        info->format = kHeaderCellFormat;
        return;
    }
    info->text = "1";
    info->format = info->col == 0 ? kRowNumberCellFormat : kValueCellFormat;
}

BOOL CNMEAPolyline::EditTableSettings(AttributeTableView* table)
{
    return EditGpxTableSettings(table, LayerAlias, FileName, kHeaders);
}

void CNMEAPolyline::ReadXml(CXmlNode layer)
{
    ReadNmeaLayerXml(layer, *this, Style);
}

void CNMEAPolyline::WriteXml(CXml* document, CXmlNode parent)
{
    WriteNmeaLayerXml(document, parent, *this, Style);
}
