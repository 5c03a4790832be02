#include "viewer/layer/image_obj.h"

#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/layer/tile_download.h"
#include "viewer/layer/tile_fetcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStatusBar>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using platform::testing::HttpTestServer;

class TestCanvas : public CImageCtrl {
public:
    int redraws = 0; // full redraws asked for
    void RequestFullRedraw() override
    {
        ++redraws;
        CImageCtrl::RequestFullRedraw();
    }

protected:
    void OnDraw(DeviceContext*) override {}
};

// A web-tile layer over a grid of 10 x 10 world units, columns eastwards
// from x 0, rows southwards from y 30; it walks the tiles of its grid (from
// column `firstColumn`) as the tile layers do and fetches the missing ones
// from `base` through `worker`.
class GridTileLayer : public CImageObj {
public:
    GridTileLayer(std::string cache, std::string base, int columns, int rows)
        : columns(columns)
        , rows(rows)
        , m_base(std::move(base))
    {
        Name = "grid";
        SavePath = std::move(cache);
        FileType = "png";
    }

    BOOL SelectMesh(const std::string& key) override
    {
        int column = 0, row = 0;
        if (std::sscanf(key.c_str(), "%d_%d", &column, &row) != 2)
            return FALSE;
        MeshLeft = column * 10.0;
        MeshRight = MeshLeft + 10.0;
        MeshTop = 30.0 - row * 10.0;
        MeshBottom = MeshTop - 10.0;
        return TRUE;
    }

    int Draw(CDrawCtrl* view) override
    {
        AttachedView = view;
        DrawnCount = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = firstColumn; column < firstColumn + columns; ++column) {
                const std::string key = std::to_string(column) + "_" + std::to_string(row);
                SelectMesh(key);
                CurrentFile = SavePath + "V1/0_0/" + key + "." + FileType;
                TileUrl = m_base + "/" + std::to_string(column) + "/" + std::to_string(row) + "." + FileType;
                if (!DrawCachedTile(100))
                    QueueTileDownload();
            }
        }
        FinishTileDownloads(worker);
        return DrawnCount;
    }

    int columns;
    int rows;
    TileWorker worker = TileWorker::Curl;
    int firstColumn = 0;

private:
    std::string m_base;
};

QRgb TileColour(int column, int row)
{
    return qRgb(40 + column * 80, 40 + row * 80, 200);
}

// An uncompressed PNG (Qt's writer) of one colour, well above the layers'
// minimum size.
void WriteTile(const QString& path, QRgb colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(colour);
    ASSERT_TRUE(tile.save(path, "PNG", 100));
}

class TileJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const QString mapData = dir_.filePath("mapdata");
        QDir().mkpath(mapData);
        QFile ini(mapData + "/Chartwise.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", mapData + "/"));
        served_ = dir_.filePath("served");
        cache_ = dir_.filePath("cache").toStdString() + "/";
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                WriteTile(QString("%1/%2/%3.png").arg(served_).arg(column).arg(row), TileColour(column, row));
        // 90 x 90 pixels over the world square 0..30: 30 pixels a tile.
        canvas_.resize(90, 90);
        ASSERT_TRUE(canvas_.CreateBackBuffer(canvas_.GetWindowDC(), RECT {0, 0, 90, 90}));
        canvas_.SetWorldRect(0, 30, 30, 0);
    }
    void TearDown() override { platform::DeleteProfileEntry("Settings", "MapIniFile"); }

    QRgb TilePixel(int column, int row) const
    {
        return canvas_.BackBuffer().pixel(column * 30 + 15, row * 30 + 15) & 0xFFFFFF;
    }
    QStringList CachedFiles() const
    {
        QStringList names;
        QDir folder(QString::fromStdString(cache_ + "V1/0_0"));
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            names << name;
        return names;
    }

    QTemporaryDir dir_;
    QString served_;
    std::string cache_;
    TestCanvas canvas_;
};

TEST_F(TileJobTest, MissingTilesAreFetchedOnceAndThenDrawnFromTheCache)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    GridTileLayer layer(cache_, server.BaseUrl(), 3, 3);

    layer.Draw(&canvas_);
    QStringList requests = server.Requests();
    requests.sort();
    EXPECT_EQ(requests, (QStringList {"/0/0.png", "/0/1.png", "/0/2.png", "/1/0.png", "/1/1.png", "/1/2.png",
                                      "/2/0.png", "/2/1.png", "/2/2.png"}));
    EXPECT_EQ(CachedFiles(), (QStringList {"0_0.png", "0_1.png", "0_2.png", "1_0.png", "1_1.png", "1_2.png",
                                           "2_0.png", "2_1.png", "2_2.png"}));
    EXPECT_TRUE(layer.TileJobs.empty());
    EXPECT_EQ(layer.FileName, cache_ + "V1/0_0/2_2.png");
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(TilePixel(column, row), TileColour(column, row) & 0xFFFFFF) << column << "_" << row;

    canvas_.ClearBackBuffer();
    EXPECT_EQ(layer.Draw(&canvas_), 9);
    EXPECT_EQ(server.Requests().size(), 9);
    EXPECT_EQ(TilePixel(1, 1), TileColour(1, 1) & 0xFFFFFF);
}

// What the server answers decides what the cache keeps and what is drawn.
TEST_F(TileJobTest, RepliesThatAreNoTilesAreNotKept)
{
    QImage photo(16, 16, QImage::Format_RGB32);
    photo.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(photo.save(served_ + "/photo.jpg", "JPG", 95));
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/1/0.png", QJsonObject {{"status", 404}, {"type", "text/html"},
                                             {"body", "<html><body>" + QString(300, 'x') + "</body></html>"}});
    server.SetRoute("/2/0.png", QJsonObject {{"type", "image/jpeg"}, {"file", "photo.jpg"}});
    GridTileLayer layer(cache_, server.BaseUrl(), 3, 1);
    layer.Draw(&canvas_);
    // The HTML page was stored, found undecodable and deleted; the JPEG
    // asked for as a PNG is kept and drawn under its own type.
    EXPECT_EQ(CachedFiles(), (QStringList {"0_0.png", "2_0.jpg"}));
    EXPECT_EQ(TilePixel(0, 0), TileColour(0, 0) & 0xFFFFFF);
    EXPECT_EQ(TilePixel(1, 0), 0xFFFFFFu);
    EXPECT_GT(qRed(TilePixel(2, 0)), 240);
    EXPECT_LT(qGreen(TilePixel(2, 0)), 16);
    EXPECT_EQ(layer.FileName, cache_ + "V1/0_0/2_0.jpg");
}

TEST_F(TileJobTest, TilesOfASelfSignedServerAreNotFetched)
{
    HttpTestServer server(served_, HttpTestServer::Scheme::Https);
    ASSERT_EQ(server.Error(), "");
    GridTileLayer layer(cache_, server.BaseUrl(), 1, 1);
    canvas_.ClearBackBuffer();
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    EXPECT_TRUE(CachedFiles().isEmpty());
    EXPECT_EQ(TilePixel(0, 0), 0xFFFFFFu);
    EXPECT_TRUE(layer.TileJobs.empty());
}

// The worker alone: where the file ends up for each reply.
TEST_F(TileJobTest, TheWorkerStoresTheTileUnderItsContentType)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/as-png.jpg", QJsonObject {{"type", "image/png"}, {"file", "0/0.png"}});
    server.SetRoute("/slow.png", QJsonObject {{"silent", true}, {"seconds", 4}});
    static const struct {
        const char* name;
        const char* url;
        const char* cache;         // file name asked for
        const char* alreadyCached; // a file there before the download
        const char* stored;        // file name the job ends with
        BYTE done;
        int seconds; // at most
    } cases[] = {
        {"png_served_for_a_jpg", "/as-png.jpg", "a.jpg", nullptr, "a.png", 1, 2},
        {"png_already_cached_under_that_name", "/as-png.jpg", "b.jpg", "b.png", "b.png", 1, 2},
        {"type_matches_the_extension", "/0/1.png", "c.png", nullptr, "c.png", 1, 2},
        {"error_page_is_stored_for_the_drawing_to_judge", "/none.png", "d.png", nullptr, "d.png", 1, 2},
        {"no_reply_twice", "/slow.png", "e.png", nullptr, "e.png", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir_.filePath(QString("worker/%1").arg(c.name));
        QDir().mkpath(folder);
        if (c.alreadyCached) {
            QFile old(folder + "/" + c.alreadyCached);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old tile");
        }
        TileJob job;
        job.Url = server.Url(c.url);
        job.CachePath = (folder + "/" + c.cache).toStdString();
        job.Timeout = std::chrono::seconds(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(TileDownloadThread(&job), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.seconds));
        EXPECT_EQ(job.Done, c.done);
        EXPECT_EQ(job.CachePath, (folder + "/" + c.stored).toStdString());
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, c.done || c.alreadyCached ? QStringList {c.stored} : QStringList {});
        if (c.alreadyCached) {
            QFile kept(folder + "/" + c.stored);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "old tile");
        }
    }
}

// Tile services move: the worker follows redirects to another port or to
// https, and up to a bound, but never to another scheme. A tile sent
// gzip-coded is stored decoded. One that measures far more than a tile is
// no tile. Refusals carry a reason in Japanese and keep no file.
TEST_F(TileJobTest, TheWorkerFollowsRedirectsAndRefusesPicturesFarLargerThanATile)
{
    HttpTestServer server(served_);
    HttpTestServer elsewhere(served_);
    HttpTestServer secure(served_, HttpTestServer::Scheme::Https);
    ASSERT_EQ(server.Error(), "");
    ASSERT_EQ(elsewhere.Error(), "");
    ASSERT_EQ(secure.Error(), "");
    for (const int side : {1024, 1025}) {
        QImage big(side, 16, QImage::Format_Grayscale8);
        big.fill(0);
        ASSERT_TRUE(big.save(served_ + QString("/wide%1.png").arg(side), "PNG"));
    }
    server.SetRoute("/moved.png", QJsonObject {{"location", QString::fromStdString(elsewhere.Url("/0/1.png"))}});
    server.SetRoute("/permanent.png", QJsonObject {{"status", 301}, {"location", "/1/1.png"}});
    server.SetRoute("/secure.png", QJsonObject {{"location", QString::fromStdString(secure.Url("/0/1.png"))}});
    server.SetRoute("/loop.png", QJsonObject {{"location", "/loop.png"}});
    server.SetRoute("/file.png", QJsonObject {{"location", "file:///etc/hostname"}});
    server.SetRoute("/coded.png", QJsonObject {{"file", "2/2.png"}, {"type", "image/png"}, {"gzip", true}});
    static const struct {
        const char* name;
        const char* url;
        BYTE done;
        const char* reason;
        QRgb colour; // of a stored tile
    } cases[] = {
        {"redirect_to_another_port", "/moved.png", 1, "", TileColour(0, 1)},
        {"moved_permanently_on_the_host", "/permanent.png", 1, "", TileColour(1, 1)},
        // The test certificate is self-signed: reaching it shows the move.
        {"redirect_to_https", "/secure.png", 0, "証明書", 0},
        {"endless_redirects", "/loop.png", 0, "リダイレクト", 0},
        {"redirect_to_a_file", "/file.png", 0, "httpでもhttpsでもない", 0},
        {"gzip_coded_tile", "/coded.png", 1, "", TileColour(2, 2)},
        {"four_tiles_wide", "/wide1024.png", 1, "", 0},
        {"wider_than_four_tiles", "/wide1025.png", 0, "タイル画像が大きすぎます（1025×16ピクセル", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir_.filePath(QString("refused/%1").arg(c.name));
        QDir().mkpath(folder);
        for (const TileWorker worker : {TileWorker::Curl, TileWorker::Url}) {
            SCOPED_TRACE(worker == TileWorker::Curl ? "curl_route" : "url_route");
            TileJob job;
            job.Url = server.Url(c.url);
            job.CachePath = (folder + "/t.png").toStdString();
            job.LargestSide = LargestTileSide(256);
            job.Timeout = std::chrono::seconds(5);
            EXPECT_EQ(worker == TileWorker::Curl ? TileDownloadThread(&job) : UrlDownloadThread(&job), 0);
            EXPECT_EQ(job.Done, c.done);
            EXPECT_TRUE(QString::fromStdString(job.Error).contains(c.reason)) << job.Error;
            EXPECT_EQ(QFile::exists(folder + "/t.png"), c.done == 1);
            if (c.colour != 0) {
                EXPECT_EQ(QImage(folder + "/t.png").pixel(3, 3), c.colour);
            }
            QFile::remove(folder + "/t.png");
        }
    }
    EXPECT_EQ(elsewhere.Requests(), (QStringList {"/0/1.png", "/0/1.png"}));
    EXPECT_EQ(server.Requests().filter("/loop.png").size(), 2 * (kTileRedirects + 1));
}

TEST_F(TileJobTest, CachedTilesAreDrawnOrGiveWay)
{
    const std::string folder = cache_ + "V1/0_0/";
    QDir().mkpath(QString::fromStdString(folder));
    auto writeBytes = [](const std::string& path, const QByteArray& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    WriteTile(QString::fromStdString(folder + "12_34.png"), TileColour(2, 2));
    writeBytes(folder + "small.png", QByteArray(80, 'x'));
    writeBytes(folder + "broken.png", QByteArray(200, 'x'));
    static const struct {
        const char* name;
        const char* asked;
        BOOL drawn;
        const char* current; // CurrentFile afterwards
        bool kept;
    } cases[] = {
        {"cached_under_another_extension", "12_34.jpg", TRUE, "12_34.png", true},
        {"smaller_than_the_minimum", "small.png", FALSE, "small.png", false},
        {"not_a_picture", "broken.png", FALSE, "broken.png", false},
        {"missing", "absent.jpg", FALSE, "absent.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridTileLayer layer(cache_, "http://127.0.0.1:1", 1, 1);
        layer.AttachedView = &canvas_;
        layer.SelectMesh("1_1");
        layer.CurrentFile = folder + c.asked;
        EXPECT_EQ(layer.DrawCachedTile(100), c.drawn);
        EXPECT_EQ(layer.CurrentFile, folder + c.current);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(folder + c.current)), c.kept);
        EXPECT_EQ(layer.DrawnCount, c.drawn ? 1 : 0);
        EXPECT_EQ(layer.FileName, c.drawn ? folder + c.current : std::string());
    }
    EXPECT_EQ(TilePixel(1, 1), TileColour(2, 2) & 0xFFFFFF);
}

TEST_F(TileJobTest, AtMostEightDownloadsRunAtOnce)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    for (int i = 0; i < 16; ++i)
        server.SetRoute(QString("/slow/%1.png").arg(i), QJsonObject {{"delay", 0.4}, {"file", "0/0.png"}});
    GridTileLayer layer(cache_, server.BaseUrl(), 1, 1);
    layer.AttachedView = &canvas_;
    for (int i = 0; i < 16; ++i) {
        layer.SelectMesh("0_0");
        layer.CurrentFile = cache_ + "slow/" + std::to_string(i) + ".png";
        layer.TileUrl = server.Url("/slow/" + std::to_string(i) + ".png");
        layer.QueueTileDownload();
    }
    const auto start = std::chrono::steady_clock::now();
    layer.RunTileDownloads();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(server.Requests().size(), 16);
    EXPECT_EQ(QDir(QString::fromStdString(cache_ + "slow")).entryList(QDir::Files).size(), 16);
    // Two waves of eight.
    EXPECT_GE(elapsed, std::chrono::milliseconds(750));
    EXPECT_TRUE(layer.TileJobs.empty());
}

TEST_F(TileJobTest, UrlDownloadsDrawWithoutNamingTheFile)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    GridTileLayer layer(cache_, server.BaseUrl(), 2, 1);
    layer.AttachedView = &canvas_;
    layer.RunUrlDownloads(); // nothing queued
    EXPECT_TRUE(server.Requests().isEmpty());
    for (int column = 0; column < 2; ++column) {
        const std::string key = std::to_string(column) + "_0";
        layer.SelectMesh(key);
        layer.CurrentFile = cache_ + "osm/" + key + ".png";
        layer.TileUrl = server.Url(column == 0 ? "/0/0.png" : "/missing.png");
        layer.QueueTileDownload();
    }
    layer.RunUrlDownloads();
    EXPECT_EQ(TilePixel(0, 0), TileColour(0, 0) & 0xFFFFFF);
    EXPECT_EQ(TilePixel(1, 0), 0xFFFFFFu);
    EXPECT_EQ(QDir(QString::fromStdString(cache_ + "osm")).entryList(QDir::Files | QDir::Hidden),
              QStringList {"0_0.png"});
    EXPECT_TRUE(layer.FileName.empty());
    EXPECT_TRUE(layer.TileJobs.empty());
}

TEST_F(TileJobTest, UrlDownloadCreatesTheFoldersAndReportsFailure)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    const std::string deep = dir_.filePath("a/b/c/tile.png").toStdString();
    EXPECT_EQ(DownloadUrlToFile(server.Url("/1/1.png").c_str(), deep.c_str()), 1);
    EXPECT_TRUE(QImage(QString::fromStdString(deep)).pixel(3, 3) == TileColour(1, 1));
    EXPECT_EQ(DownloadUrlToFile(server.Url("/none.png").c_str(), (deep + "x.png").c_str()), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(deep + "x.png")));
    EXPECT_EQ(server.UserAgents().front(), QCoreApplication::applicationName());
}

// A server that sends a byte a second, or a body larger than any tile,
// holds neither route of the redraw past its whole-time limit, however many
// tiles wait; the tiles draw as missing and each address is named once in
// the status bar.
TEST_F(TileJobTest, TricklingAndOversizedTilesFailInTimeAndAreNamedOnce)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/trickle.png", QJsonObject {{"trickle", 759}});
    server.SetRoute("/huge.png", QJsonObject {{"zeros", static_cast<qint64>(kMaxTileBytes) + 1}, {"undeclared", true}});
    QStatusBar bar;
    canvas_.StatusBar = &bar;
    static const struct {
        const char* name;
        bool urlRoute;
        const char* path;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"url_route_trickle", true, "/trickle.png", kUrlDownloadTimeout},
        {"curl_route_trickle", false, "/trickle.png?curl", kTileTimeout},
        {"url_route_oversized", true, "/huge.png", kUrlDownloadTimeout},
        {"curl_route_oversized", false, "/huge.png?curl", kTileTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = server.Url(c.path);
        const std::string folder = cache_ + c.name + "/";
        for (int run = 0; run < 2; ++run) {
            bar.clearMessage();
            GridTileLayer layer(cache_, server.BaseUrl(), 1, 1);
            layer.AttachedView = &canvas_;
            // More tiles than run at once: the redraw still ends in time.
            for (int k = 0; k < 20; ++k) {
                layer.SelectMesh("0_0");
                layer.CurrentFile = folder + std::to_string(k) + ".png";
                layer.TileUrl = url + (url.find('?') == std::string::npos ? "?" : "&") + std::to_string(k);
                layer.QueueTileDownload();
            }
            const auto start = std::chrono::steady_clock::now();
            if (c.urlRoute)
                layer.RunUrlDownloads();
            else
                layer.RunTileDownloads();
            EXPECT_LT(std::chrono::steady_clock::now() - start, c.limit + std::chrono::seconds(2));
            EXPECT_EQ(TilePixel(0, 0), 0xFFFFFFu) << "drawn as missing";
            EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).isEmpty());
            if (run == 0) {
                EXPECT_TRUE(bar.currentMessage().contains(QString::fromStdString(url)))
                    << bar.currentMessage().toStdString();
                EXPECT_TRUE(bar.currentMessage().contains("タイルの取得に失敗。"))
                    << bar.currentMessage().toStdString();
                // The reason in Japanese, not the transfer library's English.
                const QString told = bar.currentMessage().section("タイルの取得に失敗。", 1);
                const QString reason = told.left(told.size() - QString::fromStdString(url).size() - 2);
                EXPECT_FALSE(reason.isEmpty());
                EXPECT_FALSE(reason.contains(QRegularExpression("[A-Za-z]{3}"))) << reason.toStdString();
            } else {
                EXPECT_TRUE(bar.currentMessage().isEmpty()) << "named once";
            }
        }
    }
    canvas_.StatusBar = nullptr;
}

// A canvas that downloads in the background, its back buffer black so that
// the tiles drawn as missing show.
class BackgroundTileTest : public TileJobTest {
protected:
    void SetUp() override
    {
        TileJobTest::SetUp();
        if (HasFatalFailure())
            return;
        canvas_.DownloadTilesInBackground = true;
        Blacken();
    }
    // No test sees the downloads of another.
    void TearDown() override
    {
        TileFetcher::ShutDown();
        TileJobTest::TearDown();
    }
    void Blacken()
    {
        QPainter* painter = canvas_.GetBackBufferDC()->Painter();
        ASSERT_NE(painter, nullptr);
        painter->fillRect(0, 0, 90, 90, Qt::black);
    }
    static int Busy()
    {
        const TileFetcher* fetcher = TileFetcher::Existing();
        return fetcher ? fetcher->Busy() : 0;
    }
    static bool WaitIdle(int ms) { return QTest::qWaitFor([] { return Busy() == 0; }, ms); }
};

// The pass draws what is cached and returns; the tiles come later, each once,
// and together ask for about one redraw. A server that takes a second and
// a half for each tile fills the map on either route.
TEST_F(BackgroundTileTest, APassOnTheWindowReturnsAtOnceAndTheTilesFollow)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/*", QJsonObject {{"delay", 1.5}, {"file", "1/1.png"}});
    static const struct {
        const char* name;
        TileWorker worker;
    } cases[] = {{"curl_route", TileWorker::Curl}, {"url_route", TileWorker::Url}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridTileLayer layer(cache_ + c.name + "/", server.BaseUrl() + "/" + c.name, 3, 2);
        layer.worker = c.worker;
        canvas_.redraws = 0;
        Blacken();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(layer.Draw(&canvas_), 0);
        layer.Draw(&canvas_); // asked again while they download
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_TRUE(layer.TileJobs.empty());
        EXPECT_EQ(TilePixel(1, 1), 0xFFFFFFu) << "drawn as missing";
        EXPECT_EQ(canvas_.redraws, 0);

        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_.redraws > 0; }, 5000));
        QTest::qWait(300);
        EXPECT_TRUE(WaitIdle(1000));
        EXPECT_LE(canvas_.redraws, 2) << "six tiles, one or two redraws";
        EXPECT_EQ(server.Requests().filter(QString("/%1/").arg(c.name)).size(), 6) << "each tile once";
        EXPECT_EQ(layer.Draw(&canvas_), 6);
        EXPECT_EQ(TilePixel(2, 1), TileColour(1, 1) & 0xFFFFFF);

        // A tile gone from the cache (as when the user clears it) comes again.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(cache_ + c.name + "/V1/0_0/0_1.png")));
        EXPECT_EQ(layer.Draw(&canvas_), 5);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server.Requests().filter(QString("/%1/").arg(c.name)).size() == 7; }, 3000));
        EXPECT_TRUE(WaitIdle(3000));
        // Its redraw comes a moment later; the next case counts its own.
        QTest::qWait(2 * TileFetcher::kRedrawDelay.count());
    }
}

// Prints, exports and movie frames draw into the back buffer or a printer:
// they wait for every tile of the frame.
TEST_F(BackgroundTileTest, APassToAnotherTargetWaitsForItsTiles)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/*", QJsonObject {{"delay", 0.3}, {"file", "2/0.png"}});
    static const struct {
        const char* name;
        TileWorker worker;
    } cases[] = {{"curl_route", TileWorker::Curl}, {"url_route", TileWorker::Url}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridTileLayer layer(cache_ + c.name + "/", server.BaseUrl() + "/" + c.name, 3, 3);
        layer.worker = c.worker;
        Blacken();
        canvas_.SetOutputDC(canvas_.GetBackBufferDC());
        layer.Draw(&canvas_);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(TilePixel(column, row), TileColour(2, 0) & 0xFFFFFF) << column << "_" << row;
        EXPECT_EQ(Busy(), 0);
        canvas_.SetOutputDC(canvas_.GetWindowDC());
    }
}

// Moving away drops the tiles not yet asked for and cancels those under way;
// a layer that goes takes its tiles with it, and nothing of them is named
// as failed.
TEST_F(BackgroundTileTest, TilesNoLongerShownAreDroppedAndCancelled)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/*", QJsonObject {{"silent", true}, {"seconds", 8}});
    QStatusBar bar;
    canvas_.StatusBar = &bar;
    auto layer = std::make_unique<GridTileLayer>(cache_, server.BaseUrl(), 4, 3);
    layer->worker = TileWorker::Url; // 5 s each: only a cancel ends them sooner
    layer->Draw(&canvas_);
    EXPECT_EQ(Busy(), 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() == TileFetcher::kWorkers; }, 3000));

    // The view moved on to one other tile; the workers are free for it at once.
    layer->firstColumn = 20;
    layer->columns = 1;
    layer->rows = 1;
    const auto moved = std::chrono::steady_clock::now();
    layer->Draw(&canvas_);
    EXPECT_EQ(Busy(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().contains("/20/0.png"); }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - moved, std::chrono::milliseconds(2500));
    EXPECT_TRUE(server.Requests().filter(QRegularExpression("^/[0-3]/2\\.png$")).isEmpty())
        << "the tiles still waiting were never asked for";

    layer.reset();
    EXPECT_EQ(Busy(), 0);
    QTest::qWait(1500);
    EXPECT_EQ(server.Requests().size(), TileFetcher::kWorkers + 1);
    EXPECT_TRUE(bar.currentMessage().isEmpty()) << bar.currentMessage().toStdString();
    EXPECT_TRUE(QDir(QString::fromStdString(cache_ + "V1/0_0")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    canvas_.StatusBar = nullptr;
}

// A pass that no longer asks for tiles drops them; one whose download had
// already ended (its arrival not yet handled when the pass ran) is in the
// cache, and the view that showed it missing is asked to redraw.
TEST_F(BackgroundTileTest, ATileThatArrivesAfterItWasDroppedStillRedrawsItsView)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/*", QJsonObject {{"file", "2/2.png"}});
    GridTileLayer layer(cache_, server.BaseUrl(), 2, 1);
    canvas_.redraws = 0;
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    // The window's thread is busy meanwhile: the arrivals wait in its queue.
    const auto start = std::chrono::steady_clock::now();
    while (CachedFiles().size() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(CachedFiles(), (QStringList {"0_0.png", "1_0.png"}));
    layer.columns = 0; // a pass that shows none of them
    layer.Draw(&canvas_);
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas_.redraws > 0; }, 2000)) << "the view shows them missing";
    layer.columns = 2;
    EXPECT_EQ(layer.Draw(&canvas_), 2);
    EXPECT_EQ(TilePixel(1, 0), TileColour(2, 2) & 0xFFFFFF);
}

// A tile that arrives after its view has gone asks nothing of it.
TEST_F(BackgroundTileTest, ATileArrivingAfterItsViewWentIsOnlyCached)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/*", QJsonObject {{"delay", 0.4}, {"file", "0/0.png"}});
    GridTileLayer layer(cache_, server.BaseUrl(), 2, 1);
    auto view = std::make_unique<TestCanvas>();
    view->resize(90, 90);
    ASSERT_TRUE(view->CreateBackBuffer(view->GetWindowDC(), RECT {0, 0, 90, 90}));
    view->SetWorldRect(0, 30, 30, 0);
    view->DownloadTilesInBackground = true;
    layer.Draw(view.get());
    view.reset();
    EXPECT_TRUE(WaitIdle(3000));
    QTest::qWait(2 * TileFetcher::kRedrawDelay.count());
    EXPECT_EQ(CachedFiles(), (QStringList {"0_0.png", "1_0.png"}));
}

// A tile that fails is drawn as missing and named once; neither it nor a
// reply that is no tile is fetched again by the redraws that follow, so no
// redraw keeps the next one coming.
TEST_F(BackgroundTileTest, FailedTilesAreNamedOnceAndNotFetchedAtEveryRedraw)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/0/0.png", QJsonObject {{"status", 404}, {"type", "text/html"},
                                             {"body", "<html><body>" + QString(300, 'x') + "</body></html>"}});
    server.SetRoute("/1/0.png", QJsonObject {{"trickle", 759}});
    QStatusBar bar;
    canvas_.StatusBar = &bar;
    GridTileLayer layer(cache_, server.BaseUrl(), 2, 1);
    layer.TileTimeout = std::chrono::seconds(1); // the trickle gives up sooner
    layer.Draw(&canvas_);
    EXPECT_TRUE(WaitIdle(4000));
    EXPECT_TRUE(bar.currentMessage().endsWith(QString::fromStdString(server.Url("/1/0.png"))))
        << bar.currentMessage().toStdString();
    EXPECT_TRUE(bar.currentMessage().contains("タイルの取得に失敗。"));
    bar.clearMessage();
    for (int redraw = 0; redraw < 3; ++redraw) {
        QTest::qWait(2 * TileFetcher::kRedrawDelay.count());
        layer.Draw(&canvas_);
        EXPECT_EQ(Busy(), 0);
    }
    EXPECT_EQ(server.Requests().size(), 2);
    EXPECT_LE(canvas_.redraws, 1) << "only the error page arrived";
    EXPECT_EQ(TilePixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(TilePixel(1, 0), 0xFFFFFFu);
    EXPECT_TRUE(bar.currentMessage().isEmpty()) << "named once";
    EXPECT_TRUE(CachedFiles().isEmpty());
    canvas_.StatusBar = nullptr;
}

// The program's end does not wait out a trickling server.
TEST_F(BackgroundTileTest, ShuttingDownCancelsTheDownloadsAndJoinsTheWorkers)
{
    HttpTestServer server(served_);
    ASSERT_EQ(server.Error(), "");
    server.SetRoute("/*", QJsonObject {{"trickle", 759}});
    GridTileLayer layer(cache_, server.BaseUrl(), 3, 3);
    layer.worker = TileWorker::Url;
    layer.Draw(&canvas_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() == TileFetcher::kWorkers; }, 3000));
    const auto start = std::chrono::steady_clock::now();
    TileFetcher::ShutDown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(TileFetcher::Existing(), nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(QDir(QString::fromStdString(cache_ + "V1/0_0")).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "no partial file is left";
    // Drawing again makes a new fetcher.
    layer.firstColumn = 5;
    layer.Draw(&canvas_);
    EXPECT_EQ(Busy(), 9);
}

} // namespace
