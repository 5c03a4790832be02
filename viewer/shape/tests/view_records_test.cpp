// A street view reads the records it shows, not every candidate of the
// index: a country ring around the world sits in the index's root and is
// a candidate of every view. What is drawn and hit stays what drawing every
// record in full gives (the layer opened without an index).
#include "platform/system/handles.h"
#include "platform/testing/test_hooks.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_point_cf.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polyline.h"
#include "viewer/shape/tests/layer_test_view.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <tuple>

namespace fs = std::filesystem;
using shapetest::TestView;

namespace {

// The view: 400 x 300 pixels over central Tokyo.
constexpr double kLeft = 139.5, kBottom = 35.55, kRight = 139.9, kTop = 35.85;
// 0.4 by 0.3 world units on 400 x 300 pixels, so one pixel is 0.001 units.
constexpr int kWidth = 400, kHeight = 300;

// The read hook is a plain function without room for an object of the caller, so the counters and
// the replaced function are kept here. t_read has to be set before CountingRead is installed,
// since CountingRead calls it.
thread_local SAOffset t_bytesRead = 0;
thread_local int t_reads = 0;
thread_local SAOffset (*t_read)(void*, SAOffset, SAOffset, SAFile) = nullptr;

// Like fread, the hook returns the number of items and not of bytes, hence got * size. A short
// read counts only what arrived.
SAOffset CountingRead(void* p, SAOffset size, SAOffset count, SAFile file)
{
    const SAOffset got = t_read(p, size, count, file);
    t_bytesRead += got * size;
    ++t_reads;
    return got;
}

// A closed ring of `count` vertices around (cx, cy).
void Ring(std::vector<double>& xs, std::vector<double>& ys, double cx, double cy, double rx, double ry, int count)
{
    // The remainder makes the last vertex equal the first exactly, giving count + 1 points. The
    // sine term adds 17 bulges of up to 5 percent, so a ring can reach slightly beyond rx and ry.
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
        // The keeper takes over the object, so callers hand in a newly created one and do not
        // destroy it themselves.
        platform::ShpObjectKeeper keeper(object);
        const int id = SHPWriteObject(out.get(), -1, object);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(DBFWriteIntegerAttribute(table.get(), id, 0, id));
    };
    if (type == SHPT_POINT) {
        // Multiplying by a large number and taking the remainder scatters the points without a
        // random generator. For i = 1, x is -179 + 759 / 10 = -103.1 and y is -89 + 1489 / 10 =
        // 59.9.
        for (int i = 0; i < 4000; ++i) {
            // Kept off the view's edges, where a marker outside would reach in.
            const double x = -179.0 + (i * 7919 % 3580) / 10.0, y = -89.0 + (i * 104729 % 1780) / 10.0;
            if (x > kLeft - 0.2 && x < kRight + 0.2 && y > kBottom - 0.2 && y < kTop + 0.2)
                continue;
            write(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        }
        // The view's own points, on its edges too.
        for (int i = 0; i < 400; ++i) {
            // The remainders 0 to 36 and 0 to 28 are divided by the highest one, so both edges are
            // reached. 37 and 29 have no common factor, so the 400 points all fall on different
            // places of the grid.
            const double vx = kLeft + (kRight - kLeft) * (i % 37) / 36.0;
            const double vy = kBottom + (kTop - kBottom) * (i * 7 % 29) / 28.0;
            write(SHPCreateSimpleObject(SHPT_POINT, 1, &vx, &vy, nullptr));
        }
        return;
    }
    // Polygons and lines use the same rings, and the row here is the record number. The shapes
    // that miss the view hold 215000 of the 215900 vertices, so a view that skips them stays far
    // below the quarter of the file allowed in the test.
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

// A layer that did not open leaves `drawn` null, which the test checks before it compares
// anything.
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
    // The size limit is there to keep Open from writing an index file; the HasIndex check below
    // confirms that the layer has none.
    if (withIndex)
        opened = layer->Open(shp);
    else
        EXPECT_TRUE(platform::testing::WithFileSizeLimit(32, [&] { opened = layer->Open(shp); }));
    EXPECT_EQ(opened, TRUE);
    EXPECT_EQ(layer->HasIndex(), withIndex);
    if (!layer->ShpHandle)
        return o;
    // Hooked after Open, so the count holds only what drawing and hit testing read.
    t_read = layer->ShpHandle->sHooks.FRead;
    layer->ShpHandle->sHooks.FRead = CountingRead;
    t_bytesRead = 0;

    TestView view(kWidth, kHeight, kLeft, kBottom, kRight, kTop);
    view.Fill(0xFFFFFF);
    layer->Draw(&view);
    o.drawn = view.Buffer();
    // Wiped so that hitDrawn shows the highlight without the map.
    view.Fill(0xFFFFFF);
    layer->SetOutputDC(view.GetBackBufferDC());
    o.hitResult = layer->HitTestObject(&view, hitAt, &o.hitObject);
    o.hitDrawn = view.Buffer();
    o.bytesRead = t_bytesRead;
    // Put back before the layer goes, so nothing read later is counted.
    layer->ShpHandle->sHooks.FRead = t_read;
    return o;
}

TEST(ViewRecords, StreetViewReadsOnlyWhatMeetsItAndDrawsAsEveryRecordWould)
{
    // One pixel is 0.001 units, so device (200, 150) is the centre (139.7, 35.7) of the ring in
    // the view. Device (100, 150) is its left end at 139.6, where the bulge term is zero.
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
        // Copied before either file is opened, so an index written beside the first one cannot end
        // up in the bare directory.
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
        // Without this lower bound the next check would also pass if the hook were never called.
        EXPECT_GT(everything.bytesRead, shpBytes / 2) << c.name << ": every record in full";
        EXPECT_LT(ours.bytesRead, shpBytes / 4) << c.name << ": of the far shapes their headers only";
    }
}

// Points around the world far from the view and a grid of them in it,
// 20 pixels apart, with null records among them; "n" is the record number
// modulo 2 and "name" its label.
void MakeLabelledPoints(const std::string& path)
{
    platform::ShpKeeper out(SHPCreate(path.c_str(), SHPT_POINT));
    platform::DbfKeeper table(DBFCreate(path.c_str()));
    ASSERT_TRUE(out && table);
    ASSERT_EQ(DBFAddField(table.get(), "n", FTInteger, 4, 0), 0);
    ASSERT_EQ(DBFAddField(table.get(), "name", FTString, 12, 0), 1);
    int written = 0;
    const auto write = [&](int type, double x, double y) {
        platform::ShpObjectKeeper object(SHPCreateSimpleObject(type, type == SHPT_NULL ? 0 : 1, &x, &y, nullptr));
        const int id = SHPWriteObject(out.get(), -1, object.get());
        // Checks that record numbers follow each other without gaps, as both the label text and
        // "n" are made from them.
        ASSERT_EQ(id, written++);
        ASSERT_TRUE(DBFWriteIntegerAttribute(table.get(), id, 0, id % 2));
        ASSERT_TRUE(DBFWriteStringAttribute(table.get(), id, 1, ("p" + std::to_string(id)).c_str()));
    };
    for (int i = 0; i < 4000; ++i) {
        const double x = -179.0 + (i * 7919 % 3580) / 10.0, y = -89.0 + (i * 104729 % 1780) / 10.0;
        if (std::abs(x) < 20 && std::abs(y) < 20)
            continue;
        write(SHPT_POINT, x, y);
    }
    // A null record's header box is (0, 0), the middle of the view.
    for (int i = 0; i < 300; ++i) {
        // Six null records, before grid points 7, 57 and so on up to 257. Each takes a record
        // number, so the labels of the points after it move on by one.
        if (i % 50 == 7)
            write(SHPT_NULL, 0, 0);
        // 20 columns by 15 rows, with 0.005 units to a pixel: x -0.95 is device 10 and the next
        // column 30. Icons of 16 pixels therefore neither overlap nor reach the edge of the view.
        write(SHPT_POINT, -0.95 + 0.1 * (i % 20), -0.7 + 0.1 * (i / 20));
    }
}

TEST(ViewRecords, ClassifiedIconsAndPointLabelsStandWhereEveryRecordReadWholePutsThem)
{
    // The view: 400 x 300 pixels over world -1..1 by -0.75..0.75.
    constexpr double left = -1.0, bottom = -0.75, right = 1.0, top = 0.75;
    QTemporaryDir dir;
    const std::string shp = dir.filePath("p.shp").toStdString();
    MakeLabelledPoints(shp);
    const char* colours[] = {"lime", "red"};
    // Needs ImageMagick's convert on the path. "lime" is the pure 0x00FF00 that the pixel check
    // expects.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(QProcess::execute("convert", {"-size", "16x16", QString("xc:") + colours[i],
                                                dir.filePath(QString("i%1.ico").arg(i))}),
                  0);

    // What reading every record whole gives: shapelib's own positions.
    struct Expected {
        int x = 0;
        int y = 0;
        QString name;
        int n = 0;
        // Sorts by place and name, so the order in which labels are drawn does not matter. n takes
        // no part in it.
        bool operator<(const Expected& o) const { return std::tie(x, y, name) < std::tie(o.x, o.y, o.name); }
    };
    std::vector<Expected> expected;
    {
        TestView view(400, 300, left, bottom, right, top);
        platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
        ASSERT_TRUE(in);
        for (int i = 0; i < in->nRecords; ++i) {
            platform::ShpObjectKeeper object(SHPReadObject(in.get(), i));
            ASSERT_TRUE(object);
            // Null records have no vertices, so this loop leaves them out without a test of their
            // own.
            for (int v = 0; v < object->nVertices; ++v) {
                if (object->padfX[v] < left || object->padfX[v] > right || object->padfY[v] < bottom
                    || object->padfY[v] > top)
                    continue;
                Expected e;
                view.WorldToDevice(object->padfX[v], object->padfY[v], &e.x, &e.y);
                e.name = QString("p%1").arg(i);
                e.n = i % 2;
                expected.push_back(e);
            }
        }
    }
    // Stops here if the list is wrong; with an empty one the loops below would check nothing.
    ASSERT_EQ(expected.size(), 300u);
    std::sort(expected.begin(), expected.end());

    // Reads of the .shp while drawing: reading each record would be one each.
    const auto counted = [](CShpFile& layer, const std::function<void()>& draw) {
        // Hooks only the span of `draw`, so reads made by Open do not count. The limit of 30 is
        // tiny against the thousands of records in the file.
        t_read = layer.ShpHandle->sHooks.FRead;
        layer.ShpHandle->sHooks.FRead = CountingRead;
        t_reads = 0;
        draw();
        layer.ShpHandle->sHooks.FRead = t_read;
        return t_reads;
    };

    CShpText text;
    ASSERT_EQ(text.Open(shp), TRUE);
    ASSERT_TRUE(text.HasIndex());
    // Column 1 is "name"; column 0 holds "n".
    text.FieldNo = 1;
    std::vector<PlacedLabel> log;
    TestView labelView(400, 300, left, bottom, right, top);
    labelView.Fill(0xFFFFFF);
    text.LabelLog = &log;
    EXPECT_LT(counted(text, [&] { text.Draw(&labelView); }), 30) << "labels";
    // `log` is declared after `text` and so destroyed before it, so the layer must not keep the
    // pointer.
    text.LabelLog = nullptr;
    std::vector<Expected> labelled;
    for (const PlacedLabel& placed : log)
        labelled.push_back({placed.x, placed.y, placed.text, 0});
    std::sort(labelled.begin(), labelled.end());
    ASSERT_EQ(labelled.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(labelled[i].x, expected[i].x) << expected[i].name.toStdString();
        EXPECT_EQ(labelled[i].y, expected[i].y) << expected[i].name.toStdString();
        EXPECT_EQ(labelled[i].name, expected[i].name);
    }

    static const struct {
        const char* name;
        int fixed; // 1: the layer's icon for every point
    } modes[] = {{"fixed icon", 1}, {"per class", 0}};
    for (const auto& m : modes) {
        CShpPointCF icons;
        ASSERT_EQ(icons.Open(shp), TRUE);
        icons.Symbol.IconPath = dir.path().toStdString();
        CShpPointCF::LoadIconFileList(icons.IconFileList, icons.Symbol.IconPath, "*.ico");
        ASSERT_EQ(icons.IconFileList.size(), 2u);
        icons.Classification.Settings = {0, 0, "n", kClassifyInteger, 0};
        // Only records with n = 1 have a class, and its Style 1 selects the second icon, the red
        // one. Records with n = 0 match no class and are expected with the first icon, as are all
        // points in the fixed mode.
        ClassifyItem odd;
        odd.No = 1;
        odd.Text = "1";
        odd.Low = 1;
        odd.Count = 1;
        odd.Style = 1;
        icons.Classification.ClassItems = {odd};
        icons.IconStyleFix = m.fixed;
        icons.IconSizeFix = m.fixed;
        TestView view(400, 300, left, bottom, right, top);
        view.Fill(0xFFFFFF);
        int drawnAs = 0;
        EXPECT_LT(counted(icons, [&] { drawnAs = icons.Draw(&view); }), 30) << m.name;
        EXPECT_EQ(drawnAs, 1) << m.name;
        const QImage drawn = view.Buffer();
        int white = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                white += (drawn.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        // 120000 - 76800 = 43200 pixels stay white. The count is exact only if no icon is missing,
        // overlaps another, is cut off or stands at a null record.
        EXPECT_EQ(white, 400 * 300 - 300 * 16 * 16) << m.name << ": one icon at each point, none elsewhere";
        for (const Expected& e : expected) {
            const QRgb icon = m.fixed || e.n == 0 ? 0x00FF00 : 0xFF0000;
            EXPECT_EQ(drawn.pixel(e.x, e.y) & 0xFFFFFF, icon) << m.name << " " << e.name.toStdString();
        }
    }
}

} // namespace
