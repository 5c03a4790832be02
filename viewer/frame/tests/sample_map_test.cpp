// The bundled sample map opens with the layer classes the program is built
// with and draws its offices where the canvas transform puts them.
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"

#include "platform/testing/test_hooks.h"
#include "viewer/crs/new_map_detection.h"
#include "viewer/shape/registry/shape_layers.h"

#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <pugixml.hpp>

namespace workfiletest {
namespace {

const QString kSampleMap = QStringLiteral(CHARTWISE_PROGRAM_DIR "/sample/sample_map.xml");

class SampleMapTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterShapeLayers(m_factory);
    }
    // A value of the built work file's Map element.
    static double MapValue(const char* name)
    {
        pugi::xml_document document;
        document.load_file(kSampleMap.toStdString().c_str());
        return document.document_element().child("Map").child(name).text().as_double();
    }
    // A frame laid out as on a first start on a screen of that size.
    void StartFrameOn(QSize screen)
    {
        m_frame = std::make_unique<CMainFrame>(nullptr, screen);
        m_frame->Legend()->SetLayerFactory(&m_factory);
        m_frame->show();
        QApplication::processEvents();
    }
};

TEST_F(SampleMapTest, IsShapedAsTheNewMapCommandShapesAMapAtItsCentre)
{
    ASSERT_TRUE(QFile::exists(kSampleMap)) << "the sample map is built with the program";
    const double fileRatio = MapValue("PixesPerUnitY") / MapValue("PixesPerUnitX");

    NewMapFileFacts facts;
    facts.BaseFileType = kBaseFileShape;
    facts.BaseFilePath = CHARTWISE_PROGRAM_DIR "/sample/prefectural_offices.shp";
    facts.ProjModel = 2;
    facts.EPSG = 6668;
    facts.Radius = MapValue("Radius");
    facts.Factor = MapValue("Factor");
    facts.UpPlus = 1;
    facts.WorldLeft = MapValue("WorldLeft");
    facts.WorldRight = MapValue("WorldRight");
    facts.WorldTop = MapValue("WorldTop");
    facts.WorldBottom = MapValue("WorldBottom");
    ASSERT_NEAR((facts.WorldTop + facts.WorldBottom) / 2, MapValue("WorldCenterY"), 1e-5);
    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->ApplyNewMap(facts);
    const double commandRatio = View().PixelsPerUnitY / View().PixelsPerUnitX;
    EXPECT_NEAR(fileRatio, commandRatio, 0.002);
    EXPECT_GT(commandRatio, 1.2) << "a degree of latitude is longer than one of longitude in Japan";

    // Read back, the view keeps that shape (it recomputes the pixels per
    // unit from the stored rectangles).
    ASSERT_TRUE(m_frame->ReadWorkFile(kSampleMap));
    EXPECT_NEAR(View().PixelsPerUnitY / View().PixelsPerUnitX, commandRatio, 0.002);
}

TEST_F(SampleMapTest, FirstStartShowsTheFourMainIslandsInTheMapPane)
{
    static const struct {
        const char* name;
        double lon;
        double lat;
    } places[] = {
        {"tokyo_office", 139.6917, 35.6895},
        {"kagoshima_office", 130.5581, 31.5602},
        {"sapporo_office", 141.3469, 43.0642},
        {"cape_sata_kyushu_south", 130.66, 31.0},
        {"nagasaki_west_coast", 129.6, 32.9},
        {"cape_soya_hokkaido_north", 141.94, 45.52},
        {"nosappu_hokkaido_east", 145.82, 43.38},
    };
    for (const QSize screen : {QSize(1280, 1024), QSize(1920, 1080)}) {
        StartFrameOn(screen);
        platform::testing::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(m_frame->ReadWorkFile(kSampleMap));
        const QRect pane = View().rect();
        for (const auto& place : places) {
            int x = 0, y = 0;
            View().WorldToDevice(place.lon, place.lat, &x, &y);
            EXPECT_TRUE(pane.adjusted(2, 2, -2, -2).contains(x, y))
                << place.name << " at " << x << "," << y << " outside the " << pane.width() << "x" << pane.height()
                << " pane on a " << screen.width() << "x" << screen.height() << " screen";
        }
    }
}

TEST_F(SampleMapTest, TokyoOfficeIsDrawnWhereTheTransformPutsIt)
{
    const QString map = kSampleMap;
    ASSERT_TRUE(QFile::exists(map)) << "the sample map is built with the program";
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    EXPECT_EQ(Aliases(), (std::vector<std::string> {"都道府県名", "都道府県庁", "1次メッシュ番号", "1次メッシュ"}));

    // The test frame's view is smaller than the map was saved for; the
    // Kanto plain, where the labels of the neighbours leave Tokyo's marker free.
    View().SetWorldRect(138.5, 36.5, 142, 34.8);
    View().RedrawAll = 1;
    View().Invalidate();
    View().repaint();
    const QImage buffer = View().BackBuffer();
    int x = 0, y = 0;
    View().WorldToDevice(139.6917, 35.6895, &x, &y);
    ASSERT_TRUE(buffer.rect().contains(x, y)) << x << "," << y;
    EXPECT_EQ(buffer.pixel(x, y) & 0xFFFFFF, 0xFF0000u) << "the office's red marker at " << x << ", " << y;
    // Mesh cell 5340 is filled; 5241, far from any place, is not a cell.
    int cx = 0, cy = 0;
    View().WorldToDevice(140.8, 35.4, &cx, &cy);
    EXPECT_EQ(buffer.pixel(cx, cy) & 0xFFFFFF, qRgb(0xdc, 0xf0, 0xd8) & 0xFFFFFF);
    int sx = 0, sy = 0;
    View().WorldToDevice(141.5, 35.1, &sx, &sy);
    EXPECT_EQ(buffer.pixel(sx, sy) & 0xFFFFFF, qRgb(0xe6, 0xef, 0xf7) & 0xFFFFFF);
}

// A machine without any printer.
class NoPrinters : public PrinterSource {
public:
    NoPrinters() { previous_ = SetPrinterSource(this); }
    ~NoPrinters() override { SetPrinterSource(previous_); }
    std::optional<PrinterBlocks> DefaultPrinter() override { return std::nullopt; }
    std::optional<PrinterBlocks> FindPrinter(const std::string&) override { return std::nullopt; }

private:
    PrinterSource* previous_ = nullptr;
};

// Ctrl+P on the sample map without a printer: the PDF named in the dialog,
// one A4 landscape page with the frame on all four sides.
TEST_F(SampleMapTest, PrintWithoutPrinterWritesTheChosenPdf)
{
    // The user's folders of this test only.
    struct HomeScope {
        QTemporaryDir folder;
        QByteArray previous = qgetenv("HOME");
        HomeScope() { qputenv("HOME", folder.path().toUtf8()); }
        ~HomeScope() { qputenv("HOME", previous); }
    } home;
    ASSERT_TRUE(home.folder.isValid());
    const NoPrinters none;
    const QString map = kSampleMap;
    ASSERT_TRUE(m_frame->ReadWorkFile(map));

    const QString pdf = Path("sample.pdf");
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(pdf);
        static_cast<QDialog*>(dialog)->accept();
    });
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_frame->Commands().Execute(57607));
    EXPECT_EQ(offered, home.folder.filePath("Documents/Chartwise/sample_map.pdf")) << "the map's name in the user's folder";
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains("sample.pdf")) << boxes.Texts().front().toStdString();

    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(20000) && info.exitCode() == 0) << "pdfinfo (poppler-utils) is needed";
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(facts.contains(QRegularExpression("Pages:\\s+1\\n"))) << facts.toStdString();
    EXPECT_TRUE(facts.contains(QRegularExpression("Page size:\\s+841\\.89 x 595\\.28 pts|Page size:\\s+842 x 595 pts")))
        << facts.toStdString();

    QProcess render;
    render.start("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, Path("page")});
    ASSERT_TRUE(render.waitForFinished(20000) && render.exitCode() == 0);
    const QImage page(Path("page.png"));
    ASSERT_FALSE(page.isNull());
    // 10 mm margins; the frame's line just inside them. Sampled away from
    // the decorations in the corners.
    const int margin = qRound(10 / 25.4 * 100);
    auto darkAcross = [&](int x, int y, bool vertical) {
        for (int d = -2; d <= 2; ++d) {
            if (qGray(page.pixel(vertical ? x + d : x, vertical ? y : y + d)) < 100)
                return true;
        }
        return false;
    };
    const int w = page.width();
    const int h = page.height();
    EXPECT_TRUE(darkAcross(margin, h / 2, true)) << "left";
    EXPECT_TRUE(darkAcross(w - 1 - margin, h / 2, true)) << "right";
    EXPECT_TRUE(darkAcross(w / 2, margin, false)) << "top";
    EXPECT_TRUE(darkAcross(w / 2, h - 1 - margin, false)) << "bottom";
}

} // namespace
} // namespace workfiletest
