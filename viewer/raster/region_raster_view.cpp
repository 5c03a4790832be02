/*
 * Shows a large raster image by decoding just the pixels a view needs. OpenQuietly reads size and
 * extent through ReadHeader, lets a world file replace the extent, and stores both in the layer.
 * DrawExtent later turns the stored extent into a pixel window, and DrawRegion opens a reader for
 * that one paint and hands it to the view. The ECW and MrSID classes at the end supply the world
 * file, the decode size and the saved element. m_opened and m_fromWorkFile decide between drawing,
 * reporting and writing the kept element back.
 */
#include "viewer/raster/region_raster_view.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/raster_region_reader.h"
#include "platform/formats/world_file.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/canvas/raster_failure_reporter.h"
#include "viewer/raster/tif_image.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTreeWidget>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>

namespace {

// A dot counts only after the last separator: "maps.v2/photo" gives an empty string, "a/B.ECW"
// gives "ecw". Only A to Z are lowered, whatever the locale.
std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return extension;
}

// The path with its last three characters replaced.
std::string Sibling(const std::string& path, const char* extension)
{
    // No dot is looked for, so the path must end in a three-letter extension: "a.ecw" with "eww"
    // gives "a.eww". A path that is too short gives an empty string, which Exists takes as
    // missing.
    return path.size() < 3 ? std::string() : path.substr(0, path.size() - 3) + extension;
}

bool Exists(const std::string& path)
{
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}

// The counter is raised before use, so one that starts at 0 numbers the first row 1, and rows left
// out by a condition leave no gap. The list is the item's parent and deletes it.
void AddRow(QTreeWidget* list, int* number, const char* name, const char* item, const QString& value,
            const QString& valueName = {})
{
    ++*number;
    new QTreeWidgetItem(list, {QString::number(*number), QString::fromUtf8(name), QString::fromUtf8(item), value,
                               valueName});
}

QString Fixed(double value)
{
    return QString::asprintf("%f", value);
}

} // namespace

RegionRasterView::RegionRasterView()
{
    MinScale = 1.0;
    UpPlus = 1;
    // The map-data folder keeps its trailing separator.
    SavePath = GetMapDataFolder() + "User";
    UrlTemplate = SavePath;
}

// --- Header -----------------------------------------------------------------------

BOOL RegionRasterView::ReadWorldFile(const std::string& worldPath, int width, int height, double* left, double* top,
                                     double* right, double* bottom)
{
    // The four outputs are written only after the file was read. On FALSE they keep what the
    // caller put there, and OpenQuietly relies on that.
    platform::WorldFile world;
    if (!platform::ReadWorldFile(worldPath, &world))
        return FALSE;
    world.Extent(width, height, left, top, right, bottom);
    return TRUE;
}

bool RegionRasterView::ReadHeader(const std::string& path, Header* header, std::string* error) const
{
    // The opener gets just the path and does not know which layer asks, so the layer's own list of
    // extensions is applied before it.
    if (!TakesExtension(LowerExtension(path))) {
        *error = "この種類のファイルは開けません。";
        return false;
    }
    std::unique_ptr<platform::RasterRegionReader> reader = platform::OpenRasterRegionReader(path, error);
    if (!reader)
        return false;
    header->width = reader->Width();
    header->height = reader->Height();
    if (header->width < 1 || header->height < 1) {
        *error = "the file holds no image";
        return false;
    }
    // The decoders hold a reduced level of the whole image to serve even a
    // small window; a header that declares more than a view can use (a few
    // bytes can claim 60000 x 60000) would take gigabytes before a pixel.
    if (static_cast<double>(header->width) * header->height > kMaxDeclaredPixels) {
        *error = "画像の大きさ（" + std::to_string(header->width) + " × " + std::to_string(header->height)
            + " 画素）が表示できる上限を超えています。";
        return false;
    }
    const platform::RasterGeoInfo geo = reader->GeoInfo();
    header->hasTransform = geo.HasTransform;
    header->cellX = geo.CellIncrementX;
    header->cellY = geo.CellIncrementY;
    header->left = geo.OriginX;
    header->top = geo.OriginY;
    // The far corner is the origin plus size times increment. For a north-up image the Y increment
    // is negative: top 100 with 50 rows of -2 gives bottom 0.
    header->right = geo.OriginX + header->width * geo.CellIncrementX;
    header->bottom = geo.OriginY + header->height * geo.CellIncrementY;
    header->epsg = geo.Epsg;
    header->projection = geo.ProjectionName;
    header->datum = geo.DatumName;
    return true;
}

BOOL RegionRasterView::OpenQuietly(const std::string& path, std::string* error)
{
    // Everything is worked out first: a file that fails leaves the layer as it was.
    Header header;
    double left = 0, top = 0, right = 0, bottom = 0;
    // Exceptions end here as a reason text, so callers only have to handle FALSE.
    try {
        if (!ReadHeader(path, &header, error))
            return FALSE;
        left = header.left;
        top = header.top;
        right = header.right;
        bottom = header.bottom;
        // The result is not needed: without a usable world file the four values keep the header's
        // extent set just above.
        WorldFileExtent(path, header, &left, &top, &right, &bottom);
    } catch (const std::exception& e) {
        *error = e.what();
        return FALSE;
    }
    FileName = path;
    PixelWidth = header.width;
    PixelHeight = header.height;
    MeshLeft = left;
    MeshTop = top;
    MeshRight = right;
    MeshBottom = bottom;
    // A positive EPSG code brings its names along, even empty ones. Without a code the names are
    // taken only as a pair, and EPSG keeps its former value. With neither, the layer's coordinate
    // system stays as it was.
    if (TakesCoordinateSystem()) {
        if (header.epsg > 0) {
            EPSG = header.epsg;
            ProjName = header.projection;
            DatumName = header.datum;
        } else if (!header.projection.empty() && !header.datum.empty()) {
            ProjName = header.projection;
            DatumName = header.datum;
        }
    }
    // 2000 columns over 500 world units give 4 pixels per unit. The comparisons keep an empty
    // extent from dividing by zero, and fabs makes the Y value positive for images whose top value
    // is the smaller one.
    PixelsPerUnitX = right != left ? header.width / (right - left) : 0.0;
    PixelsPerUnitY = top != bottom ? header.height / std::fabs(top - bottom) : 0.0;
    // A later open that fails does not clear this, because the earlier image and its extent are
    // still held.
    m_opened = true;
    return TRUE;
}

BOOL RegionRasterView::Open(const std::string& path)
{
    std::string error;
    if (OpenQuietly(path, &error))
        return TRUE;
    // A work file's layers are named together by its reader.
    if (!m_fromWorkFile)
        platform::AfxMessageBox(QStringLiteral("%1 ファイル開くのに失敗。エラー = %2")
                                    .arg(QString::fromStdString(path), QString::fromStdString(error)));
    return FALSE;
}

// The WriteXml methods of the single-file layers use this to choose between the kept element and
// one built from the fields. It is false for a layer the user added, even if that never opened.
bool RegionRasterView::CannotBeShown() const
{
    return m_fromWorkFile && !m_opened;
}

// --- Drawing ----------------------------------------------------------------------

void RegionRasterView::AttachView(CDrawCtrl* view)
{
    AttachedView = view;
}

void RegionRasterView::ReportDrawFailure(CDrawCtrl* view, const std::string& path, const std::string& reason) const
{
    // The status bar of the view being painted comes first; the layer's own serves when there is
    // no view or the view has none.
    ReportRasterFailure(view && view->StatusBar ? view->StatusBar : StatusBar, path, reason);
}

int RegionRasterView::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    AttachedView = view;
    // A layer that never opened returns 0, just like one outside the view, and one without a file
    // name is not reported either.
    if (!m_opened) {
        // Kept from a work file without a decoder: in the legend, nothing drawn.
        if (!FileName.empty())
            ReportDrawFailure(view, FileName, "このファイルはここでは表示できません。");
        return 0;
    }
    return DrawExtent(view);
}

int RegionRasterView::DrawExtent(CDrawCtrl* view)
{
    double viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
    view->GetWorldRect(&viewLeft, &viewTop, &viewRight, &viewBottom);
    // World Y may grow upwards or downwards, so the overlap is worked out on sorted values. X is
    // taken to grow to the right. Extents that only touch the view still count as meeting it.
    const double viewLow = std::min(viewTop, viewBottom);
    const double viewHigh = std::max(viewTop, viewBottom);
    const double low = std::min(MeshTop, MeshBottom);
    const double high = std::max(MeshTop, MeshBottom);
    if (MeshLeft > viewRight || viewLeft > MeshRight || low > viewHigh || viewLow > high)
        return 0;
    const double x1 = std::max(viewLeft, MeshLeft);
    const double x2 = std::min(viewRight, MeshRight);
    const double yLow = std::max(viewLow, low);
    const double yHigh = std::min(viewHigh, high);
    // The y value on the image's top side first.
    const bool up = MeshTop > MeshBottom;
    // With top 100, bottom 0, 100 rows and a view from 20 to 60, y1 is 60 and y2 is 20, which
    // gives rows 40 to 80 below. When the top value is the smaller one, unitY is negative and so
    // are the differences, so the row numbers still come out positive.
    const double y1 = up ? yHigh : yLow;
    const double y2 = up ? yLow : yHigh;

    CurrentFile = FileName;
    MinCol = 0;
    MaxCol = PixelWidth - 1;
    MinRow = 0;
    MaxRow = PixelHeight - 1;
    const double unitX = (MeshRight - MeshLeft) / PixelWidth;
    const double unitY = (MeshTop - MeshBottom) / PixelHeight;
    // An extent without width or height would divide by zero below. The layer does meet the view,
    // hence 1 although nothing is drawn.
    if (unitX == 0 || unitY == 0)
        return 1;
    const int firstColumn = std::max(0, static_cast<int>(std::trunc((x1 - MeshLeft) / unitX)));
    const int firstRow = std::max(0, static_cast<int>(std::trunc((MeshTop - y1) / unitY)));
    // When the view reaches past the image, x2 equals MeshRight and the quotient is PixelWidth,
    // one past the last column; min brings it back. The same holds for the last row.
    const int lastColumn = std::min(PixelWidth - 1, static_cast<int>(std::trunc((x2 - MeshLeft) / unitX)));
    const int lastRow = std::min(PixelHeight - 1, static_cast<int>(std::trunc((MeshTop - y2) / unitY)));
    DrawRegion(view, CurrentFile, x1, y1, x2, y2, firstColumn, firstRow, lastColumn, lastRow);
    return 1;
}

bool RegionRasterView::DrawRegion(CDrawCtrl* view, const std::string& path, double left, double top, double right,
                                  double bottom, int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    // First and last are both part of the window, so equal values mean one pixel and only a
    // smaller last value means an empty window.
    if (!view || lastColumn < firstColumn || lastRow < firstRow)
        return false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    view->WorldToDevice(left, top, &x0, &y0);
    view->WorldToDevice(right, bottom, &x1, &y1);
    int outputWidth = 0, outputHeight = 0;
    // The added 1 follows from the inclusive corners: rows 40 to 80 are 41 rows.
    OutputSize(view, x1 - x0, y1 - y0, lastColumn - firstColumn + 1, lastRow - firstRow + 1, &outputWidth,
               &outputHeight);
    // Stops before the file is opened when there is nothing to decode, as when CMrSidView answers
    // 0 for an empty device rectangle.
    if (outputWidth < 1 || outputHeight < 1)
        return false;
    std::string error;
    // The reader lives for this call only, so the layer holds no file open between paints. A file
    // removed since Open fails here and is reported.
    std::unique_ptr<platform::RasterRegionReader> reader = platform::OpenRasterRegionReader(path, &error);
    if (!reader) {
        ReportDrawFailure(view, path, error);
        return false;
    }
    // Only a result of 1 counts as drawn. Any other result is reported just when the reader left
    // an error text; without one the call returns false silently.
    const bool drawn = view->DrawEcwRegion(*reader, left, top, right, bottom, firstColumn, firstRow, lastColumn,
                                           lastRow, outputWidth, outputHeight)
        == 1;
    // A file cut short or damaged opens but does not decode.
    if (!drawn && !reader->LastError().empty())
        ReportDrawFailure(view, path, reader->LastError());
    return drawn;
}

void RegionRasterView::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    const double f = ScreenScale;
    // The painter belongs to the caller's device context, so the font and pen set here are undone
    // by restore.
    painter->save();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(Qt::black);
    const QFontMetrics metrics(font);
    // drawText places the baseline, not the top of the text; adding the ascent puts the top of the
    // letters 4 scaled units below the rectangle's top.
    painter->drawText(QPointF(static_cast<int>(rect.left - 2 * f), static_cast<int>(rect.top + 4 * f) + metrics.ascent()),
                      QString::fromStdString(LegendText()));
    painter->restore();
}

BOOL RegionRasterView::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    // The title is set first, so the dialog names the file even when there is no list or the file
    // does not open.
    if (owner)
        owner->setWindowTitle(QString::fromStdString(FileName));
    if (!list)
        return FALSE;
    std::string error;
    // The file is read again instead of using the layer's fields, so the rows show what the image
    // itself declares, not an extent taken from a world file.
    std::unique_ptr<platform::RasterRegionReader> reader = platform::OpenRasterRegionReader(FileName, &error);
    if (!reader)
        return FALSE;
    const platform::RasterGeoInfo geo = reader->GeoInfo();
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(5);
    list->setHeaderLabels({"No", "名前", "項目", "値", "値名"});
    int n = 0;
    AddRow(list, &n, "拡張子", "Extension", QString::fromStdString(FileType));
    AddRow(list, &n, "幅", "Width", QString::number(reader->Width()));
    AddRow(list, &n, "高", "Height", QString::number(reader->Height()));
    // The count is shown as 1 or 3 only: two bands are listed as 1, four bands as 3.
    AddRow(list, &n, "バンド数", "Bound Number", QString::number(reader->BandCount() < 3 ? 1 : 3));
    if (TakesCoordinateSystem()) {
        AddRow(list, &n, "X原点", "Origin X", Fixed(geo.OriginX));
        AddRow(list, &n, "Y原点", "Origin Y", Fixed(geo.OriginY));
        AddRow(list, &n, "セルX増分", "Cell Increment X", Fixed(geo.CellIncrementX));
        AddRow(list, &n, "セルY増分", "Cell Increment Y", Fixed(geo.CellIncrementY));
        if (geo.Epsg > 0)
            AddRow(list, &n, "投影コード", "EPSG", QString::number(geo.Epsg));
        // The same condition as in OpenQuietly, so names are listed in the cases where opening the
        // file would take them.
        if (geo.Epsg > 0 || (!geo.ProjectionName.empty() && !geo.DatumName.empty())) {
            AddRow(list, &n, "投影名", "Projection", QString::fromStdString(geo.ProjectionName));
            AddRow(list, &n, "デタム", "Datum", QString::fromStdString(geo.DatumName));
        }
    } else {
        AddRow(list, &n, "X原点", "GeoXOrigin", Fixed(geo.OriginX));
        AddRow(list, &n, "Y原点", "GeoYOrigin", Fixed(geo.OriginY));
        AddRow(list, &n, "X解像度", "GeoXResolution", Fixed(geo.CellIncrementX));
        AddRow(list, &n, "Y解像度", "GeoYResolution", Fixed(geo.CellIncrementY));
        AddRow(list, &n, "X回転", "GeoXRotation", Fixed(geo.RotationX));
        AddRow(list, &n, "Y回転", "GeoYRotation", Fixed(geo.RotationY));
    }
    // Done after the rows are in, since the widths are measured from the contents.
    for (int c = 0; c < 5; ++c)
        list->resizeColumnToContents(c);
    return TRUE;
}

// --- Work file --------------------------------------------------------------------

void RegionRasterView::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    const std::string fileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    KeepReadElement(layer);
    // From here on Open shows no message box, and CannotBeShown stays true until a file opens.
    m_fromWorkFile = true;
    // The work-file reader opens the resolved path again; a failure here
    // keeps the file name for the save.
    std::string error;
    if (!OpenQuietly(fileName, &error))
        FileName = fileName;
}

void RegionRasterView::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    WriteReadElement(parent);
}

void RegionRasterView::KeepReadElement(CXmlNode layer)
{
    std::ostringstream text;
    // Raw output adds no indentation or line breaks of its own, so the kept text does not grow
    // with repeated loading and saving.
    pugi::xml_node(layer.Handle()).print(text, "", pugi::format_raw);
    m_readElement = text.str();
}

void RegionRasterView::WriteReadElement(CXmlNode parent) const
{
    pugi::xml_document copy;
    // The text is parsed into a scratch document and its first node copied into the target,
    // because a node cannot be moved between documents. If nothing was kept or it does not parse,
    // an empty Layer element is written, so the layer keeps its place among its siblings.
    if (!m_readElement.empty() && copy.load_string(m_readElement.c_str()) && copy.first_child()) {
        pugi::xml_node(parent.Handle()).append_copy(copy.first_child());
        return;
    }
    parent.AppendElement("Layer");
}

// --- ECW --------------------------------------------------------------------------

CECWView::CECWView()
{
    Name = "ECW Image";
    // WriteXml saves this number with the layer; it is the code under which the factory creates
    // this class.
    Index = 212;
    LayerKind = 212;
    FileType = "ecw";
    ReadMapIniSection();
}

BOOL CECWView::ReadEcwWorldFile(const std::string& path, int width, int height, double* left, double* top,
                                double* right, double* bottom)
{
    // The first file that exists decides. If a.eww is there but cannot be read, a.tfw is not tried
    // and the caller's extent stays.
    for (const char* extension : {"eww", "tfw"}) {
        const std::string world = Sibling(path, extension);
        if (Exists(world))
            return ReadWorldFile(world, width, height, left, top, right, bottom);
    }
    return FALSE;
}

bool CECWView::WorldFileExtent(const std::string& path, const Header& header, double* left, double* top,
                               double* right, double* bottom) const
{
    return ReadEcwWorldFile(path, header.width, header.height, left, top, right, bottom) != FALSE;
}

void CECWView::OutputSize(CDrawCtrl* view, int deviceWidth, int deviceHeight, int windowWidth, int windowHeight,
                          int* outputWidth, int* outputHeight) const
{
    // A view without an output context is treated as not printing.
    DeviceContext* output = view->GetOutputDC();
    CImageCtrl::EcwOutputSize(deviceWidth, deviceHeight, windowWidth, windowHeight, output && output->IsPrinting(),
                              outputWidth, outputHeight);
}

void CECWView::WriteXml(CXml* document, CXmlNode parent)
{
    // A layer whose file never opened has no pixel sizes to save, and an element built from the
    // fields would lose whatever else was read, so the kept one is written.
    if (CannotBeShown()) {
        RegionRasterView::WriteXml(document, parent);
        return;
    }
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", Name);
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    AppendXmlText(layer, "MinScale", CTIFImage::ScaleText(MinScale, 2));
    AppendXmlText(layer, "MaxScale", CTIFImage::ScaleText(MaxScale, 0));
    AppendXmlText(layer, "FileType", FileType);
    // The spelling PixesPerUnitX is the element name in saved work files; correcting it would
    // change the file format.
    AppendXmlDecimal(layer, "PixesPerUnitX", PixelsPerUnitX, 0);
    AppendXmlDecimal(layer, "PixesPerUnitY", PixelsPerUnitY, 0);
    AppendXmlInt(layer, "DrawTranslateColor", DrawTranslateColor);
    AppendXmlColor(layer, "TranslateColor", TranslateColor);
}

// --- MrSID and JPEG 2000 ----------------------------------------------------------

CMrSidView::CMrSidView()
{
    Name = "MrSID Image";
    Index = 213;
    LayerKind = 213;
    FileType = "sid";
    ReadMapIniSection();
}

BOOL CMrSidView::ReadSdwWorldFile(const std::string& path, int width, int height, double* left, double* top,
                                  double* right, double* bottom)
{
    for (const char* extension : {"sdw", "tfw"}) {
        const std::string world = Sibling(path, extension);
        if (Exists(world))
            return ReadWorldFile(world, width, height, left, top, right, bottom);
    }
    return FALSE;
}

bool CMrSidView::WorldFileExtent(const std::string& path, const Header& header, double* left, double* top,
                                 double* right, double* bottom) const
{
    // This test is needed because ReadSdwWorldFile would fall back to b.tfw and replace the
    // header's extent with it.
    if (!Exists(Sibling(path, "sdw")))
        return false;
    return ReadSdwWorldFile(path, header.width, header.height, left, top, right, bottom) != FALSE;
}

int CMrSidView::Reduction(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight)
{
    if (deviceWidth <= 0 || deviceHeight <= 0)
        return 0;
    // The smaller ratio is used so that neither side is reduced too far. The 0.1 lets a ratio just
    // short of a power of two take that step: 1.95 becomes 2.05 and gives 2, where 1.95 alone
    // would give 1.
    const double r = std::min(static_cast<double>(windowWidth) / deviceWidth,
                              static_cast<double>(windowHeight) / deviceHeight)
        + 0.1;
    int d = 1;
    // A window of 1000 x 800 on a device rectangle of 200 x 200 has ratios 5 and 4, so r is 4.1. d
    // starts at 2, 4.1 > 4 doubles it to 4, and 4.1 > 8 fails, so the result is 4.
    if (r > 2) {
        d = 2;
        while (r > 2.0 * d)
            d *= 2;
    }
    return d;
}

void CMrSidView::OutputSize(CDrawCtrl*, int deviceWidth, int deviceHeight, int windowWidth, int windowHeight,
                            int* outputWidth, int* outputHeight) const
{
    // For 1000 x 800 and d = 4 the output is 250 x 200. A side shorter than d, such as 3 pixels,
    // is kept at 1 instead of vanishing; d = 0 gives a zero size, on which DrawRegion stops.
    const int d = Reduction(deviceWidth, deviceHeight, windowWidth, windowHeight);
    *outputWidth = d > 0 ? std::max(1, windowWidth / d) : 0;
    *outputHeight = d > 0 ? std::max(1, windowHeight / d) : 0;
}

void CMrSidView::WriteXml(CXml* document, CXmlNode parent)
{
    // As for ECW, a layer that never opened goes back as it was read.
    if (CannotBeShown()) {
        RegionRasterView::WriteXml(document, parent);
        return;
    }
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    // Holds the same entries as the ECW element, but FileName follows the scales here instead of
    // coming straight after Name.
    AppendXmlText(layer, "Name", Name);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    AppendXmlText(layer, "MinScale", CTIFImage::ScaleText(MinScale, 2));
    AppendXmlText(layer, "MaxScale", CTIFImage::ScaleText(MaxScale, 0));
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "FileType", FileType);
    AppendXmlDecimal(layer, "PixesPerUnitX", PixelsPerUnitX, 0);
    AppendXmlDecimal(layer, "PixesPerUnitY", PixelsPerUnitY, 0);
    AppendXmlInt(layer, "DrawTranslateColor", DrawTranslateColor);
    AppendXmlColor(layer, "TranslateColor", TranslateColor);
}
