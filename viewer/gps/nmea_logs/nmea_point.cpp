/*
 * Shows the fixes of a receiver log as a point layer with one table row per fix. Open fills the
 * inherited fix set, and drawing and the table read from that set, so both are empty until a log
 * has been read. Table text is made in one place, from the degrees as read and not from the placed
 * map position. The work-file element is the one shared with the track layer, with the symbol keys
 * added at its end.
 */
#include "viewer/gps/nmea_logs/nmea_point.h"

#include "platform/formats/xml.h"

namespace {

const std::vector<std::string> kHeaders = {"FID", "経度", "緯度", "標高", "時間"};

} // namespace

CNmeaPoint::CNmeaPoint()
{
    Index = 154;
    LayerKind = 154;
    LegendImage = 0;
    Name = "NMEA0184 Point";
    ShapeType = SHPT_POINT;
    // Four fields beside the FID column, so the last valid column index is 4 while kHeaders has
    // five entries.
    FieldCount = 4;
    FileName.clear();
    SavePath.clear();
}

CNmeaPoint::~CNmeaPoint() = default;

BOOL CNmeaPoint::Open(const std::string& path)
{
    FileName = path;
    if (path.empty())
        return FALSE;
    const BOOL read = ReadNmeaLog(path);
    FieldCount = 4;
    // DataCount is set by the read above, so this has to follow it.
    RecordCount = DataCount;
    return read;
}

BOOL CNmeaPoint::ReadNmeaLog(const std::string& path)
{
    return ReadLayerLog(*this, path);
}

BOOL CNmeaPoint::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    return FillLogInfoList(list, owner, FileName, Index, FieldCount);
}

QString CNmeaPoint::CellText(int column, int row) const
{
    // Rows count from 1 because row 0 is the header; callers must keep row within 1 to
    // Fixes.size(), as nothing is checked here.
    const NmeaFix& fix = Fixes[static_cast<std::size_t>(row - 1)];
    switch (column) {
    case 0: return QString::number(row);
    case 1: return QString::asprintf("%3.8f", fix.lon);
    case 2: return QString::asprintf("%3.8f", fix.lat);
    case 3: return QString::asprintf("%3.2f", fix.elevation);
    case 4: return QString::fromStdString(fix.time);
    default: return {};
    }
}

BOOL CNmeaPoint::LoadAttributeGrid(AttributeTableView* table)
{
    std::vector<std::string> first;
    // The sample row is row 1, which exists only when there is a fix; an empty log passes no
    // sample.
    if (!Fixes.empty())
        for (int c = 0; c < 5; ++c)
            first.push_back(CellText(c, 1).toStdString());
    return LoadGpxAttributeGrid(table, LayerAlias, FileName, kHeaders, static_cast<int>(Fixes.size()), first);
}

void CNmeaPoint::GetAttributeText(GV_DISPINFO* info)
{
    if (!info || info->row < 0 || info->col < 0 || info->col > 4)
        return;
    if (info->row == 0) {
        info->text = kHeaders[static_cast<std::size_t>(info->col)];
        info->format = kHeaderCellFormat;
        return;
    }
    // With four fixes, row 4 is the last one and row 5 gets empty text, its format left as it was.
    if (info->row > static_cast<int>(Fixes.size())) {
        info->text.clear();
        return;
    }
    info->text = CellText(info->col, info->row).toStdString();
    info->format = info->col == 0 ? kRowNumberCellFormat : kValueCellFormat;
}

BOOL CNmeaPoint::EditTableSettings(AttributeTableView* table)
{
    return EditGpxTableSettings(table, LayerAlias, FileName, kHeaders);
}

void CNmeaPoint::ReadXml(CXmlNode layer)
{
    ReadNmeaLayerXml(layer, *this, Style);
    if (layer.Child("PointType"))
        ReadPointStyleXml(layer);
}

void CNmeaPoint::WriteXml(CXml* document, CXmlNode parent)
{
    WritePointStyleXml(WriteNmeaLayerXml(document, parent, *this, Style));
}
