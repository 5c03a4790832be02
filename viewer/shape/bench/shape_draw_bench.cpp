// Draws a polygon or line layer into a back buffer at one view and prints
// the best of three times in milliseconds, with the clipping step and
// without; scripts/bench.sh times a peer renderer on the same file and view.
//   shape_draw_bench make OUT.shp VERTICES   writes the bench's world
//   shape_draw_bench lines SHP OUT.shp        writes its outlines as lines
//   shape_draw_bench STYLE SHP WIDTH HEIGHT LEFT BOTTOM RIGHT TOP [PNG]
//     STYLE: draw (filled polygons), classified (polygons filled by the
//     field "c" in five classes), dashed or railway (lines), markers (a
//     point layer's circles)
//   shape_draw_bench points OUT.shp COUNT [SEED]  writes COUNT points over Japan
//   shape_draw_bench open SHP                 opens it as a point layer
//                                             (building its index), prints ms
//   shape_draw_bench index SHP                writes its .qix alone, prints ms
// (PNG: the clipped drawing is saved there, to look at). With
// SHAPE_BENCH_LOOPS=N set, draw only draws N times, clipped, for a profiler.
#include "platform/formats/shape_index.h"
#include "platform/system/handles.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/view_clip.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polygon_cf.h"
#include "viewer/shape/shp_polyline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The fills of the five classes (scripts/peer_render.py uses the same).
constexpr COLORREF kClassColours[5] = {RGB(255, 255, 178), RGB(254, 204, 92), RGB(253, 141, 60),
                                       RGB(240, 59, 32), RGB(189, 0, 38)};

class BenchView : public CDrawCtrl {
public:
    BenchView(int width, int height)
    {
        resize(width, height);
        UpPlus = 1;
        CreateBackBuffer(GetWindowDC(), RECT{0, 0, width, height});
    }

protected:
    void OnDraw(DeviceContext*) override {}
};

// Half of `vertices` in four continents of very different extents (one
// round the south pole, so that it sits in the index's root), the other
// half in countries on a 10 x 10 degree grid over the world, one coast
// running near 139.7 E 35.7 N; each a wobbly outline, every third country
// with a lake. The field "c" (the record number modulo 5) gives five classes.
int Make(const std::string& path, long vertices)
{
    const std::string base = path.substr(0, path.size() - 4);
    platform::ShpKeeper shp(SHPCreate(base.c_str(), SHPT_POLYGON));
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "n", FTInteger, 6, 0);
    DBFAddField(dbf, "c", FTInteger, 1, 0);
    const auto attributes = [&](int id, int n) {
        DBFWriteIntegerAttribute(dbf, id, 0, n);
        DBFWriteIntegerAttribute(dbf, id, 1, n % 5);
    };
    std::mt19937 random(68);
    std::uniform_real_distribution<double> wobble(-0.4, 0.4);
    const int cells = 36 * 17;
    const int perRing = static_cast<int>(vertices / 2 / cells);
    int record = 0;
    static const struct {
        double cx, cy, rx, ry, share;
    } continents[] = {
        {0.0, -78.0, 179.9, 11.0, 0.20}, {90.0, 60.0, 85.0, 20.0, 0.15},
        {-100.0, 50.0, 45.0, 22.0, 0.10}, {20.0, 5.0, 25.0, 30.0, 0.05},
    };
    for (const auto& c : continents) {
        const int count = static_cast<int>(vertices * c.share);
        std::vector<double> xs, ys;
        for (int i = 0; i <= count; ++i) {
            const double a = -2 * M_PI * (i % count) / count;
            const double f = 1 + 0.06 * std::sin(a * 53) + 0.02 * std::sin(a * 911);
            xs.push_back(std::clamp(c.cx + c.rx * f * std::cos(a), -180.0, 180.0));
            ys.push_back(std::clamp(c.cy + c.ry * f * std::sin(a), -90.0, 90.0));
        }
        SHPObject* object = SHPCreateSimpleObject(SHPT_POLYGON, static_cast<int>(xs.size()), xs.data(), ys.data(),
                                                  nullptr);
        const int id = SHPWriteObject(shp.get(), -1, object);
        SHPDestroyObject(object);
        attributes(id, record++);
    }
    for (int row = 0; row < 17; ++row) {
        for (int column = 0; column < 36; ++column) {
            const double cx = -175 + column * 10, cy = -74.3 + row * 10;
            std::vector<int> starts = {0};
            std::vector<double> xs, ys;
            const auto ring = [&](double radius, int count, int direction) {
                const std::size_t first = xs.size();
                for (int i = 0; i < count; ++i) {
                    const double a = direction * 2 * M_PI * i / count;
                    const double r = radius * (1 + 0.08 * std::sin(a * 37) + 0.01 * wobble(random));
                    xs.push_back(cx + r * std::cos(a));
                    ys.push_back(cy + r * std::sin(a));
                }
                xs.push_back(xs[first]);
                ys.push_back(ys[first]);
            };
            ring(5.2, perRing, -1);
            if (record % 3 == 0) {
                starts.push_back(static_cast<int>(xs.size()));
                ring(1.5, perRing / 10, 1);
            }
            SHPObject* object = SHPCreateObject(SHPT_POLYGON, -1, static_cast<int>(starts.size()), starts.data(),
                                                nullptr, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr,
                                                nullptr);
            const int id = SHPWriteObject(shp.get(), -1, object);
            SHPDestroyObject(object);
            attributes(id, record++);
        }
    }
    DBFClose(dbf);
    return 0;
}

// Every ring of a polygon file as a part of a line record, with its fields.
int MakeLines(const std::string& source, const std::string& path)
{
    platform::ShpKeeper in(SHPOpen(source.c_str(), "rb"));
    platform::DbfKeeper inDbf(DBFOpen(source.c_str(), "rb"));
    const std::string base = path.substr(0, path.size() - 4);
    platform::ShpKeeper shp(SHPCreate(base.c_str(), SHPT_ARC));
    platform::DbfKeeper dbf(DBFCreate(base.c_str()));
    if (!in || !inDbf || !shp || !dbf || DBFAddField(dbf.get(), "n", FTInteger, 6, 0) < 0
        || DBFAddField(dbf.get(), "c", FTInteger, 1, 0) < 0)
        return 1;
    int count = 0;
    SHPGetInfo(in.get(), &count, nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        platform::ShpObjectKeeper ring(SHPReadObject(in.get(), i));
        if (!ring)
            return 1;
        platform::ShpObjectKeeper line(SHPCreateObject(SHPT_ARC, -1, ring->nParts, ring->panPartStart, nullptr,
                                                       ring->nVertices, ring->padfX, ring->padfY, nullptr,
                                                       nullptr));
        const int id = SHPWriteObject(shp.get(), -1, line.get());
        if (id < 0 || !DBFWriteIntegerAttribute(dbf.get(), id, 0, DBFReadIntegerAttribute(inDbf.get(), i, 0))
            || !DBFWriteIntegerAttribute(dbf.get(), id, 1, DBFReadIntegerAttribute(inDbf.get(), i, 1)))
            return 1;
    }
    return 0;
}

// Scattered points over Japan's extent with an id each.
int MakePoints(const std::string& path, long count, unsigned seed)
{
    const std::string base = path.substr(0, path.size() - 4);
    platform::ShpKeeper shp(SHPCreate(base.c_str(), SHPT_POINT));
    platform::DbfKeeper dbf(DBFCreate(base.c_str()));
    if (!shp || !dbf)
        return 1;
    DBFAddField(dbf.get(), "n", FTInteger, 9, 0);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> lon(128.0, 146.0), lat(24.6, 39.6);
    for (long i = 0; i < count; ++i) {
        const double x = lon(random), y = lat(random);
        platform::ShpObjectKeeper point(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        const int id = SHPWriteObject(shp.get(), -1, point.get());
        if (id < 0 || !DBFWriteIntegerAttribute(dbf.get(), id, 0, static_cast<int>(i)))
            return 1;
    }
    return 0;
}

double BestOfThree(BenchView& view, CShpFile& layer)
{
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer timer;
        timer.start();
        view.GetBackBufferDC()->Painter()->fillRect(0, 0, view.ViewWidth, view.ViewHeight, Qt::white);
        layer.Draw(&view);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "make")
        return Make(argv[2], std::atol(argv[3]));
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "points")
        return MakePoints(argv[2], std::atol(argv[3]), argc == 5 ? static_cast<unsigned>(std::atol(argv[4])) : 76u);
    if (argc == 3 && std::string(argv[1]) == "open") {
        QElapsedTimer timer;
        timer.start();
        CShpPoint layer;
        if (!layer.Open(argv[2]) || !layer.HasIndex())
            return 1;
        std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "index") {
        QElapsedTimer timer;
        timer.start();
        platform::ShpKeeper shp(SHPOpen(argv[2], "rb"));
        const std::string qix = platform::ShapeSiblingPath(argv[2], "qix", platform::SiblingCase::Lower);
        if (!shp || !platform::WriteShapeIndex(shp.get(), qix))
            return 1;
        std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "lines")
        return MakeLines(argv[2], argv[3]);
    const std::string kind = argc > 1 ? argv[1] : "";
    if ((argc != 9 && argc != 10)
        || (kind != "draw" && kind != "classified" && kind != "dashed" && kind != "railway" && kind != "markers"))
        return 2;
    BenchView view(std::atoi(argv[3]), std::atoi(argv[4]));
    view.SetWorldRect(std::atof(argv[5]), std::atof(argv[8]), std::atof(argv[7]), std::atof(argv[6]));
    std::unique_ptr<CShpFile> layer;
    if (kind == "draw" || kind == "classified") {
        auto polygons = kind == "draw" ? std::make_unique<CShpPolygon>() : std::make_unique<CShpPolygonCF>();
        if (!polygons->Open(argv[2]))
            return 1;
        VectorStyle style = PolygonLayerStyle();
        style.StyleID = 0;
        style.Brush.lbColor = RGB(200, 160, 40);
        style.PenStyle = 0;
        style.PenWidth = 1;
        style.PenColor = RGB(0, 0, 0);
        ApplyFillStyle(style);
        polygons->Style = style;
        if (auto* classified = dynamic_cast<CShpPolygonCF*>(polygons.get())) {
            // Five ranges of "c" round its values, each its own fill; the
            // outline stays the layer's.
            ShpClassification& classes = classified->Classification;
            classes.Settings.DrawType = 1;
            classes.Settings.FieldNo = DBFGetFieldIndex(classified->DbfHandle.get(), "c");
            classes.Settings.FieldName = "c";
            classes.Settings.FieldType = kClassifyInteger;
            if (classes.Settings.FieldNo < 0)
                return 1;
            for (int k = 0; k < 5; ++k) {
                ClassifyItem item;
                item.No = k + 1;
                item.Low = k - 0.5;
                item.High = k + 0.5;
                item.Color2 = kClassColours[k];
                classes.ClassItems.push_back(item);
            }
            classified->BrushColorFix = 0;
        }
        layer = std::move(polygons);
    } else if (kind == "markers") {
        // Red circles of radius 5 with a black outline one pixel wide
        // (scripts/peer_render.py draws the same).
        auto points = std::make_unique<CShpPoint>();
        if (!points->Open(argv[2]))
            return 1;
        points->Symbol.PointType = 1;
        points->Symbol.MarkerPointID = 0;
        points->Symbol.MarkerSize = 5;
        points->Style.PenStyle = 0;
        points->Style.PenWidth = 1;
        points->Style.PenColor = RGB(0, 0, 0);
        points->Style.Brush.lbStyle = BS_SOLID;
        points->Style.Brush.lbColor = RGB(255, 0, 0);
        layer = std::move(points);
    } else {
        auto lines = std::make_unique<CShpPolyline>();
        if (!lines->Open(argv[2]))
            return 1;
        if (kind == "dashed") {
            lines->Style.StyleID = 0;
            lines->Style.PenStyle = 1;
            lines->Style.PenWidth = 1;
            lines->Style.PenColor = RGB(40, 40, 200);
        } else {
            lines->Style.StyleID = 5;
            lines->Style.PenStyle = 0;
            lines->Style.PenWidth = 2;
            lines->Style.PenColor = RGB(60, 60, 60);
        }
        layer = std::move(lines);
    }
    SetViewClipping(true);
    if (const char* loops = std::getenv("SHAPE_BENCH_LOOPS")) {
        for (int k = std::atoi(loops); k > 0; --k)
            layer->Draw(&view);
        return 0;
    }
    const double clipped = BestOfThree(view, *layer);
    if (argc == 10) {
        view.GetBackBufferDC()->EndPainting();
        view.BackBuffer().save(argv[9]);
    }
    SetViewClipping(false);
    const double whole = BestOfThree(view, *layer);
    std::printf("%.1f %.1f\n", clipped, whole);
    return 0;
}
