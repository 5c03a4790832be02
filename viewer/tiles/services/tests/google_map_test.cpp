// The Google map layers: blocks of 2560 pixels, the embedding page, and the
// outside renderer, played by small scripts that write a picture with
// ImageMagick.
#include "viewer/tiles/services/google_map.h"

#include "viewer/tiles/tests/tile_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include <cmath>
#include <memory>

namespace {

// Replaces the browser-like renderer with shell scripts. MakeRenderer writes one, UseRenderer
// enters it in the profile, the layer's Draw starts it, and Runs() tells from the script's log how
// often that happened.
class GoogleMapTest : public tiletest::TileTest {
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        runs_ = dir_.filePath("runs");
        QDir().mkpath(runs_);
        ASSERT_TRUE(platform::WriteProfileString("Settings", "GoogleEmbedEndpoint", "https://maps.example/embed"));
        ASSERT_TRUE(platform::WriteProfileString("Settings", "GoogleEmbedToken", "token-of-the-test-0123456789abcdef"));
    }
    void TearDown() override
    {
        // The profile entries are removed after each test, so a renderer or token set by one does
        // not reach the next.
        for (const char* entry : {"GoogleRenderer", "GoogleEmbedEndpoint", "GoogleEmbedToken", "GoogleRendererTimeout"})
            platform::DeleteProfileEntry("Settings", entry);
        TileTest::TearDown();
    }

    // A renderer script that logs its run (and a copy of the page and the
    // page's path) into runs_, then does `action` with $out the image path.
    QString MakeRenderer(const QString& name, const QString& action)
    {
        const QString path = dir_.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The loop picks two arguments by prefix and strips it: --screenshot=/t/a.png leaves
        // /t/a.png in $out. The arguments go to the log as one line, which is what Runs() counts.
        // The page is copied here because the layer deletes it after the run. Passing both values
        // to a single arg() call keeps a percent sign in the action from being taken for a place
        // marker.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "out=''; page=''\n"
                                    "for a in \"$@\"; do case \"$a\" in --screenshot=*) out=\"${a#--screenshot=}\";;"
                                    " file://*) page=\"${a#file://}\";; esac; done\n"
                                    "echo \"$*\" >> '%1/log'\n"
                                    "echo \"$page\" >> '%1/pages'\n"
                                    "cp \"$page\" '%1/page.htm'\n"
                                    "%2\n")
                         .arg(runs_, action)
                         .toUtf8());
        // Closed before it is used: the text must be on disk, and Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Counts the lines the scripts have logged since the test began. No log file means that no
    // script ran, which is 0 and not an error.
    int Runs() const
    {
        QFile log(runs_ + "/log");
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(log.readAll().count('\n'));
    }

    void UseRenderer(const QString& path)
    {
        ASSERT_TRUE(platform::WriteProfileString("Settings", "GoogleRenderer", path));
    }

    // The alpha byte is masked off, so plain white compares equal to 0xFFFFFF.
    QRgb Middle() const { return canvas_.BackBuffer().pixel(256, 256) & 0xFFFFFF; }

    static QString Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString() << " (ImageMagick) is needed";
        // Both streams are joined because ImageMagick's compare prints its metric to standard
        // error, while identify prints to standard output.
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    }

    QString runs_;
};

TEST_F(GoogleMapTest, BlocksAreCutByTruncationAndTheirPagesCentredOnThem)
{
    CGooglePhoto photo(4);
    EXPECT_EQ(photo.ZoomLevel, 14);
    EXPECT_EQ(photo.MeshCode, "1455_645");
    // At zoom 14 the map is 256 * 16384 = 4194304 pixels wide. Divided by 2560 that is 1638.4, so
    // the last block is 1638 and only partly covered by the map.
    EXPECT_EQ(photo.LastBlock(), 1638);
    EXPECT_DOUBLE_EQ(photo.MinObjectSize, 4);
    EXPECT_EQ(photo.GetMinScale(), -1);
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(photo.GetMeshBounds("1455_645", &left, &top, &right, &bottom));
    // 2560 pixels of about 9.5546 metres each.
    EXPECT_NEAR(right - left, 24459.85, 0.01);
    EXPECT_EQ(photo.GetMeshKey(left, top), "1455_645");
    // Groups gather blocks by tens: 1455 / 10 = 145 and 645 / 10 = 64.
    EXPECT_EQ(photo.GetMeshGroupKey(left, top), "145_64");
    double lon = 0, lat = 0;
    photo.BlockCentre(left, top, &lon, &lat);
    // The frame is 200 pixels larger than the 2560 pixel block, and the page writes latitude
    // before longitude although PageText takes them the other way round.
    EXPECT_EQ(photo.PageText(lon, lat),
              "<iframe width=\"2760\" height=\"2760\" frameborder=\"0\" scrolling=\"no\" marginheight=\"0\" "
              "marginwidth=\"0\" src=\"https://maps.example/embed/?ie=UTF8&ll=35.621582,139.812012&t=k&z=14"
              "&output=embed&s=token-of-the-test-0123456789abcdef\"></iframe><br/>");
    CGoogleVector vector(4);
    // Unlike the photo page, the vector page has no t=k between the position and the zoom.
    EXPECT_NE(vector.PageText(lon, lat).find("&ll=35.621582,139.812012&z=14&output=embed"), std::string::npos);
    EXPECT_EQ(vector.ImageWidth, 2768);
    EXPECT_EQ(vector.ImageHeight, 2776);

    CGoogleVector fine(6);
    EXPECT_EQ(fine.MeshCode, "23282_10324");
    EXPECT_EQ(fine.ZoomLevel, 18);

    CGooglePhoto world(1);
    EXPECT_EQ(world.LastBlock(), 1);
    // A point 100 pixels west of this edge lies at -100 / 2560 = -0.04 blocks. Cutting towards
    // zero leaves it in column 0, where rounding down would give -1.
    const double west = -world.MapSize / 2 * world.GroundResolution;
    EXPECT_EQ(world.GetMeshKey(west - 100 * world.GroundResolution, 0), "0_0") << "truncated, not floored";
    // The fit reports 0 and leaves the level alone, so a change of the view's scale does not move
    // this layer to other blocks.
    EXPECT_EQ(world.FitLevelToScale(5000), 0);
    EXPECT_EQ(world.GetLevel(), 1);

    std::vector<std::string> files;
    int columns = 0, rows = 0;
    // The rectangle is moved 100 metres past the block's right edge but stays inside its top and
    // bottom, so it touches two columns and one row.
    EXPECT_EQ(photo.ListMeshFiles(left + 100, top - 100, right + 100, bottom + 100, files, &columns, &rows), 2);
    EXPECT_EQ(files, (std::vector<std::string> {MapData() + "GoogleMapR/R14/145_64/1455_645.jpg",
                                                MapData() + "GoogleMapR/R14/145_64/1456_645.jpg"}));
}

TEST_F(GoogleMapTest, TheRenderedPageIsCutIntoTheCacheOnceAndNothingStaysBehind)
{
    // The gradient runs from white at the top to black at the bottom, so a cut at the wrong height
    // shows as a difference in grey.
    UseRenderer(MakeRenderer("render.sh", "convert -size 2960x2960 gradient: png:\"$out\""));
    CGoogleVector vector(4);
    ShowInsideMesh(vector, "1455_645");
    // Draw returns 1 for the block it has drawn; the failure cases below expect 0.
    EXPECT_EQ(vector.Draw(&canvas_), 1);
    ASSERT_EQ(Runs(), 1);
    const QString cached = mapData_ + "/GoogleMapV/V14/145_64/1455_645.jpg";
    ASSERT_TRUE(QFileInfo::exists(cached));
    EXPECT_EQ(Run("identify", {"-format", "%m %wx%h", cached}), "JPEG 2560x2560");

    const QString expected = dir_.filePath("expected.png");
    // The reference is cut from the same gradient by ImageMagick itself. +repage drops the offset
    // the crop leaves behind, so both pictures start at 0, 0.
    Run("convert", {"-size", "2960x2960", "gradient:", "-crop", "2560x2560+110+116", "+repage", expected});
    const QString rmse = Run("compare", {"-metric", "RMSE", cached, expected, "null:"});
    // compare prints an absolute error and then, in brackets, one scaled to 0..1. The scaled one
    // does not depend on ImageMagick's colour depth. The limit leaves room for JPEG loss, while a
    // cut 30 rows off would already give about 30 / 2960 = 0.0101.
    const double normalised = rmse.section('(', 1).section(')', 0, 0).toDouble();
    EXPECT_LT(normalised, 0.01) << rmse.toStdString();

    QFile page(runs_ + "/page.htm");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("&ll=35.621582,139.812012&z=14&output=embed&s=token-of-the-test"));
    QFile pages(runs_ + "/pages");
    ASSERT_TRUE(pages.open(QIODevice::ReadOnly));
    // One run has been logged, so after trimming the file holds exactly one path.
    const QString pagePath = QString::fromUtf8(pages.readAll()).trimmed();
    EXPECT_FALSE(pagePath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pagePath)) << "the page with the token is removed";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(pagePath).absolutePath())) << "and its folder";

    // The cached block is drawn without a run.
    canvas_.ClearBackBuffer();
    EXPECT_EQ(vector.Draw(&canvas_), 1);
    EXPECT_EQ(Runs(), 1);
}

TEST_F(GoogleMapTest, AFailedOrWrongRenderingLeavesTheBlockWhiteAndUncached)
{
    // The first case writes a picture of full size, so only the exit code can reject it. The shell
    // command true succeeds but writes nothing, so there the missing file alone must count as
    // failure.
    static const struct {
        const char* name;
        const char* action;
    } cases[] = {
        {"exit code 1", "convert -size 2960x2960 gradient: png:\"$out\"; exit 1"},
        {"too small", "convert -size 100x100 gradient: png:\"$out\""},
        {"no image", "true"},
    };
    const QString cached = mapData_ + "/GoogleMapR/R14/145_64/1455_645.jpg";
    for (const auto& c : cases) {
        QFile::remove(cached);
        // A block drawn earlier shows that the failed one is whitened.
        QDir().mkpath(QFileInfo(cached).absolutePath());
        QImage red(2560, 2560, QImage::Format_RGB32);
        red.fill(qRgb(200, 30, 30));
        ASSERT_TRUE(red.save(cached, "JPEG"));
        CGooglePhoto photo(4);
        ShowInsideMesh(photo, "1455_645");
        canvas_.ClearBackBuffer();
        photo.Draw(&canvas_);
        ASSERT_TRUE(tiletest::SameColour(Middle(), qRgb(200, 30, 30))) << c.name;
        // With the cached file gone the next Draw has to call the renderer, while the buffer still
        // shows the red block.
        QFile::remove(cached);

        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index and gives each script its own name.
        UseRenderer(MakeRenderer(QStringLiteral("render-%1.sh").arg(&c - cases), c.action));
        // All cases log to the same file, so the count is compared with its value before the draw.
        const int before = Runs();
        EXPECT_EQ(photo.Draw(&canvas_), 0) << c.name;
        EXPECT_EQ(Runs(), before + 1) << c.name;
        EXPECT_FALSE(QFileInfo::exists(cached)) << c.name;
        EXPECT_EQ(Middle(), 0xFFFFFFu) << c.name;
    }
}

TEST_F(GoogleMapTest, OnlyTheConfiguredProgramRuns)
{
    const QString renderer = MakeRenderer("render.sh", "convert -size 2960x2960 gradient: png:\"$out\"");
    const QString saved = QDir::currentPath();
    // From here the bare name and ./render.sh would both find the working script, so a run count
    // of 0 shows that they were refused and not merely missing.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    static const struct {
        const char* name;
        // An empty string stands for the case without an entry: the loop then deletes the setting
        // instead of writing it.
        QString setting;
    } cases[] = {
        {"unset", QString()},
        {"a name in the current folder", QStringLiteral("render.sh")},
        {"a relative path", QStringLiteral("./render.sh")},
        {"a folder", QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        if (c.setting.isEmpty())
            platform::DeleteProfileEntry("Settings", "GoogleRenderer");
        else
            UseRenderer(c.setting);
        CGooglePhoto photo(4);
        ShowInsideMesh(photo, "1455_645");
        EXPECT_EQ(photo.Draw(&canvas_), 0) << c.name;
        EXPECT_EQ(Runs(), 0) << c.name;
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(saved);

    // Without the page's settings nothing is rendered either.
    UseRenderer(renderer);
    // The renderer is valid this time, which leaves the missing token as the only reason not to
    // run it.
    platform::DeleteProfileEntry("Settings", "GoogleEmbedToken");
    CGooglePhoto photo(4);
    ShowInsideMesh(photo, "1455_645");
    EXPECT_EQ(photo.Draw(&canvas_), 0);
    EXPECT_EQ(Runs(), 0);
}

} // namespace
