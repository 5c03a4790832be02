// A street view reads the records it shows, not every candidate of the
// index: a country ring around the world sits in the index's root and is
// a candidate of every view. What is drawn and hit stays what drawing every
// record in full gives (the layer opened without an index).
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polyline.h"
#include "platform/handles.h"
#include "platform/testing/test_hooks.h"
#include "viewer/shape/tests/layer_test_view.h"

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

namespace fs = std::filesystem;
using shapetest::TestView;

namespace {

// The view: 400 x 300 pixels over central Tokyo.
constexpr double kLeft = 139.5, kBottom = 35.55, kRight = 139.9, kTop = 35.85;
constexpr int kWidth = 400, kHeight = 300;

thread_local SAOffset t_bytesRead = 0;
thread_local SAOffset (*t_read)(void*, SAOffset, SAOffset, SAFile) = nullptr;

SAOffset CountingRead(void* p, SAOffset size, SAOffset count, SAFile file)
{
    const SAOffset got = t_read(p, size, count, file);
    t_bytesRead += got * size;
    return got;
}

// A closed ring of `count` vertices around (cx, cy).
void Ring(std::vector<double>& xs, std::vector<double>& ys, double cx, double cy, double rx, double ry, int count)
{
    for (int i = 0; i <= count; ++i) {
        const double a = -2 * std::numbers::pi * (i % count) / count;
        xs.push_back(cx + rx * std::cos(a) * (1 + 0.05 * std::sin(17 * a)));
        ys.push_back(cy + ry * std::sin(a) * (1 + 0.05 * std::sin(17 * a)));
    }
}

// Far shapes of very different sizes, none meeting the view, around
// smaller ones in it and across its edges. Points: a world of them
// around a cluster in the view.
void MakeSet(const std::string& path, int type)
{
    platform::ShpKeeper out(SHPCreate(path.c_str(), type));
    platform::DbfKeeper table(DBFCreate(path.c_str()));
    ASSERT_TRUE(out && table);
    ASSERT_EQ(DBFAddField(table.get(), "id", FTInteger, 8, 0), 0);
    const auto write = [&](SHPObject* object) {
        platform::ShpObjectKeeper keeper(object);
        const int id = SHPWriteObject(out.get(), -1, object);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(DBFWriteIntegerAttribute(table.get(), id, 0, id));
    };
    if (type == SHPT_POINT) {
        for (int i = 0; i < 4000; ++i) {
            // Kept off the view's edges, where a marker outside would reach in.
            const double x = -179.0 + (i * 7919 % 3580) / 10.0, y = -89.0 + (i * 104729 % 1780) / 10.0;
            if (x > kLeft - 0.2 && x < kRight + 0.2 && y > kBottom - 0.2 && y < kTop + 0.2)
                continue;
            write(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        }
        // The view's own points, on its edges too.
        for (int i = 0; i < 400; ++i) {
            const double vx = kLeft + (kRight - kLeft) * (i % 37) / 36.0;
            const double vy = kBottom + (kTop - kBottom) * (i * 7 % 29) / 28.0;
            write(SHPCreateSimpleObject(SHPT_POINT, 1, &vx, &vy, nullptr));
        }
        return;
    }
    static const struct {
        double cx, cy, rx, ry;
        int vertices;
    } shapes[] = {
        {0.0, -75.0, 179.0, 14.0, 120000},  // around the south pole
        {100.0, 62.0, 78.0, 12.0, 60000},   // a wide northern country
        {-100.0, 50.0, 40.0, 20.0, 30000},
        {139.7, 35.7, 0.1, 0.08, 400},      // in the view
        {139.52, 35.6, 0.08, 0.1, 300},     // across its left and bottom edges
        {139.95, 35.8, 0.1, 0.03, 200},     // across its right edge
        {141.0, 38.0, 0.5, 0.5, 5000},      // nearby, outside
    };
    for (const auto& s : shapes) {
        std::vector<double> xs, ys;
        Ring(xs, ys, s.cx, s.cy, s.rx, s.ry, s.vertices);
        write(SHPCreateSimpleObject(type, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr));
    }
}

std::unique_ptr<CShpFile> MakeLayer(int type)
{
    if (type == SHPT_POINT)
        return std::make_unique<CShpPoint>();
    if (type == SHPT_ARC)
        return std::make_unique<CShpPolyline>();
    return std::make_unique<CShpPolygon>();
}

struct Outcome {
    QImage drawn;
    QImage hitDrawn;
    int hitResult = 0;
    int hitObject = -1;
    SAOffset bytesRead = 0;
};

Outcome DrawAndHit(const std::string& shp, int type, bool withIndex, POINT hitAt)
{
    Outcome o;
    std::unique_ptr<CShpFile> layer = MakeLayer(type);
    BOOL opened = FALSE;
    if (withIndex)
        opened = layer->Open(shp);
    else
        EXPECT_TRUE(platform::testing::WithFileSizeLimit(32, [&] { opened = layer->Open(shp); }));
    EXPECT_EQ(opened, TRUE);
    EXPECT_EQ(layer->HasIndex(), withIndex);
    if (!layer->ShpHandle)
        return o;
    t_read = layer->ShpHandle->sHooks.FRead;
    layer->ShpHandle->sHooks.FRead = CountingRead;
    t_bytesRead = 0;

    TestView view(kWidth, kHeight, kLeft, kBottom, kRight, kTop);
    view.Fill(0xFFFFFF);
    layer->Draw(&view);
    o.drawn = view.Buffer();
    view.Fill(0xFFFFFF);
    layer->SetOutputDC(view.GetBackBufferDC());
    o.hitResult = layer->HitTestObject(&view, hitAt, &o.hitObject);
    o.hitDrawn = view.Buffer();
    o.bytesRead = t_bytesRead;
    layer->ShpHandle->sHooks.FRead = t_read;
    return o;
}

TEST(ViewRecords, StreetViewReadsOnlyWhatMeetsItAndDrawsAsEveryRecordWould)
{
    static const struct {
        const char* name;
        int type;
        POINT hitAt; // on the shape in the view (its left edge for the line)
    } cases[] = {
        {"polygons", SHPT_POLYGON, {200, 150}},
        {"lines", SHPT_ARC, {100, 150}},
        {"points", SHPT_POINT, {0, 0}},
    };
    for (const auto& c : cases) {
        QTemporaryDir indexed;
        QTemporaryDir bare;
        const std::string shp = indexed.filePath("w.shp").toStdString();
        MakeSet(shp, c.type);
        for (const char* ext : {".shp", ".shx", ".dbf"})
            fs::copy_file(indexed.filePath(QString("w") + ext).toStdString(),
                          bare.filePath(QString("w") + ext).toStdString());
        const auto shpBytes = static_cast<SAOffset>(fs::file_size(shp));

        const Outcome everything = DrawAndHit(bare.filePath("w.shp").toStdString(), c.type, false, c.hitAt);
        const Outcome ours = DrawAndHit(shp, c.type, true, c.hitAt);
        ASSERT_FALSE(everything.drawn.isNull()) << c.name;
        EXPECT_NE(everything.drawn, QImage(everything.drawn.size(), everything.drawn.format())) << c.name;
        EXPECT_TRUE(ours.drawn == everything.drawn) << c.name << ": the view's pixels";
        EXPECT_EQ(ours.hitResult, everything.hitResult) << c.name;
        EXPECT_EQ(ours.hitObject, everything.hitObject) << c.name;
        EXPECT_TRUE(ours.hitDrawn == everything.hitDrawn) << c.name << ": the hit's highlight";
        EXPECT_GT(everything.bytesRead, shpBytes / 2) << c.name << ": every record in full";
        EXPECT_LT(ours.bytesRead, shpBytes / 4) << c.name << ": of the far shapes their headers only";
    }
}

} // namespace
