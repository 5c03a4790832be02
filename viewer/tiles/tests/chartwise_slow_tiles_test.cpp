// Chartwise with a web tile background whose server is slow: the window
// keeps answering while tiles download, and prints and image exports still
// wait for every tile of their page.
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/services/tile_layers.h"
#include "viewer/tiles/services/yahoo_japan.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"
#include "viewer/frame/main_frame.h"
#include "viewer/layer/tile_download.h"
#include "viewer/layer/tile_fetcher.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using platform::testing::HttpTestServer;
using Clock = std::chrono::steady_clock;

constexpr QRgb kTileColour = qRgb(70, 150, 210);

using platform::testing::ToolText;

int Busy()
{
    const TileFetcher* fetcher = TileFetcher::Existing();
    return fetcher ? fetcher->Busy() : 0;
}

bool NearColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 10 && std::abs(qGreen(a) - qGreen(b)) < 10
        && std::abs(qBlue(a) - qBlue(b)) < 10;
}

struct Background {
    const char* name;
    int index;
    const char* layerName;
    std::chrono::milliseconds limit; // the whole-time limit of its download route
};

const Background kYahoo {"yahoo_curl_route", CYahooVector::MemberTraits().index, CYahooVector::MemberTraits().name,
                         kTileTimeout};
const Background kOsm {"osm_url_route", COSMVector::MemberTraits().index, COSMVector::MemberTraits().name,
                       kUrlDownloadTimeout};

// A grey PNG of side × side zero pixels, deflated as tightly as zlib goes
// (about 1000 to 1) without ever holding the picture whole.
bool WriteFlatPng(const QString& path, int side)
{
    const auto be32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(v >> (24 - 8 * i));
        return bytes;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        return be32(static_cast<quint32>(data.size())) + body
            + be32(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size())));
    };
    z_stream z {};
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    QByteArray row(side + 1, '\0');
    QByteArray packed;
    std::vector<Bytef> out(1 << 16);
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("\x89PNG\r\n\x1A\n", 8);
    file.write(chunk("IHDR", be32(side) + be32(side) + QByteArray("\x08\x00\x00\x00\x00", 5)));
    file.write(chunk("IDAT", packed));
    file.write(chunk("IEND", {}));
    return file.error() == QFile::NoError;
}

class SlowTilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile_.isValid() && dir_.isValid() && home_.isValid());
        // Exports work below the Documents folder: this test's own.
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        platform::SetProfileFolder(profile_.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        served_ = dir_.filePath("served");
        QDir().mkpath(served_);
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(kTileColour);
        ASSERT_TRUE(tile.save(served_ + "/tile.png", "PNG"));
        server_ = std::make_unique<HttpTestServer>(served_);
        ASSERT_EQ(server_->Error(), "");
        ASSERT_TRUE(platform::WriteProfileString("Settings", "YahooMapServer",
                                                 QString::fromStdString(server_->BaseUrl() + "/")));
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Open Street Map]\r\nURL=") + server_->BaseUrl().c_str() + "/osm/\r\n");
        ini.close();
        RegisterTileLayers(factory_);
    }
    void TearDown() override
    {
        frame_.reset();
        TileFetcher::ShutDown();
        platform::DeleteProfileEntry("Settings", "YahooMapServer");
        qputenv("HOME", previousHome_);
    }

    void OpenFrameWith(const Background& background)
    {
        frame_ = std::make_unique<CMainFrame>(nullptr, QSize(1200, 900));
        frame_->Legend()->SetLayerFactory(&factory_);
        frame_->resize(1000, 700);
        frame_->show();
        frame_->View()->RebuildViewBuffer();
        DefinedLayerChoice choice;
        choice.index = background.index;
        choice.name = background.layerName;
        frame_->ApplyDefinedLayerChoice(choice, true);
        // Until the frame's size has settled the view only copies its buffer.
        ASSERT_TRUE(QTest::qWaitFor([this] { return View()->Scale > 0; }, 5000));
    }
    CMapView* View() { return frame_->View(); }
    // The time a full redraw of the window takes.
    std::chrono::milliseconds TimedRedraw()
    {
        View()->RequestFullRedraw();
        const auto start = Clock::now();
        View()->repaint();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    // Off the middle, where no mark of the view stands.
    QRgb ShownCentre()
    {
        const QImage shown = View()->grab().toImage();
        return shown.pixel(shown.width() / 2 + 37, shown.height() / 2 + 41);
    }

    QTemporaryDir profile_;
    QTemporaryDir dir_;
    QTemporaryDir home_;
    QByteArray previousHome_;
    QString served_;
    std::unique_ptr<HttpTestServer> server_;
    LayerFactory factory_;
    platform::testing::ScriptedMessageBoxes boxes_;
    std::unique_ptr<CMainFrame> frame_;
};

// A server that sends a byte a second: the redraw ends well within the
// route's limit, a click on the menu bar and a timer queued after it are
// answered while the tiles still download, and the failed tiles are named
// in the status bar once they give up.
TEST_F(SlowTilesTest, TheWindowAnswersWhileTilesTrickleIn)
{
    server_->SetRoute("/*", QJsonObject {{"trickle", 759}});
    for (const Background& background : {kYahoo, kOsm}) {
        SCOPED_TRACE(background.name);
        OpenFrameWith(background);
        const std::chrono::milliseconds redraw = TimedRedraw();
        EXPECT_LT(redraw, background.limit / 2) << redraw.count() << " ms";
        ASSERT_GT(Busy(), 0) << "the redraw started the downloads";

        QMenuBar* bar = frame_->menuBar();
        ASSERT_FALSE(bar->actions().isEmpty());
        const QPoint at = bar->actionGeometry(bar->actions().front()).center();
        QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonPress, at, bar->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        const auto posted = Clock::now();
        bool answered = false;
        int busyWhenAnswered = 0;
        QWidget* popup = nullptr;
        QTimer::singleShot(0, [&] {
            answered = true;
            busyWhenAnswered = Busy();
            popup = QApplication::activePopupWidget();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        EXPECT_LT(Clock::now() - posted, std::chrono::milliseconds(300));
        EXPECT_GT(busyWhenAnswered, 0) << "answered while the downloads ran";
        EXPECT_NE(qobject_cast<QMenu*>(popup), nullptr) << "the menu opened";
        if (popup)
            popup->close();

        EXPECT_TRUE(QTest::qWaitFor([] { return Busy() == 0; }, static_cast<int>(background.limit.count()) + 4000));
        EXPECT_TRUE(View()->ProgStatusBar->currentMessage().contains("タイルの取得に失敗。"))
            << View()->ProgStatusBar->currentMessage().toStdString();
        frame_.reset();
    }
}

// Tiles from a slow server appear on the screen once they arrive; an image
// export and a print of a map whose tiles are not cached yet wait for them.
TEST_F(SlowTilesTest, TilesAppearAfterTheirDownloadAndPrintsAndExportsWaitForThem)
{
    server_->SetRoute("/*", QJsonObject {{"delay", 0.5}, {"file", "tile.png"}});
    OpenFrameWith(kYahoo);
    EXPECT_LT(TimedRedraw(), std::chrono::milliseconds(400));
    EXPECT_FALSE(NearColour(ShownCentre(), kTileColour)) << "not there yet";
    EXPECT_TRUE(QTest::qWaitFor([&] { return NearColour(ShownCentre(), kTileColour); }, 5000));

    // A print or an export keeps the whole-time limit of a redraw: the
    // server answers soon enough for every wave of downloads to fit in it.
    server_->SetRoute("/*", QJsonObject {{"delay", 0.1}, {"file", "tile.png"}});
    const QString cache = dir_.filePath("YahooJapanV");
    ASSERT_TRUE(QDir(cache).exists());
    ASSERT_TRUE(QDir(cache).removeRecursively());
    const QString image = dir_.filePath("view.tif");
    ASSERT_TRUE(View()->ExportViewImage(image));
    const QStringList centre = ToolText("gdallocationinfo", {"-valonly", image, QString::number(View()->ViewWidth / 2 + 37),
                                                            QString::number(View()->ViewHeight / 2 + 41)})
                                   .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(centre.size(), 3);
    EXPECT_TRUE(NearColour(qRgb(centre[0].toInt(), centre[1].toInt(), centre[2].toInt()), kTileColour))
        << centre.join(' ').toStdString();

    ASSERT_TRUE(QDir(cache).removeRecursively());
    const QString pdf = dir_.filePath("map.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setFullPage(true);
        printer.setResolution(150);
        ASSERT_TRUE(View()->PrintMap(&printer));
    }
    ToolText("pdftoppm", {"-r", "30", "-png", "-singlefile", pdf, dir_.filePath("page")});
    const QImage page(dir_.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(NearColour(page.pixel(page.width() / 2, page.height() / 2), kTileColour));
}

// A work file whose background is not cached yet: its tiles are asked for
// and appear once they arrive, whether the file is opened as the window
// comes up (a file named on the command line) or later into a settled
// window.
TEST_F(SlowTilesTest, AWorkFileOpenedWithAnEmptyCacheShowsItsTilesWhenTheyArrive)
{
    server_->SetRoute("/*", QJsonObject {{"delay", 0.3}, {"file", "tile.png"}});
    const QString work = dir_.filePath("map.xml");
    for (const Background& background : {kOsm, kYahoo}) {
        SCOPED_TRACE(background.name);
        OpenFrameWith(background);
        ASSERT_TRUE(QTest::qWaitFor([&] { return NearColour(ShownCentre(), kTileColour); }, 5000));
        ASSERT_TRUE(frame_->WriteWorkFile(work));
        frame_.reset();
        TileFetcher::ShutDown();
        static const struct {
            const char* name;
            bool settled; // the window had drawn itself before the file came
        } cases[] = {{"opened_as_the_window_comes_up", false}, {"opened_into_a_settled_window", true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            for (const char* cache : {"OSMV", "YahooJapanV"})
                QDir(dir_.filePath(cache)).removeRecursively();
            const qsizetype before = server_->Requests().size();
            frame_ = std::make_unique<CMainFrame>(nullptr, QSize(1200, 900));
            frame_->Legend()->SetLayerFactory(&factory_);
            frame_->resize(1000, 700);
            frame_->show();
            if (c.settled)
                QTest::qWait(600);
            ASSERT_TRUE(frame_->ReadWorkFile(work));
            const auto start = Clock::now();
            EXPECT_TRUE(QTest::qWaitFor([&] { return server_->Requests().size() > before; }, 3000))
                << "no tile asked for";
            EXPECT_TRUE(QTest::qWaitFor([&] { return NearColour(ShownCentre(), kTileColour); }, 5000))
                << "the tiles arrived but are not shown";
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
            frame_.reset();
            TileFetcher::ShutDown();
        }
    }
}

// Tiles that arrive but cannot be drawn: one of 16000 x 16000 pixels in a
// quarter megabyte, and one cut short. Each is refused on the fetcher's
// thread while the window keeps answering, named in the status bar, and not
// asked for again by the redraws that follow.
TEST_F(SlowTilesTest, TilesThatCannotBeDrawnAreRefusedOnceWithoutHoldingTheWindow)
{
    ASSERT_TRUE(WriteFlatPng(served_ + "/huge.png", 16000));
    ASSERT_LT(QFileInfo(served_ + "/huge.png").size(), 400 * 1024);
    QFile whole(served_ + "/tile.png");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(served_ + "/cut.png");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().left(90));
    cut.close();
    static const struct {
        const char* name;
        const char* file;
        const char* told;
        const Background& background; // failures are told once per address
    } cases[] = {
        {"tile_of_16000_square", "huge.png", "タイル画像が大きすぎます", kYahoo},
        {"tile_cut_short", "cut.png", "画像として読めない応答です", kOsm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRoute("/*", QJsonObject {{"file", c.file}});
        OpenFrameWith(c.background);
        QStringList told;
        QObject::connect(View()->ProgStatusBar, &QStatusBar::messageChanged,
                         [&](const QString& text) { told << text; });
        const qsizetype before = server_->Targets().size();
        View()->RequestFullRedraw();
        // A timer every 50 ms for three seconds of arriving tiles and redraws.
        std::chrono::milliseconds slowest {0};
        auto due = Clock::now();
        for (int i = 0; i < 60; ++i) {
            bool fired = false;
            due = Clock::now();
            QTimer::singleShot(0, [&] { fired = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 10000));
            slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - due));
            if (i % 4 == 0)
                View()->RequestFullRedraw();
            QTest::qWait(50);
        }
        EXPECT_LT(slowest, std::chrono::milliseconds(300)) << slowest.count() << " ms";
        EXPECT_TRUE(QTest::qWaitFor([] { return Busy() == 0; }, 5000));
        const QStringList asked = server_->Targets().mid(before);
        ASSERT_FALSE(asked.isEmpty());
        std::map<QString, int> times;
        for (const QString& path : asked)
            ++times[path];
        for (const auto& [path, count] : times)
            EXPECT_EQ(count, 1) << path.toStdString();
        EXPECT_FALSE(told.filter(c.told).isEmpty()) << told.join("\n").toStdString();
        frame_.reset();
        TileFetcher::ShutDown();
    }
}

} // namespace
