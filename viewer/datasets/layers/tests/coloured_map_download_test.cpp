// The coloured 1:25,000 layer against the local test server: cached images
// first, each missing one asked for once and drawn, only cached ones counted.
#include "viewer/datasets/layers/mesh_image_layers.h"

#include "platform/testing/http_test_server.h"
#include "viewer/datasets/layers/tests/layer_fixture.h"

#include <QJsonObject>
#include <QStatusBar>

namespace {

using platform::testing::HttpTestServer;

using layertest::MeshColour;

// Each test puts small JPEGs into the cache folder, the folder a local HTTP server serves, or
// both, shows a few second-level meshes and calls Draw. Three results are compared: Draw's count,
// the server's request list and the pixel at each mesh centre. A mesh fetched during a Draw is
// painted in that same Draw but enters the count only on the next one. The ini and the host
// setting are written before the layer is constructed, because the layer takes its address from
// them then.
struct Mesh {
    std::string code;
    double west, north, east, south;
};

// Second-level mesh 5339<row><column>.
Mesh At(int row, int column)
{
    // The first two digits of the code are the latitude times 1.5, the next two the longitude less
    // 100; eight columns of 1/8 degree and eight rows of 1/12 degree divide that square. At(3, 5)
    // gives south 35.58333, west 139.625 and code 533935.
    const double south = 53 / 1.5 + row / 12.0;
    const double west = 139 + column / 8.0;
    return {"5339" + std::to_string(row) + std::to_string(column), west, south + 1 / 12.0, west + 1 / 8.0, south};
}

bool SameColour(QRgb a, QRgb b)
{
    // JPEG is lossy, so each channel may be off by up to 9; alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) < 10 && std::abs(qGreen(a) - qGreen(b)) < 10
        && std::abs(qBlue(a) - qBlue(b)) < 10;
}

class ColouredMapTest : public layertest::LayerTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: it sets mapData_, from which cache_ is built.
        LayerTest::SetUp();
        served_ = dir_.filePath("served");
        cache_ = mapData_ + "/GSII25KD/5339";
    }

    static bool WriteImage(const QString& path, QRgb colour, const char* format = "JPEG")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(90, 72, QImage::Format_RGB32);
        image.fill(colour);
        // Fills rows 0 and 1 and 20 pixels of row 2 with varied colours. The detail lengthens the
        // encoded file, which matters because the layer takes a 499-byte file as missing; the
        // centre, where the tests sample, stays flat.
        for (int i = 0; i < 200; ++i)
            image.setPixel(i % 90, i / 90, qRgb(i, 255 - i, 0));
        return image.save(path, format, 95);
    }

    void UseServer(const HttpTestServer& server)
    {
        // The address ends in a slash and the layer appends the mesh code and .jpg to it, so
        // 533936 is asked for as /saishiki/mapImg/533936.jpg.
        WriteIni("[25000彩色地形図]\nURL=" + server.Url("/saishiki/mapImg/") + "\n");
    }

    // The top just inside the block: a view that begins on a mesh's north
    // edge also walks the row above it.
    void ShowBlock(GSII25KD& layer)
    {
        // Three columns by two rows: 139.625 to 140 east and 35.58333 to just under 35.75 north,
        // six meshes in all.
        Show(layer, At(4, 5).west, At(4, 5).north - 1e-6, At(3, 7).east, At(3, 7).south);
    }

    QString served_;
    QString cache_;
};

TEST_F(ColouredMapTest, CachedFirstThenEachMissingImageFetchedOnceAndDrawn)
{
    int n = 0;
    for (int row : {4, 3}) {
        for (int column : {5, 6, 7}) {
            const Mesh mesh = At(row, column);
            // 533947 and 533936 exist only on the server, the other four only in the cache.
            const bool cached = !(row == 4 && column == 7) && !(row == 3 && column == 6);
            ASSERT_TRUE(WriteImage((cached ? cache_ : served_ + "/saishiki/mapImg") + "/" + mesh.code.c_str() + ".jpg",
                                   MeshColour(++n)));
        }
    }
    HttpTestServer server(served_);
    ASSERT_TRUE(server.Error().empty()) << server.Error();
    UseServer(server);
    GSII25KD layer;
    ShowBlock(layer);
    EXPECT_EQ(layer.Draw(&canvas_), 4);
    // Sorted because the order of the requests is not part of what is checked.
    QStringList asked = server.Requests();
    asked.sort();
    EXPECT_EQ(asked, (QStringList {"/saishiki/mapImg/533936.jpg", "/saishiki/mapImg/533947.jpg"})) << asked.join(" ").toStdString();
    // The count starts again and the loops run in the same order as above, so each mesh meets the
    // colour it was written with.
    n = 0;
    for (int row : {4, 3}) {
        for (int column : {5, 6, 7}) {
            const Mesh mesh = At(row, column);
            EXPECT_TRUE(SameColour(PixelAt((mesh.west + mesh.east) / 2, (mesh.north + mesh.south) / 2), MeshColour(++n)))
                << mesh.code;
        }
    }
    EXPECT_TRUE(QFileInfo::exists(cache_ + "/533947.jpg"));

    // Now all are cached: six drawn, nothing asked.
    EXPECT_EQ(layer.Draw(&canvas_), 6);
    // The request list accumulates over the server's life, so an unchanged 2 means the second Draw
    // asked for nothing.
    EXPECT_EQ(server.Requests().size(), 2);

    // A view outside the area asks nothing.
    Show(layer, 110, 36, 111, 35);
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST_F(ColouredMapTest, ShortFilesAreFetchedAgainAndTheServedTypeIsKept)
{
    const Mesh mesh = At(3, 5);
    ASSERT_TRUE(WriteImage(served_ + "/saishiki/mapImg/533935.jpg", MeshColour(1)));
    QDir().mkpath(cache_);
    QFile shortFile(cache_ + "/533935.jpg");
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    // At 499 bytes the cached file is too short to be taken as an image: it is requested again and
    // overwritten, which the size check below shows.
    shortFile.write(QByteArray(499, 'x'));
    shortFile.close();
    // A PNG served for 533936.jpg, after two seconds.
    ASSERT_TRUE(WriteImage(served_ + "/png/533936.png", MeshColour(2), "PNG"));
    HttpTestServer server(served_);
    ASSERT_TRUE(server.Error().empty()) << server.Error();
    // The request names a .jpg but gets PNG data and type. With the two-second delay, the pixel
    // check after a single Draw passes only if Draw waits for the answer.
    server.SetRoute("/saishiki/mapImg/533936.jpg", QJsonObject {{"file", "png/533936.png"}, {"type", "image/png"}, {"delay", 2}});
    UseServer(server);
    GSII25KD layer;
    Show(layer, mesh.west, mesh.north - 1e-6, At(3, 6).east, mesh.south);
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    EXPECT_EQ(server.Requests().size(), 2);
    EXPECT_GT(QFileInfo(cache_ + "/533935.jpg").size(), 499);
    // The extension in the cache follows the served type, not the requested name.
    EXPECT_TRUE(QFileInfo::exists(cache_ + "/533936.png"));
    EXPECT_FALSE(QFileInfo::exists(cache_ + "/533936.jpg"));
    const Mesh slow = At(3, 6);
    EXPECT_TRUE(SameColour(PixelAt((slow.west + slow.east) / 2, (slow.north + slow.south) / 2), MeshColour(2)));

    // The .png is found for the .jpg name without a request.
    EXPECT_EQ(layer.Draw(&canvas_), 2);
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST_F(ColouredMapTest, TheImageFolderIsBuiltOnTheHostSetting)
{
    static const struct {
        const char* name;
        const char* host;
        const char* address;
    } cases[] = {
        {"bare_host", "maps.example.jp", "http://maps.example.jp/saishiki/mapImg/"},
        {"host_and_port_with_slash", " 127.0.0.1:8080/ ", "http://127.0.0.1:8080/saishiki/mapImg/"},
        {"https_kept", "https://maps.example.jp", "https://maps.example.jp/saishiki/mapImg/"},
        {"empty", "", ""},
        {"another_scheme", "ftp://maps.example.jp", ""},
        {"spaces_inside", "maps example", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GSII25KD::ImageFolderAddress(c.host), c.address);
    }

    // The shipped ini leaves URL empty: the host setting gives the address.
    const Mesh mesh = At(3, 5);
    ASSERT_TRUE(WriteImage(served_ + "/saishiki/mapImg/533935.jpg", MeshColour(3)));
    HttpTestServer server(served_);
    ASSERT_TRUE(server.Error().empty()) << server.Error();
    WriteIni("[25000彩色地形図]\nURL=\n");
    // The scheme is cut off so that the setting holds a bare host and port, as a user would type
    // it.
    const std::string host = server.BaseUrl().substr(std::string("http://").size());
    ASSERT_TRUE(platform::WriteProfileString("Settings", GSII25KD::kServerSetting, QString::fromStdString(host)));
    GSII25KD layer;
    // The layer took the address when it was constructed, so the entry can go before Draw and does
    // not leak into other tests.
    platform::DeleteProfileEntry("Settings", GSII25KD::kServerSetting);
    // The east edge is pulled in as well, so the neighbouring mesh 533936 is not walked and
    // exactly one request is expected.
    Show(layer, mesh.west, mesh.north - 1e-6, mesh.east - 1e-6, mesh.south);
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    EXPECT_EQ(server.Requests(), QStringList {"/saishiki/mapImg/533935.jpg"});
    EXPECT_TRUE(SameColour(PixelAt((mesh.west + mesh.east) / 2, (mesh.north + mesh.south) / 2), MeshColour(3)));
}

// Without any address the uncached meshes stay white and the user is told
// why, once, not at every redraw.
TEST_F(ColouredMapTest, WithoutAnAddressTheLayerSaysSoOnce)
{
    WriteIni("[25000彩色地形図]\nURL=\n");
    platform::DeleteProfileEntry("Settings", GSII25KD::kServerSetting);
    QStatusBar bar;
    canvas_.StatusBar = &bar;
    QStringList told;
    QObject::connect(&bar, &QStatusBar::messageChanged, [&](const QString& text) {
        // QStatusBar also emits messageChanged with an empty text when a message is cleared; that
        // is not counted as telling the user.
        if (!text.isEmpty())
            told << text;
    });
    const Mesh mesh = At(3, 5);
    GSII25KD layer;
    Show(layer, mesh.west, mesh.north - 1e-6, mesh.east - 1e-6, mesh.south);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(layer.Draw(&canvas_), 0);
    // The bar is local and dies before the fixture's canvas, so the pointer must not outlive this
    // test body.
    canvas_.StatusBar = nullptr;
    ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
    EXPECT_TRUE(told.front().contains("25000彩色地形図")) << told.front().toStdString();
    EXPECT_TRUE(told.front().contains(GSII25KD::kServerSetting)) << told.front().toStdString();
    // White differs from the canvas background of (10, 20, 30), so this shows that the layer
    // painted the area although it had no image.
    EXPECT_EQ(PixelAt((mesh.west + mesh.east) / 2, (mesh.north + mesh.south) / 2) & 0xFFFFFF, 0xFFFFFFu);
}

} // namespace
