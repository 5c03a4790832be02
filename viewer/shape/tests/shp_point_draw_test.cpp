/*
 * Checks what a point layer draws by reading pixels back from the finished image and comparing
 * them with colours worked out separately. Drawing holds a data set of one point, a view and, for
 * printing, a paper image; a test sets the layer's Symbol and Style, calls Draw, which ends
 * painting, and then probes the result. Reference pictures come from outside tools or from the
 * same markers drawn singly. Other tests cover set-up failures, file types, overlapping markers,
 * turned glyphs, the picture pass and icon settings sent through XML.
 */
#include "viewer/shape/shp_point.h"

#include "platform/formats/xml.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/device_context.h"
#include "viewer/shape/tests/shp_point_fixtures.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <functional>
#include <memory>

using namespace pointtest;

namespace {

const std::string kProgram = CHARTWISE_PROGRAM_DIR "/";
// Colours here carry no alpha. Hex and PixelAt drop the top byte before anything is compared, so
// 0xFFFFFF also matches a stored 0xFFFFFFFF.
const QRgb kWhite = 0xFFFFFF;
const QRgb kPaper = 0xC8C8C8; // printer paper: grey, so that left-out white shows

// The strip as a reader of our own making does not see it.
QImage StripImage()
{
    QImage strip(QString::fromStdString(kProgram + "resources/bitmap165.bmp"));
    // 1440 by 16 makes 90 cells of 16 pixels, numbered 0 to 89. The failure test relies on this
    // when it takes 90 as the first cell past the end.
    EXPECT_EQ(strip.size(), QSize(1440, 16));
    return strip.convertToFormat(QImage::Format_RGB32);
}

// An icon image as ImageMagick decodes it.
QImage IconImage(const std::string& path, int index)
{
    // The folder goes away when the function returns, so the PNG is loaded into memory before
    // that. The index in square brackets makes convert pick one image of the icon file.
    QTemporaryDir dir;
    const QString png = dir.filePath("icon.png");
    shapetest::ToolOutput("convert", {QString::fromStdString(path) + QString("[%1]").arg(index), png});
    return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

// One pixel to look at, in device coordinates of the image returned by Drawing::Draw, with the
// colour it must have. The text only serves the failure message.
struct Probe {
    int x;
    int y;
    QRgb expected;
    const char* what;
};

// One layer with a single point at world (100, 100), drawn into the back
// buffer at 96 dpi or into printer paper at 600 dpi.
struct Drawing {
    explicit Drawing(bool printing)
        : printing(printing)
    {
        // With 200 units on 200 pixels, world (100, 100) falls on pixel (100, 100) whichever way y
        // grows, so the probes can be written around that pixel.
        ShowWorld(view, true);
        path = MakeShape(dir.filePath("p"), SHPT_POINT, {{{100.0, 100.0}}});
        EXPECT_EQ(layer.Open(path), TRUE);
        if (printing) {
            paper = QImage(200, 200, QImage::Format_RGB32);
            // QImage stores its resolution in dots per metre: 600 / 0.0254 is 23622.05, rounded to
            // 23622.
            paper.setDotsPerMeterX(qRound(600 / 0.0254));
            paper.setDotsPerMeterY(qRound(600 / 0.0254));
            paper.fill(kPaper);
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(dir.filePath("out.pdf"));
            printer->setResolution(600);
            // The context gets both the printer and the paper image. The tests read only the image
            // and never look into the PDF.
            printerDC = std::make_unique<DeviceContext>(printer.get(), &paper);
            // Replaces the back buffer that ShowWorld had set as the output, so a printing Drawing
            // leaves its picture in paper.
            view.SetOutputDC(printerDC.get());
        }
    }
    QImage Draw()
    {
        // A return of 1 is expected even in tests where nothing becomes visible, such as a view
        // off the layer or a missing icon. A blank picture is therefore not treated as a failed
        // call.
        EXPECT_EQ(layer.Draw(&view), 1);
        if (printing) {
            // Painting has to end before the image is handed out, because a picture still being
            // painted on is not ready to be read or copied.
            printerDC->EndPainting();
            return paper;
        }
        view.GetBackBufferDC()->EndPainting();
        return view.BackBuffer().convertToFormat(QImage::Format_RGB32);
    }
    QRgb Background() const { return printing ? kPaper : kWhite; }
    // Pixel sizes are given at 96 dpi and grow by 6.25 for 600 dpi: 16 becomes 100, and 5 becomes
    // 31.25, rounded to 31.
    int Scaled(int size) const { return printing ? static_cast<int>(std::lround(size * 600.0 / 96.0)) : size; }

    bool printing;
    // Members are destroyed in reverse order. printerDC thus goes before the printer and the paper
    // it points to, and the temporary folder is removed only after the layer opened from it is
    // gone.
    QTemporaryDir dir;
    PointCanvas view;
    std::string path;
    CShpPoint layer;
    QImage paper;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<DeviceContext> printerDC;
};

void ExpectProbes(const QImage& image, const std::vector<Probe>& probes, const std::string& row)
{
    // PixelAt returns black for a position outside the image, so a misplaced probe fails unless
    // black was expected.
    for (const Probe& p : probes)
        EXPECT_EQ(Hex(PixelAt(image, p.x, p.y)), Hex(p.expected))
            << row << ": " << p.what << " at " << p.x << "," << p.y;
}

// Device pixel of pixel `i` of a picture of `size` pixels stretched to
// `scaled` pixels from `origin`.
int Stretched(int origin, int i, int size, int scaled)
{
    // Aims at the middle of the stretched pixel to stay clear of rounding at its edges. Pixel 8 of
    // 16 stretched to 100 from origin 50 gives 50 + int(53.125) = 103; with no stretching the
    // result is origin + i.
    return origin + static_cast<int>((i + 0.5) * scaled / size);
}

} // namespace

TEST(CShpPointDraw, EachKindPutsItsSymbolOnThePointAtTheDevicesScale)
{
    InstallSymbolFont();
    const QImage strip = StripImage();
    const std::string iconFile = kProgram + "icon16/002町村役場C.ico";
    const QImage icon = IconImage(iconFile, 0);
    // Stops the test here if decoding failed, since the icon case below reads pixels at fixed
    // positions inside 16 x 16.
    ASSERT_EQ(icon.size(), QSize(16, 16));

    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"marker", 1}, {"font", 2}, {"strip", 3}, {"icon", 4}};
    for (bool printing : {false, true}) {
        for (const auto& k : kinds) {
            const std::string row = std::string(k.name) + (printing ? " at 600 dpi" : " at 96 dpi");
            // A fresh Drawing for each row keeps the symbol settings and pixels of one kind from
            // reaching the next.
            Drawing d(printing);
            CShpPoint& layer = d.layer;
            layer.Symbol.PointType = k.kind;
            std::vector<Probe> probes;
            switch (k.kind) {
            case 1: {
                layer.Style.PenColor = RGB(255, 0, 0);
                layer.Style.Brush.lbColor = RGB(0, 200, 0);
                // The marker size is not set here, so the default of the layer is tested too:
                // radius 5 on screen, 31 on paper.
                const int r = d.Scaled(5);
                EXPECT_EQ(r, printing ? 31 : 5);
                // The probes run outwards along one radius. At 600 dpi x = 71 must still be fill,
                // 69 outline and 67 background, which pins the radius to within two pixels.
                probes = {{100, 100, 0x00C800, "fill"},          {100 - r + 2, 100, 0x00C800, "fill"},
                          {100 - r, 100, 0xFF0000, "outline"},   {100, 100 - r, 0xFF0000, "outline"},
                          {100 - r - 2, 100, d.Background(), "outside"}};
                break;
            }
            case 2: {
                // Glyph 64, a filled square of 0.7 em, in a cell one em square.
                layer.Symbol.GlyphPointID = 64;
                layer.Style.TextColor = RGB(0, 0, 255);
                // With an opaque background the whole cell is painted, which lets the probes find
                // the edge of the cell as well as that of the glyph.
                layer.Style.BKMode = OPAQUE;
                layer.Style.BKColor = RGB(255, 255, 0);
                const int em = d.Scaled(16);
                // At 600 dpi the em is 100, so the glyph reaches 35 pixels from the point and the
                // cell 50. Probes at 25, 45 and 60 pixels fall in the glyph, in the cell around it
                // and outside both.
                probes = {{100, 100, 0x0000FF, "glyph"},
                          {100 - em / 4, 100 + em / 4, 0x0000FF, "glyph"},
                          {100 + em * 45 / 100, 100, 0xFFFF00, "cell background"},
                          {100, 100 - em * 45 / 100, 0xFFFF00, "cell background"},
                          {100 + em * 6 / 10, 100, d.Background(), "outside"}};
                break;
            }
            case 3: {
                constexpr int cell = 5;
                layer.Symbol.BitmapPointID = cell;
                layer.Style.FrontColor = RGB(200, 0, 0);
                layer.Style.BrushBKColor = RGB(0, 0, 200);
                const int w = d.Scaled(16);
                for (const auto& [cx, cy] : std::vector<std::pair<int, int>> {{8, 8}, {1, 8}, {3, 8}, {0, 0}, {8, 1}}) {
                    // Cells lie side by side in the strip, so cell 5 starts at column 80 and its
                    // pixel (8, 8) is strip pixel (88, 8).
                    const QRgb stored = strip.pixel(16 * cell + cx, cy) & 0xFFFFFF;
                    // Black in the strip takes the front colour and white the brush background
                    // colour. A pixel of another colour must leave the background showing.
                    const QRgb expected = stored == 0 ? 0xC80000 : stored == kWhite ? 0x0000C8 : d.Background();
                    probes.push_back({Stretched(100 - w / 2, cx, 16, w), Stretched(100 - w / 2, cy, 16, w), expected,
                                      "cell pixel"});
                }
                break;
            }
            case 4: {
                layer.Symbol.IconFileName = iconFile;
                layer.Symbol.IconPointID = 0;
                // The printed icon is 88 pixels wide, not the 100 that Scaled(16) would give, so
                // this case cannot use Scaled.
                const int half = printing ? 44 : 8; // MulDiv((16 - 2) / 2, 600, 96) when printing
                for (const auto& [cx, cy] : std::vector<std::pair<int, int>> {{8, 8}, {8, 4}, {1, 8}, {0, 0}}) {
                    const QRgb argb = icon.pixel(cx, cy);
                    const QRgb rgb = argb & 0xFFFFFF;
                    // White pixels are left out only in the printing case. On screen the
                    // background is white as well, so the probe could not tell the difference; the
                    // grey paper makes it visible.
                    const bool leftOut = qAlpha(argb) == 0 || (printing && rgb == kWhite);
                    probes.push_back({Stretched(100 - half, cx, 16, 2 * half), Stretched(100 - half, cy, 16, 2 * half),
                                      leftOut ? d.Background() : rgb, "icon pixel"});
                }
                break;
            }
            }
            ExpectProbes(d.Draw(), probes, row);
        }
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CShpPointDraw, StripSetUpFailuresAreReportedAndDrawNothing)
{
    static const struct {
        const char* name;
        int cell;
        // Three states matter: null keeps the real program folder, an empty string gives a folder
        // without the file, and other text becomes the content of the file.
        const char* stripBytes; // null: the program's strip
        QStringList messages; // the loader's, then the set-up's
    } cases[] = {
        {"cell past the strip", 90, nullptr, {"描画用の画像領域を作れません。"}},
        {"negative cell", -1, nullptr, {"描画用の画像領域を作れません。"}},
        {"no strip file", 0, "", {"描画用の図柄を読めません。", "描画用の画像領域を作れません。"}},
        {"strip file that is no bitmap", 0, "BM not a bitmap at all, just some bytes of text",
         {"描画用の図柄のデータがありません。", "描画用の画像領域を作れません。"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir program;
        if (c.stripBytes) {
            // The override must be in place before Draw, which is where the messages about the
            // strip are collected. The temporary folder has to outlive that call.
            platform::SetProgramFolderOverride(program.path());
            if (*c.stripBytes) {
                QDir(program.path()).mkpath("resources");
                shapetest::WriteFile(program.filePath("resources/bitmap165.bmp"), c.stripBytes);
            }
        }
        Drawing d(false);
        d.layer.Symbol.PointType = 3;
        d.layer.Symbol.BitmapPointID = c.cell;
        // Has to exist before Draw so that the boxes raised there are collected. Texts gives them
        // in the order shown, hence the order of the lists above.
        platform::testing::ScriptedMessageBoxes boxes;
        const QImage image = d.Draw();
        // Put back before the checks and before the temporary folder is deleted, so the next case
        // and later tests find the real program folder again. It is harmless for cases that
        // changed nothing.
        platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR));
        EXPECT_EQ(boxes.Texts(), c.messages) << c.name;
        for (const auto& call : boxes.Calls())
            EXPECT_EQ(call.caption, "エラーメセージ") << c.name;
        EXPECT_EQ(image.pixelColor(100, 100).rgb() & 0xFFFFFF, kWhite) << c.name;
    }
}

TEST(CShpPointDraw, OnlyPointFilesDrawMarkersCellsAndIconsButEveryFileDrawsGlyphs)
{
    InstallSymbolFont();
    // A PointM file and a multipoint record of two vertices.
    static const struct {
        const char* name;
        int shapeType;
        // Both files put vertices at the same two places, once as two records and once as two
        // vertices of one record, so the same two probes serve both.
        std::vector<std::vector<std::pair<double, double>>> records;
    } files[] = {
        {"point M", SHPT_POINTM, {{{60.0, 100.0}}, {{140.0, 100.0}}}},
        {"multipoint", SHPT_MULTIPOINT, {{{60.0, 100.0}, {140.0, 100.0}}}},
    };
    for (const auto& f : files) {
        for (int kind : {1, 2, 3, 4}) {
            const std::string row = std::string(f.name) + " kind " + std::to_string(kind);
            PointCanvas view;
            ShowWorld(view, true);
            QTemporaryDir dir;
            CShpPoint layer;
            ASSERT_EQ(layer.Open(MakeShape(dir.filePath("p"), f.shapeType, f.records)), TRUE) << row;
            layer.Symbol.PointType = kind;
            // Marker and glyph share one blue, so a marker drawn by mistake would show up at a
            // probe that expects white.
            layer.Style.PenColor = layer.Style.Brush.lbColor = layer.Style.TextColor = RGB(0, 0, 255);
            layer.Symbol.GlyphPointID = 64;
            // A real icon file is named so that a blank picture for kind 4 cannot be put down to a
            // file that was not found.
            layer.Symbol.IconFileName = kProgram + "icon16/002町村役場C.ico";
            layer.Draw(&view);
            view.GetBackBufferDC()->EndPainting();
            const QImage image = view.BackBuffer();
            const QRgb expected = kind == 2 ? 0x0000FF : kWhite;
            EXPECT_EQ(Hex(PixelAt(image, 60, 100)), Hex(expected)) << row << " first vertex";
            EXPECT_EQ(Hex(PixelAt(image, 140, 100)), Hex(expected)) << row << " second vertex";
        }
    }
}

TEST(CShpPointDraw, AViewThatMissesTheLayerDrawsNothing)
{
    Drawing d(false);
    // The window 500 to 700 does not contain the point at (100, 100).
    d.view.SetWorldRect(500, 500, 700, 700);
    d.layer.Style.Brush.lbColor = RGB(0, 0, 255);
    const QImage image = d.Draw();
    // Made in the size and format of the drawn image so that the two can be compared whole, which
    // also catches stray pixels away from the point.
    QImage white(image.size(), image.format());
    white.fill(Qt::white);
    EXPECT_EQ(image, white);
}

TEST(CShpPointDraw, MarkerShapesFollowTheirOutlines)
{
    // A vertex of each outline (x + f r cos a, y + f r sin a), y down, must be
    // drawn in the pen colour; the centre of the filled shapes in the fill.
    static const struct {
        const char* name;
        int shape;
        double angle;
        // Share of the radius at which the tested vertex lies. For the crosses it is an inner
        // corner between two arms: at 45 degrees and radius 30, 0.54 gives an offset of 11.46 on
        // each axis, so pixel (61, 61).
        double factor;
        bool centreFilled;
    } cases[] = {
        {"circle", 0, 180, 1, true},          {"triangle up", 1, 270, 1, true},
        {"square", 2, 225, 1, true},          {"star", 3, 270, 1, true},
        {"triangle down", 4, 90, 1, true},    {"diamond", 5, 0, 1, true},
        {"upright cross", 6, 45, 0.54, true}, {"diagonal cross", 7, 90, 0.54, true},
    };
    for (const auto& c : cases) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        DeviceContext dc(&image);
        QPainter* painter = dc.Painter();
        painter->setPen(QPen(Qt::red, 1));
        painter->setBrush(Qt::blue);
        ASSERT_EQ(CShpPoint::DrawMarker(&dc, c.shape, 50, 50, 30), TRUE) << c.name;
        dc.EndPainting();
        const double a = c.angle * 3.14159265358979 / 180;
        const int vx = static_cast<int>(50 + c.factor * 30 * std::cos(a));
        const int vy = static_cast<int>(50 + c.factor * 30 * std::sin(a));
        // The nine pixels around the vertex are searched because truncation can shift it by one:
        // at 270 degrees the cosine comes out slightly below zero, and x becomes 49 instead of 50.
        bool outlined = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                outlined |= (image.pixel(vx + dx, vy + dy) & 0xFFFFFF) == 0xFF0000;
        EXPECT_TRUE(outlined) << c.name << " vertex " << vx << "," << vy;
        EXPECT_EQ(Hex(image.pixel(50, 50)), Hex(0x0000FF)) << c.name;
        // A pixel near the corner, well beyond radius 30, must stay white, so a marker that floods
        // the image fails.
        EXPECT_EQ(Hex(image.pixel(2, 2)), Hex(kWhite)) << c.name;
    }
    QImage image(10, 10, QImage::Format_RGB32);
    DeviceContext dc(&image);
    // The shapes tested above are numbered 0 to 7, so 8 is the first unknown one and must be
    // refused.
    EXPECT_EQ(CShpPoint::DrawMarker(&dc, 8, 5, 5, 3), FALSE);
}

// The device points of a layer in the order it draws them.
class OrderedPoints : public CShpPoint {
public:
    using CShpPoint::DevicePointsInView;
};

// Many circles come from one drawn marker copied to each point: the same
// pixels as drawing each, for overlapping markers, markers cut by every
// edge of the device, wide and hollow outlines and hatched fills.
TEST(CShpPointDraw, CircleMarkersDrawTheSamePixelsAsDrawnOneByOne)
{
    static const struct {
        const char* name;
        int size;
        int penWidth;
        int penStyle;
        UINT brushStyle;
    } cases[] = {
        {"small", 2, 1, 0, BS_SOLID},  {"default", 5, 1, 0, BS_SOLID},   {"wide pen", 9, 4, 0, BS_SOLID},
        {"hollow", 7, 1, 0, BS_HOLLOW}, {"hatched", 8, 1, 0, BS_HATCHED}, {"dashed outline", 12, 1, 1, BS_SOLID},
        {"no outline", 6, 1, 5, BS_SOLID},
    };
    std::vector<std::vector<std::pair<double, double>>> records;
    // Spreads 400 points without randomness, so each run sees the same overlaps. The x values run
    // from -15 to 215 and the y values from -15 to 213, past all edges of the 200 pixel device.
    // For i = 7 the point is (13, 127).
    for (int i = 0; i < 400; ++i)
        records.push_back({{-15.0 + (i * 37) % 231, -15.0 + (i * 53) % 229}});
    for (const auto& c : cases) {
        QTemporaryDir dir;
        PointCanvas view;
        ShowWorld(view, false);
        OrderedPoints layer;
        ASSERT_EQ(layer.Open(MakeShape(dir.filePath("p"), SHPT_POINT, records)), TRUE);
        layer.Symbol.PointType = 1;
        layer.Symbol.MarkerPointID = 0;
        layer.Symbol.MarkerSize = c.size;
        layer.Style.PenWidth = c.penWidth;
        layer.Style.PenStyle = c.penStyle;
        layer.Style.PenColor = RGB(200, 0, 0);
        layer.Style.Brush.lbStyle = c.brushStyle;
        // The hatch matters only to the hatched case; solid and hollow brushes ignore it.
        layer.Style.Brush.lbHatch = 2;
        layer.Style.Brush.lbColor = RGB(0, 90, 200);
        ASSERT_EQ(layer.Draw(&view), 1) << c.name;
        view.GetBackBufferDC()->EndPainting();
        const QImage stamped = view.BackBuffer().convertToFormat(QImage::Format_RGB32);

        // Each marker drawn on its own, with the pen and brush of the layer.
        QImage single(200, 200, QImage::Format_RGB32);
        single.fill(Qt::white);
        DeviceContext dc(&single);
        // The order is as important as the positions: where markers overlap, the later one covers
        // the earlier, so another order would give other pixels.
        const std::vector<POINT> points = layer.DevicePointsInView(true);
        // Guards against a hollow success, since two nearly empty pictures would also agree.
        ASSERT_GT(points.size(), 300u) << c.name;
        // The output is switched to the second image before BeginPointDraw, so that the layer's
        // pen and brush are set up on the context that DrawMarker then uses. EndPointDraw closes
        // this before painting ends.
        layer.OutputDC = &dc;
        layer.BeginPointDraw();
        for (const POINT& point : points)
            CShpPoint::DrawMarker(&dc, 0, point.x, point.y, c.size);
        layer.EndPointDraw();
        dc.EndPainting();
        int differing = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                differing += stamped.pixel(x, y) != single.pixel(x, y);
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(CShpPointDraw, GlyphCellStaysCentredOnThePointAtAnyAngle)
{
    InstallSymbolFont();
    for (int angle : {0, 30, 90, 135, 180, 270}) {
        Drawing d(false);
        d.layer.Symbol.PointType = 2;
        d.layer.Symbol.GlyphPointID = 64; // a filled square of 0.7 em
        d.layer.Style.TextColor = RGB(0, 0, 255);
        d.layer.Style.Align = angle;
        // A negative height gives the em itself, here 40 pixels. The square is then 28 pixels
        // wide, reaching 14 from its centre to a side and about 20 to a corner.
        d.layer.Style.Font.lfHeight = -40;
        const QImage image = d.Draw();
        EXPECT_EQ(d.layer.Style.Font.lfHeight, -40) << "height restored";
        // The escapement counts tenths of a degree, so 30 degrees is 300. Unlike the height, it
        // keeps its value after drawing.
        EXPECT_EQ(d.layer.Style.Font.lfEscapement, angle * 10);
        int inside = 0;
        int outside = 0;
        for (int dy = -30; dy <= 30; ++dy) {
            for (int dx = -30; dx <= 30; ++dx) {
                const bool blue = PixelAt(image, 100 + dx, 100 + dy) == 0x0000FF;
                // A disc of radius 12 fits within the half side of 14 at any angle, so it must be
                // all blue. The ring between 12 and 23 depends on the angle and is not judged.
                if (std::hypot(dx, dy) <= 12)
                    inside += blue ? 0 : 1;
                else if (std::hypot(dx, dy) >= 23) // the half diagonal is 20, the placement rounds
                    outside += blue ? 1 : 0;
            }
        }
        EXPECT_EQ(inside, 0) << angle << " degrees: the middle of the glyph covers the point";
        EXPECT_EQ(outside, 0) << angle << " degrees: nothing beyond the turned square";
    }
}

TEST(CShpPointDraw, SymbolFontCharactersAndMissingIcons)
{
    InstallSymbolFont();
    // Offset 64 from base 33 is code 97: the symbol area for the symbol
    // font, the Latin letter for a text font.
    EXPECT_EQ(CShpPoint::SymbolCharacter(QFont("zqMapFont"), 33 + 64), QString(QChar(0xF061)));
    EXPECT_EQ(CShpPoint::SymbolCharacter(QFont("IPAGothic"), 33 + 64), QString("a"));

    static const struct {
        const char* name;
        std::string file;
        int image;
    } cases[] = {
        {"no such file", kProgram + "icon16/none.ico", 0},
        {"image past the file's", kProgram + "icon16/002町村役場C.ico", 2},
        {"negative image", kProgram + "icon16/002町村役場C.ico", -1},
    };
    for (const auto& c : cases) {
        Drawing d(false);
        d.layer.Symbol.PointType = 4;
        d.layer.Symbol.IconFileName = c.file;
        d.layer.Symbol.IconPointID = c.image;
        // Draw itself expects a return of 1, so an icon that cannot be loaded must leave the
        // picture white without making the call fail.
        const QImage image = d.Draw();
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        EXPECT_EQ(image, white) << c.name;
    }
}

TEST(CShpPointDraw, PicturePassStretchesThePictureAndLeavesItsKeyOut)
{
    Drawing d(false);
    // 8 x 8 red with its top two rows in the key colour 0x806040.
    const QString picture = d.dir.filePath("boat.png");
    // The key colour is a COLORREF with red in its low byte, so 0x806040 is #406080 here. The
    // rectangle includes both corners and so covers rows 0 and 1. PNG24 keeps the colours as plain
    // RGB.
    shapetest::ToolOutput("convert", {"-size", "8x8", "xc:red", "-fill", "#406080", "-draw", "rectangle 0,0 7,1",
                                   "PNG24:" + picture});
    d.layer.PictureFileName = picture.toStdString();
    d.layer.PictureWidth = 16;
    d.layer.PictureHeight = 16;
    // The pass is called directly and not through Draw, so the target view and the output are set
    // by hand first.
    d.layer.TargetView = &d.view;
    d.layer.SetOutputDC(d.view.GetBackBufferDC());
    EXPECT_EQ(d.layer.DrawPictureFiles(), TRUE);
    d.view.GetBackBufferDC()->EndPainting();
    const QImage image = d.view.BackBuffer();
    // Stretched to 16 x 16 the picture covers pixels 92 to 107 on both axes, and its two key rows
    // cover y 92 to 95. So y = 93 falls in the key, 106 in the last red row and 109 below the
    // picture.
    EXPECT_EQ(Hex(PixelAt(image, 100, 100)), Hex(0xFF0000));
    EXPECT_EQ(Hex(PixelAt(image, 93, 106)), Hex(0xFF0000)) << "stretched to 16 x 16 about the point";
    EXPECT_EQ(Hex(PixelAt(image, 100, 93)), Hex(kWhite)) << "key rows left out";
    EXPECT_EQ(Hex(PixelAt(image, 100, 109)), Hex(kWhite)) << "beyond the picture";

    d.layer.PictureFileName = d.dir.filePath("none.png").toStdString();
    EXPECT_EQ(d.layer.DrawPictureFiles(), FALSE);
}

namespace {

// The icon of a program file as wrestool extracts its image resource,
// wrapped into an icon file of that one image and decoded by icotool.
QImage ExtractedIcon(const QTemporaryDir& dir, const QString& module, int resource, int size)
{
    // Resource type 3 is a single icon image. It comes out raw, without the directory an .ico file
    // needs, so one is built below.
    const QByteArray dib = shapetest::ToolOutput(
        "wrestool", {"-x", "--raw", "--type=3", QString("--name=%1").arg(resource), module});
    QByteArray ico;
    // Icon files are little-endian: the low byte goes first, and put32 writes the low word first
    // for the same reason.
    const auto put16 = [&](int v) { ico.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto put32 = [&](int v) { put16(v & 0xFFFF), put16((v >> 16) & 0xFFFF); };
    // Six bytes of header (reserved, type 1 for icon, one image) and a directory entry of 16 bytes
    // follow. The image data therefore starts at offset 22, the last value written.
    put16(0), put16(1), put16(1);
    ico.append(char(size)).append(char(size)).append(char(0)).append(char(0));
    put16(1), put16(32), put32(static_cast<int>(dib.size())), put32(22);
    ico += dib;
    const QString icoPath = dir.filePath(QString("extracted%1.ico").arg(resource));
    shapetest::WriteFile(icoPath, ico);
    const QString out = dir.filePath(QString("extracted%1").arg(resource));
    // Each resource gets its own output folder, so the listing below finds only the PNG made from
    // it.
    QDir().mkpath(out);
    shapetest::ToolOutput("icotool", {"-x", "-o", out, icoPath});
    const QStringList pngs = QDir(out).entryList({"*.png"});
    EXPECT_EQ(pngs.size(), 1);
    // An empty list gives a null image, which the caller's size check reports, instead of an index
    // past the end.
    return pngs.isEmpty() ? QImage() : QImage(QDir(out).filePath(pngs[0])).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(CShpPointDraw, IconsOfAProgramFileDrawTheChosenGroupsImageAndSurviveTheWorkFile)
{
    Drawing d(false);
    const QString dll = d.dir.filePath("icons.dll");
    shapetest::ToolOutput("python3", {QStringLiteral(ICON_MODULE_SCRIPT), dll});
    // Group 101 comes second (named groups first); its second image is the
    // 32 x 32 image of resource 2.
    d.layer.Symbol.PointType = 4;
    d.layer.Symbol.IconPath.clear();
    d.layer.Symbol.IconFileName = dll.toStdString();
    d.layer.Symbol.IconGroupIndex = 1;
    d.layer.Symbol.IconPointID = 1;

    CXml doc;
    CXmlNode root = doc.CreateRoot("Layers");
    d.layer.WriteXml(&doc, root);
    // The drawing is made by a second layer that knows the icon only from the XML, so it proves
    // that the saved settings are enough. The DLL lies in the folder of d, which must stay alive
    // until then.
    Drawing reread(false);
    reread.layer.ReadXml(root.Child("Layer"));
    EXPECT_EQ(reread.layer.Symbol.IconGroupIndex, 1);
    EXPECT_EQ(reread.layer.Symbol.IconPointID, 1);
    EXPECT_EQ(reread.layer.Symbol.IconFileName, dll.toStdString());
    EXPECT_TRUE(reread.layer.Open(reread.path));

    const QImage expected = ExtractedIcon(d.dir, dll, 2, 32);
    ASSERT_EQ(expected.size(), QSize(32, 32));
    const QImage drawn = reread.Draw();
    int differences = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QImage over(1, 1, QImage::Format_ARGB32);
            over.fill(Qt::white);
            // Blends one icon pixel over white, as the layer does on its white back buffer. The
            // temporary painter ends with this statement, so the pixel can be read on the next
            // line.
            QPainter(&over).drawImage(0, 0, expected, x, y, 1, 1);
            const QRgb want = over.pixel(0, 0) & 0xFFFFFF;
            // The 32 x 32 image is centred on the point, so it starts at 84.
            const QRgb got = PixelAt(drawn, 100 - 16 + x, 100 - 16 + y);
            // Blending of half-transparent pixels may round differently on the two paths, so up to
            // 2 steps per channel are allowed.
            differences += std::abs(qRed(want) - qRed(got)) > 2 || std::abs(qGreen(want) - qGreen(got)) > 2
                           || std::abs(qBlue(want) - qBlue(got)) > 2;
        }
    EXPECT_EQ(differences, 0) << "the picture icotool decodes from what wrestool extracts";

    // An .ico file writes the element it always had.
    Drawing ico(false);
    ico.layer.Symbol.PointType = 4;
    ico.layer.Symbol.IconFileName = kProgram + "icon16/002町村役場C.ico";
    CXml icoDoc;
    CXmlNode icoRoot = icoDoc.CreateRoot("Layers");
    ico.layer.WriteXml(&icoDoc, icoRoot);
    // The group element belongs to program files only; writing it for an .ico file would change
    // the work files of such layers.
    EXPECT_TRUE(icoRoot.Child("Layer").Child("IconGroup").IsNull());
}
