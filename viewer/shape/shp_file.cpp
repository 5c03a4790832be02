#include "viewer/shape/shp_file.h"

#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_box_reader.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

CShpFile::CShpFile() = default;

CShpFile::~CShpFile()
{
    CloseShape();
}

void CShpFile::CloseShape()
{
    QixTree.reset();
    ShpHandle.reset();
    DbfHandle.reset();
}

BOOL CShpFile::OpenShape(const std::string& path, const char* access)
{
    CloseShape();
    if (path.empty() || !access)
        return FALSE;
    // shapelib finds the .shx and .dbf beside the path in lower or upper case.
    SAHooks hooks = platform::QuietShapeHooks();
    ShpHandle.reset(platform::OpenShape(path, access, &hooks));
    if (!ShpHandle)
        return FALSE;
    int count = 0;
    int type = 0;
    double min[4] = {};
    double max[4] = {};
    SHPGetInfo(ShpHandle.get(), &count, &type, min, max);
    ShapeCount = count;
    ShapeType = type;
    Bounds.left = min[0];
    Bounds.top = max[1];
    Bounds.right = max[0];
    Bounds.bottom = min[1];

    OpenIndex(path);

    DbfHandle.reset(DBFOpenLL(path.c_str(), access, &hooks));
    if (!DbfHandle)
        return FALSE;
    FieldCount = DBFGetFieldCount(DbfHandle.get());
    // Not the header's count: a damaged header may claim millions of
    // records that the file does not hold.
    RecordCount = platform::DbfRecordsInFile(DbfHandle.get());
    return TRUE;
}

void CShpFile::OpenIndex(const std::string& shpPath)
{
    const std::string qixPath = platform::ShapeSiblingPath(shpPath, "qix", platform::SiblingCase::AsPath);
    if (IndexIsCurrent(qixPath, shpPath)) {
        SAHooks hooks = platform::QuietShapeHooks();
        QixTree.reset(SHPOpenDiskTree(qixPath.c_str(), &hooks));
        if (QixTree)
            return;
    }
    // A stale index would hide features that moved or were added; without a
    // fresh one the layer goes on with none.
    if (WriteIndex(qixPath)) {
        SAHooks hooks = platform::QuietShapeHooks();
        QixTree.reset(SHPOpenDiskTree(qixPath.c_str(), &hooks));
    }
}

bool CShpFile::IndexIsCurrent(const std::string& qixPath, const std::string& shpPath) const
{
    // The dates first: walking the whole tree is wasted on an index older
    // than its Shape file.
    std::error_code error;
    const std::string shp = platform::ShapeSiblingPath(shpPath, "shp", platform::SiblingCase::AsPath);
    const auto shpTime = fs::last_write_time(fs::path(shp), error);
    if (!error) { // without a date to compare with, the tree alone decides
        const auto qixTime = fs::last_write_time(fs::path(qixPath), error);
        if (error || qixTime < shpTime)
            return false;
    }
    return platform::IndexFitsRecords(qixPath, ShapeCount);
}

bool CShpFile::WriteIndex(const std::string& qixPath)
{
    // Written beside the target and renamed into place, so that a failed
    // write never leaves half an index for the next opening.
    return platform::WriteShapeIndex(ShpHandle.get(), qixPath);
}

bool CShpFile::DeviceBoxToWorld(CDrawCtrl* view, POINT point, int radius, double& left, double& bottom,
                                double& right, double& top)
{
    if (!view)
        return false;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    view->DeviceToWorld(point.x - radius, point.y - radius, &x1, &y1);
    view->DeviceToWorld(point.x + radius, point.y + radius, &x2, &y2);
    left = std::min(x1, x2);
    right = std::max(x1, x2);
    bottom = std::min(y1, y2);
    top = std::max(y1, y2);
    return left < right && bottom < top;
}

std::vector<int> CShpFile::QueryShapeIds(double left, double bottom, double right, double top,
                                         std::vector<platform::ShapeBox>* boxes, std::vector<char>* readable) const
{
    std::vector<int> ids;
    if (!ShpHandle)
        return ids;
    if (!QixTree) {
        ids.resize(static_cast<std::size_t>(std::max(ShapeCount, 0)));
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = static_cast<int>(i);
    } else {
        double min[4] = {left, bottom, 0.0, 0.0};
        double max[4] = {right, top, 0.0, 0.0};
        int count = 0;
        int* found = SHPSearchDiskTreeEx(QixTree.get(), min, max, &count);
        if (found) {
            ids.assign(found, found + std::max(count, 0));
            std::free(found);
        }
    }
    if (!QixTree && !boxes)
        return ids;
    // The index answers with whole nodes: a country spanning the world sits
    // in the root and comes with every street view. Its header box is read
    // for a few bytes where its vertices can be megabytes.
    double reachX = 0.0, reachY = 0.0;
    if (TargetView) {
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        TargetView->DeviceToWorld(0, 0, &x0, &y0);
        TargetView->DeviceToWorld(kViewReachPixels, kViewReachPixels, &x1, &y1);
        reachX = std::abs(x1 - x0);
        reachY = std::abs(y1 - y0);
    }
    std::vector<char> ok;
    std::vector<platform::ShapeBox> found = platform::ReadShapeBoxes(ShpHandle.get(), ids, ok);
    // Kept in place: a world view of millions of points holds one copy.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Without an index every record stays, as before.
        if (QixTree && ok[i] && !found[i].Meets(left - reachX, bottom - reachY, right + reachX, top + reachY))
            continue;
        ids[kept] = ids[i];
        found[kept] = found[i];
        ok[kept] = ok[i];
        ++kept;
    }
    ids.resize(kept);
    found.resize(kept);
    ok.resize(kept);
    if (boxes)
        *boxes = std::move(found);
    if (readable)
        *readable = std::move(ok);
    return ids;
}

std::vector<CShpFile::RecordPoint> CShpFile::RecordPoints(const std::vector<int>& records,
                                                          const std::vector<platform::ShapeBox>* boxes,
                                                          const std::vector<char>* readable) const
{
    std::vector<RecordPoint> points;
    if (!ShpHandle || records.empty())
        return points;
    std::vector<platform::ShapeBox> read;
    std::vector<char> ok;
    if (!boxes || !readable || boxes->size() != records.size() || readable->size() != records.size()) {
        read = platform::ReadShapeBoxes(ShpHandle.get(), records, ok);
        boxes = &read;
        readable = &ok;
    }
    points.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const platform::ShapeBox& box = (*boxes)[k];
        if ((*readable)[k] && box.type == SHPT_NULL)
            continue;
        if ((*readable)[k] && (box.type == SHPT_POINT || box.type == SHPT_POINTZ || box.type == SHPT_POINTM)) {
            points.push_back({records[k], box.xMin, box.yMin});
            continue;
        }
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), records[k]));
        if (!shape)
            continue;
        for (int i = 0; i < shape->nVertices; ++i)
            points.push_back({records[k], shape->padfX[i], shape->padfY[i]});
    }
    return points;
}

CXmlNode CShpFile::AppendLayerHead(CXml* document, CXmlNode parent) const
{
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", Name);
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlDecimal(layer, "MinScale", MinScale, 2);
    AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
    return layer;
}

BOOL CShpFile::OpenLayerData(const std::string& path)
{
    if (path.empty())
        return FALSE;
    FileName = path;
    // The layers never write their data set; one that cannot be written (a
    // read-only medium, an immutable file) is shown all the same rather than
    // dropped from the map and then from the work file.
    return OpenShape(FileName, "rb+") || OpenShape(FileName, "rb");
}

bool CShpFile::SetDrawTarget(CDrawCtrl* view)
{
    TargetView = view;
    DeviceContext* output = view->GetOutputDC();
    const bool printing = output && output->IsPrinting();
    SetOutputDC(printing ? output : view->GetBackBufferDC());
    return printing;
}

void CShpFile::SetOutputDC(DeviceContext* dc)
{
    OutputDC = dc;
    const int dpi = dc ? dc->LogicalDpiX() : 0;
    if (dpi > 0) {
        if (dc->IsPrinting()) {
            PrinterDpi = dpi;
            DeviceScale = static_cast<double>(dpi) / ScreenDpi;
        } else {
            ScreenDpi = dpi;
            ScreenScale = ScreenDpi / 96.0;
            DeviceScale = ScreenScale;
        }
    }
    ScaledPenWidth = TruncToInt(Style.PenWidth * DeviceScale);
    ScaledBackPenWidth = TruncToInt(Style.PenBWidth * DeviceScale);
}

void CShpFile::SetPen(int style, int width, const COLORREF& color, const COLORREF& backColor, int option)
{
    Style.PenStyle = style;
    Style.PenWidth = width;
    Style.PenColor = color;
    Style.PenBColor = backColor;
    Style.PenOption = option;
}

void CShpFile::SetBrush(LOGBRUSH brush)
{
    Style.Brush = brush;
}

void CShpFile::SetBrushBackground(int mode, const COLORREF& color)
{
    Style.BrushBKMode = mode;
    Style.BrushBKColor = color;
}

BOOL CShpFile::PointInFirstRing(const SHPObject* shape, double x, double y) const
{
    if (ShapeType != SHPT_POLYGON || !shape || shape->nParts < 1 || !shape->panPartStart)
        return FALSE;
    const int start = std::clamp(shape->panPartStart[0], 0, shape->nVertices);
    const int end = std::clamp(shape->nParts > 1 ? shape->panPartStart[1] : shape->nVertices, start,
                               shape->nVertices);
    if (end <= start)
        return FALSE;
    const double* px = shape->padfX;
    const double* py = shape->padfY;
    BOOL inside = FALSE;
    for (int i = start, j = end - 1; i < end; j = i++) {
        const bool spans = (py[i] < y && y <= py[j]) || (py[j] < y && y <= py[i]);
        if (spans && (x >= px[i] || x >= px[j])
            && px[i] + (y - py[i]) / (py[j] - py[i]) * (px[j] - px[i]) < x)
            inside = !inside;
    }
    return inside;
}
