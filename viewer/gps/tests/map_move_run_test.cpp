// Movie runs on a map view offscreen: the screen playback, the MP4 movie
// through ffmpeg (checked with ffprobe), and the encoder's failures.
#include "platform/testing/missing_checker.h"
#include "viewer/gps/gps_layers.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/movie/map_move.h"
#include "viewer/view/tests/map_view_fixtures.h"

#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

using namespace gpstest;

namespace {

// Runs the movie layer on an offscreen map view and checks frames, files, messages and the state
// the view is left in. The fixture supplies a marker and a straight route, AddMovie puts a
// configured layer on top of the legend, and RunMovie starts it and processes events until it
// ends. Several tests swap ffmpeg for a small shell script through the encoder locator, a global
// setting they put back afterwards. Tests that loop over cases delete the top legend item each
// time, after which the layer pointer is dead. The key colour equals the green that fills the
// marker's border.
constexpr COLORREF kKey = RGB(0, 255, 0);

class MapMoveRun : public mapviewtest::MapViewFixture {
protected:
    void SetUp() override
    {
        MapViewFixture::SetUp();
        RegisterGpsLayers(factory_);
        // A red square on the key colour.
        QImage marker(12, 12, QImage::Format_RGB32);
        // Red fills pixels 2 to 9 each way, leaving a 2 pixel border in the key colour.
        marker.fill(QColor(0, 255, 0));
        for (int y = 2; y < 10; ++y)
            for (int x = 2; x < 10; ++x)
                marker.setPixelColor(x, y, Qt::red);
        markerPath_ = dir_.filePath("marker.bmp").toStdString();
        ASSERT_TRUE(marker.save(QString::fromStdString(markerPath_)));
        routePath_ = dir_.filePath("r").toStdString();
        // The shapefile tools take the name without an extension, so ".shp" is added only
        // afterwards, for Open. The line runs level at y = 50 from x = 20 to x = 180.
        RunTool("shpcreate " + Quote(routePath_) + " arc");
        RunTool("shpadd " + Quote(routePath_) + " 20 50 100 50 180 50");
        routePath_ += ".shp";
    }

    // A movie layer in the legend, set up for a short run.
    CMapMove* AddMovie(int viewMethod, int width = 320, int height = 240)
    {
        auto layer = std::make_unique<CMapMove>();
        EXPECT_TRUE(layer->Open(routePath_));
        layer->ViewMethod = viewMethod;
        layer->IconFileName = markerPath_;
        layer->AVIIconWidth = layer->AVIIconHeight = 12;
        layer->AVIIconTrColor = kKey;
        // 25 frames a second for 2 seconds makes 50 frames; tests that set AVISec to 1 get 25.
        layer->AVIFps = 25;
        layer->AVISec = 2;
        layer->AVIWidth = width;
        layer->AVIHeight = height;
        layer->ScreenFramePauseMs = 0;
        layer->SavedFramePauseMs = 0;
        layer->MP4FileName = dir_.filePath("move.mp4").toStdString();
        // Taken before the move, which leaves layer null. The pointer is good until the legend
        // item is deleted.
        CMapMove* raw = layer.get();
        host_.legend.InsertLayerAtTop(std::move(layer));
        return raw;
    }

    // The view's movie command; returns when the run has ended.
    void RunMovie(CMapMove* layer)
    {
        view_.OnMapCommand(62043);
        // The command returns while the run is still going on. This also holds for the runs that
        // end in a refusal or an encoder failure.
        EXPECT_EQ(view_.MouseMode, MouseTool::MovieRunning);
        QElapsedTimer timer;
        timer.start();
        while (layer->Running() && timer.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(layer->Running());
        QApplication::processEvents();
        EXPECT_EQ(view_.MouseMode, MouseTool::Pan);
    }

    // An unreadable file gives an empty array, which can't equal the 32 bytes of a real hash, so a
    // movie that vanished counts as changed.
    static QByteArray Hash(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    std::string markerPath_;
    std::string routePath_;
};

bool HaveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

} // namespace

TEST_F(MapMoveRun, ScreenRunEndsWithTheMarkerOnTheLastPoint)
{
    // Covers the whole view with one known colour, against which the marker's border can be
    // judged.
    AddBox(0, 100, 200, 0, QColor(200, 220, 255));
    CMapMove* layer = AddMovie(1);
    RunMovie(layer);
    EXPECT_EQ(layer->FramesMade, 50);
    EXPECT_EQ(layer->LastStatus.toStdString(), "動画表示終了");
    const QImage& frame = layer->LastFrame;
    // A screen run draws at the view's size; the 320 by 240 set in AddMovie doesn't apply to it.
    ASSERT_EQ(frame.size(), QSize(200, 100));
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        frame.save(QString::fromLocal8Bit(folder) + "/map_move_screen_last_frame.png");
    // The marker is centred on (180, 50); its key colour left the map showing.
    EXPECT_EQ(frame.pixelColor(180, 50), QColor(Qt::red));
    // A 12 pixel marker centred on 180 starts at 174, so its red covers 176 to 183 across and,
    // around row 50, 46 to 53 down. Columns 175 and 185 lie in the border and must show the map.
    EXPECT_EQ(frame.pixelColor(176, 46), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(183, 53), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(175, 50), QColor(200, 220, 255));
    EXPECT_EQ(frame.pixelColor(185, 50), QColor(200, 220, 255));
    // The route line runs behind the marker.
    bool lineSeen = false;
    // Ends at 169, before the marker begins at 174. One black pixel is enough, as the line need
    // not be solid.
    for (int x = 20; x < 170; ++x)
        lineSeen = lineSeen || frame.pixelColor(x, 50) == QColor(Qt::black);
    EXPECT_TRUE(lineSeen);
}

TEST_F(MapMoveRun, Mp4RunWritesTheMovieAndOpensOnlyIt)
{
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
        CHARTWISE_MISSING_CHECKER("ffmpeg and ffprobe are needed");
    const QString photoCopy = platform::DocumentsFolder() + "/Chartwise/PhotoCopy";
    ASSERT_TRUE(QDir().mkpath(photoCopy));
    // A file that was there before the run and must outlast it: the run may clear away its own
    // frames, but nothing else in this folder.
    const QString kept = photoCopy + "/keep.txt";
    WriteFile(kept.toStdString(), "someone else's");
    AddBox(0, 100, 200, 0, QColor(200, 220, 255));
    CMapMove* layer = AddMovie(2);
    RunMovie(layer);
    EXPECT_EQ(layer->LastStatus.toStdString(), "MP4ファイル作成完了");
    // With -count_frames ffprobe decodes the movie, so the last number is the count of frames
    // really in it, not one taken from a header.
    const std::string probe =
        RunTool("ffprobe -v error -count_frames -show_entries stream=width,height,pix_fmt,nb_read_frames -of csv=p=0 "
                + Quote(layer->MP4FileName));
    EXPECT_EQ(probe, "320,240,yuv420p,50\n");
    // Shows that a frame folder was in use, which gives the next check its meaning: the folder is
    // gone because it was removed.
    EXPECT_FALSE(layer->FrameFolder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(layer->FrameFolder));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(platform::testing::ShellOpenRequests(),
              QStringList {QFileInfo(QString::fromStdString(layer->MP4FileName)).absoluteFilePath()});
    // The view is back at its own size.
    int l = 0, t = 0, r = 0, b = 0;
    view_.GetDeviceRect(&l, &t, &r, &b);
    EXPECT_EQ(r - l, 200);
    EXPECT_EQ(b - t, 100);
    // The frame keeps the movie's size although the view has returned to its own.
    EXPECT_EQ(layer->LastFrame.size(), QSize(320, 240));
    // No file of the run is left beside the movie.
    EXPECT_EQ(QDir(dir_.path()).entryList({"*.mp4"}, QDir::Files | QDir::Hidden), QStringList {"move.mp4"});
}

TEST_F(MapMoveRun, FailedEncodingKeepsTheOldMovie)
{
    const QString movie = dir_.filePath("move.mp4");
    // The odd size makes the real encoder fail, as yuv420p halves the colour planes and H.264
    // encoding wants even sides. The other case has a locator that finds no encoder at all.
    static const struct {
        const char* name;
        bool realEncoder;
        int width, height;
        const char* status;
    } cases[] = {
        {"odd_frame_size", true, 321, 241, "MP4ファイルが作成できません。"},
        {"no_encoder", false, 32, 24, "ffmpegが見つかりません。"},
    };
    for (const auto& c : cases) {
        if (c.realEncoder && !HaveTool("ffmpeg"))
            continue;
        // Drops the open requests recorded by the previous case, so that the check for none
        // concerns this run alone.
        platform::testing::ClearTestRecords();
        WriteFile(movie.toStdString(), "old movie");
        const QByteArray before = Hash(movie);
        // Registers the path before the run, so the old movie's survival is down to the failed
        // encoding. The work file test below leaves this call out and gets a question about
        // overwriting.
        NoteChosenMoviePath(movie.toStdString());
        MovieEncoderLocator previous;
        if (!c.realEncoder)
            previous = SetMovieEncoderLocator([] { return QString(); });
        CMapMove* layer = AddMovie(2, c.width, c.height);
        layer->AVISec = 1;
        RunMovie(layer);
        if (!c.realEncoder)
            SetMovieEncoderLocator(previous);
        // Only the beginning is compared, which leaves room for details after the message.
        EXPECT_TRUE(layer->LastStatus.startsWith(QString::fromUtf8(c.status))) << c.name << " "
                                                                                 << layer->LastStatus.toStdString();
        EXPECT_EQ(Hash(movie), before) << c.name;
        EXPECT_TRUE(platform::testing::ShellOpenRequests().isEmpty()) << c.name;
        EXPECT_EQ(QDir(dir_.path()).entryList({"*.mp4"}, QDir::Files | QDir::Hidden), QStringList {"move.mp4"})
            << c.name;
        // The next command must find only its own movie layer. Index 0 is right because AddMovie
        // inserts at the top.
        host_.legend.DeleteLayerItem(host_.legend.topLevelItem(0));
    }
}

TEST_F(MapMoveRun, MoviePathReachesTheEncoderAsOneFileName)
{
    const QString argsFile = dir_.filePath("args.txt");
    const QString fake = dir_.filePath("fake-ffmpeg");
    WriteFile(fake.toStdString(), "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                      + Quote(argsFile.toStdString())
                                      + "\n"
                                        "for a in \"$@\"; do last=\"$a\"; done\n"
                                        "printf 'movie' > \"${last#file:}\"\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MovieEncoderLocator previous = SetMovieEncoderLocator([fake] { return fake; });
    // The first name could be read as the option -y, and the second would fall into several
    // arguments, one of them -i, if it were split at blanks.
    static const struct {
        const char* name;
        const char* file;
        bool written;
    } cases[] = {
        {"option_like_name", "-y.mp4", true},
        {"blanks", "my movie -i x.mp4", true},
        {"not_a_movie", "x.sh", false},
    };
    for (const auto& c : cases) {
        platform::testing::ClearTestRecords();
        // Without this the list from the case before would remain, and its absence could not prove
        // that the encoder wasn't started.
        QFile::remove(argsFile);
        CMapMove* layer = AddMovie(2, 32, 24);
        layer->AVISec = 1;
        layer->MP4FileName = dir_.filePath(c.file).toStdString();
        RunMovie(layer);
        const QString target = QFileInfo(QString::fromStdString(layer->MP4FileName)).absoluteFilePath();
        if (!c.written) {
            EXPECT_EQ(layer->LastStatus.toStdString(), "動画ファイルはMP4(.mp4)が必要です。") << c.name;
            EXPECT_FALSE(QFileInfo::exists(argsFile)) << c.name;
            EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
            EXPECT_TRUE(platform::testing::ShellOpenRequests().isEmpty()) << c.name;
        } else {
            const QStringList args = QString::fromStdString(ReadFile(argsFile.toStdString())).split('\n', Qt::SkipEmptyParts);
            // Five leading arguments, the frame pattern, two for the pixel format and one output
            // name. A path split at its blanks would raise the count.
            ASSERT_EQ(args.size(), 9) << c.name;
            EXPECT_EQ(args.mid(0, 5), (QStringList {"-nostdin", "-y", "-r", "25", "-i"})) << c.name;
            EXPECT_TRUE(args[5].endsWith("/p%05d.png")) << c.name;
            EXPECT_EQ(args.mid(6, 2), (QStringList {"-pix_fmt", "yuv420p"})) << c.name;
            // The prefix makes ffmpeg take the rest as a plain file name, not as an option or
            // another protocol. Only folder and ending are checked here; the content is looked for
            // at the target path below.
            EXPECT_TRUE(args[8].startsWith("file:" + dir_.path() + "/")) << c.name;
            EXPECT_TRUE(args[8].endsWith(".mp4")) << c.name;
            EXPECT_EQ(ReadFile(target.toStdString()), "movie") << c.name;
            EXPECT_EQ(platform::testing::ShellOpenRequests(), QStringList {target}) << c.name;
        }
        host_.legend.DeleteLayerItem(host_.legend.topLevelItem(0));
    }
    SetMovieEncoderLocator(previous);
}

TEST_F(MapMoveRun, MovieFromAWorkFileReplacesNothingUnasked)
{
    const QString movie = dir_.filePath("received.mp4");
    static const struct {
        const char* name;
        int answer;
        bool replaced;
    } cases[] = {
        {"refused", IDNO, false},
        {"allowed", IDYES, true},
    };
    const QString fake = dir_.filePath("fake-ffmpeg");
    WriteFile(fake.toStdString(), "#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\nprintf 'new' > \"${last#file:}\"\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MovieEncoderLocator previous = SetMovieEncoderLocator([fake] { return fake; });
    for (const auto& c : cases) {
        // Written anew for each case, since an allowed run leaves "new" behind.
        WriteFile(movie.toStdString(), "old");
        platform::testing::ScriptedMessageBoxes boxes {c.answer};
        CMapMove* layer = AddMovie(2, 32, 24);
        layer->AVISec = 1;
        layer->MP4FileName = movie.toStdString();
        RunMovie(layer);
        // Exactly one question per run, whatever the answer.
        ASSERT_EQ(boxes.Texts().size(), 1) << c.name;
        EXPECT_TRUE(boxes.Texts().front().startsWith(QString::fromUtf8("MP4ファイル存在します。上書きしますか。")))
            << c.name;
        EXPECT_EQ(ReadFile(movie.toStdString()), c.replaced ? "new" : "old") << c.name;
        host_.legend.DeleteLayerItem(host_.legend.topLevelItem(0));
    }
    SetMovieEncoderLocator(previous);
}

TEST_F(MapMoveRun, BackgroundAndZoomRunsEndWhereTheyShould)
{
    AddBox(0, 100, 200, 0, QColor(200, 220, 255));
    CMapMove* layer = AddMovie(1);
    layer->MoveMethod = 2;
    RunMovie(layer);
    EXPECT_EQ(layer->FramesMade, 50);
    // The map moved under the marker: it stays at the centre.
    EXPECT_EQ(layer->LastFrame.pixelColor(100, 50), QColor(Qt::red));
    // The view's centre has followed the route to its last point at x = 180; the tolerance is one
    // map unit.
    double cx = 0, cy = 0;
    view_.GetWorldCenter(&cx, &cy);
    EXPECT_NEAR(cx, 180, 1.0);

    // From 1000 to 100000 is a factor of 10 squared, so each of 50 steps multiplies by 10^(2/50),
    // about 1.096. Zooming in ends at 1000 itself, zooming out one step short of 100000, at about
    // 91200. The 2 percent allowed is much less than a step.
    static const struct {
        const char* name;
        int method;
        double endScale;
    } zooms[] = {
        {"in", 1, 1000},
        {"out", 2, 100000 / std::pow(10.0, 2.0 / 50)},
    };
    for (const auto& z : zooms) {
        layer->MoveMethod = 3;
        layer->ZoomMethod = z.method;
        layer->ZoomMinScale = 100000;
        layer->ZoomMaxScale = 1000;
        RunMovie(layer);
        EXPECT_GE(layer->FramesMade, 49) << z.name;
        EXPECT_NEAR(view_.ComputeScale(view_.GetBackBufferDC()) / z.endScale, 1.0, 0.02) << z.name;
    }
}

TEST_F(MapMoveRun, ClosingTheMapStopsARun)
{
    CMapMove* layer = AddMovie(1);
    layer->AVISec = 20;
    layer->ScreenFramePauseMs = 20; // 500 frames: ten seconds at least
    view_.OnMapCommand(62043);
    QElapsedTimer timer;
    timer.start();
    // Waits for three frames, so that the deletion falls in the middle of a run.
    while (layer->FramesMade < 3 && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.restart();
    // Destroys the layer while it is running; the pointer must not be used after this.
    host_.legend.DeleteLayerItem(host_.legend.topLevelItem(0));
    // Nearly ten seconds of frame pauses were still to come, so a quick return shows that the
    // deletion doesn't wait for the movie to play out.
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(MapMoveRun, SettingsOpenWithTheCurrentScaleAsZoomRange)
{
    CMapMove* layer = AddMovie(1);
    // Values unlike the view's scale, so the checks can tell that opening the settings replaced
    // both, even though the dialog is then cancelled.
    layer->ZoomMinScale = 123;
    layer->ZoomMaxScale = 45;
    view_.RedrawNow();
    const int scale = static_cast<int>(view_.ComputeScale(view_.GetOutputDC()));
    // Queued first because EditSettings blocks in the modal dialog, whose event loop then runs
    // this callback.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(dialog, "reject");
    });
    EXPECT_FALSE(layer->EditSettings(&view_));
    EXPECT_EQ(layer->ZoomMinScale, scale);
    EXPECT_EQ(layer->ZoomMaxScale, scale);
    EXPECT_EQ(layer->AVISec, 2);
}

TEST_F(MapMoveRun, MovieCommandWithoutMovieLayersLeavesThePanTool)
{
    AddBox(0, 100, 200, 0, Qt::gray);
    // Starts from another tool, so finding Pan afterwards proves that the command switched it.
    view_.MouseMode = MouseTool::Select;
    view_.OnMapCommand(62043);
    EXPECT_EQ(view_.MouseMode, MouseTool::Pan);
}

TEST_F(MapMoveRun, Mp4RunsGiveTheViewBackAsItWas)
{
    const QString good = dir_.filePath("good-ffmpeg");
    // One script writes a file and succeeds, the other fails without writing, so the view is
    // checked after both endings of a run.
    WriteFile(good.toStdString(), "#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\nprintf 'movie' > \"${last#file:}\"\n");
    const QString bad = dir_.filePath("bad-ffmpeg");
    WriteFile(bad.toStdString(), "#!/bin/sh\nexit 1\n");
    for (const QString& fake : {good, bad})
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AddBox(0, 100, 200, 0, QColor(200, 220, 255));
    static const struct {
        const char* name;
        int moveMethod;
        bool encoderWorks;
    } cases[] = {
        {"marker over the map", 1, true},
        {"map under the marker", 2, true},
        {"zoom", 3, true},
        {"zoom, encoder fails", 3, false},
        {"map under the marker, encoder fails", 2, false},
    };
    for (const auto& c : cases) {
        // Each case starts from the same extent, 100 by 50 units, which fits the 200 by 100 view
        // at two pixels a unit.
        view_.SetWorldRect(20, 80, 120, 30);
        double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
        int dl0 = 0, dt0 = 0, dr0 = 0, db0 = 0;
        // Reads back what the view really holds, so the comparison is with its own state and not
        // with the numbers passed in.
        view_.GetWorldRect(&l0, &t0, &r0, &b0);
        view_.GetDeviceRect(&dl0, &dt0, &dr0, &db0);
        const double scale0 = view_.ComputeScale(view_.GetWindowDC());
        MovieEncoderLocator previous = SetMovieEncoderLocator([&] { return c.encoderWorks ? good : bad; });
        // 64 by 48 differs from the view in size and in proportions, so a size or extent left over
        // from the movie would show.
        CMapMove* layer = AddMovie(2, 64, 48);
        layer->MP4FileName = dir_.filePath(QString::fromUtf8(c.name) + ".mp4").toStdString();
        layer->AVISec = 1;
        layer->MoveMethod = c.moveMethod;
        layer->ZoomMethod = 2;
        // Makes the zoom cover a factor of seven from the starting scale, enough to notice if the
        // scale isn't restored.
        layer->ZoomMinScale = static_cast<int>(scale0 * 7);
        layer->ZoomMaxScale = static_cast<int>(scale0);
        RunMovie(layer);
        SetMovieEncoderLocator(previous);
        // A run that made no frames could leave the view untouched and pass the checks below
        // without proving anything.
        EXPECT_GT(layer->FramesMade, 0) << c.name;
        double l = 0, t = 0, r = 0, b = 0;
        int dl = 0, dt = 0, dr = 0, db = 0;
        view_.GetWorldRect(&l, &t, &r, &b);
        view_.GetDeviceRect(&dl, &dt, &dr, &db);
        EXPECT_NEAR(l, l0, 1e-6) << c.name;
        EXPECT_NEAR(t, t0, 1e-6) << c.name;
        EXPECT_NEAR(r, r0, 1e-6) << c.name;
        EXPECT_NEAR(b, b0, 1e-6) << c.name;
        EXPECT_EQ(QRect(QPoint(dl, dt), QPoint(dr, db)), QRect(QPoint(dl0, dt0), QPoint(dr0, db0))) << c.name;
        EXPECT_NEAR(view_.ComputeScale(view_.GetWindowDC()) / scale0, 1.0, 1e-6) << c.name;
        // The buffer has to return to the window's size as well; right coordinates over a buffer
        // of the movie's size would not be enough.
        EXPECT_EQ(view_.BackBuffer().size(), QSize(dr0 - dl0, db0 - dt0)) << c.name;
        host_.legend.DeleteLayerItem(host_.legend.topLevelItem(0));
    }
}
