#pragma once
// The route movie layer (class code and kind 155, "Map Move"): no map content
// of its own, but a route read from a Shape polyline file, a GPX track or an
// NMEA log, and the settings of a movie along it. "動画作成開始" starts one
// worker per movie layer (MovieThreadProc): a marker moves over the map, the
// map moves under the marker, or the map zooms between two scales, played on
// the view or written as PNG frames that ffmpeg joins into an MP4 file.
//
// The worker reaches the view only through platform::RunOnUiThread; it
// composes frames in its own images. The settings and the route are not
// changed while a run is going (the dialog is refused meanwhile). Destroying
// the layer stops its run before the next frame and waits for it.
//
// Open fails (FALSE, empty route) for no path, an unknown extension, an
// unreadable file, a cancelled spacing choice or fewer than two points.

#include "viewer/layer/vector_obj.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CMapView;
struct MapMoveSettings;

// One route point.
struct MovePoint {
    double x = 0.0;         // longitude, or the Shape x
    double y = 0.0;         // latitude, or the Shape y
    double mapX = 0.0;      // world position on the view
    double mapY = 0.0;
    double elevation = 0.0; // metres (timed routes)
    double direction = 0.0; // radians counter-clockwise from +x, of the segment from the previous point
    double heading = 0.0;   // radians clockwise from north, [0, 2π): on the ellipsoid unless the map has no system
    double speed = 0.0;     // metres per second (timed routes)
    double length = 0.0;    // segment length in map units
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0; // local time
    int elapsed = 0;        // seconds since the previous point
};

// The length, direction and heading of a segment of differences dx, dy.
struct MoveSegment {
    double length = 0.0;
    double direction = 0.0;
    double heading = 0.0;
};
MoveSegment MoveSegmentOf(double dx, double dy);

// One frame of a move: the route point whose segment it lies on and the
// marker's world position.
struct MoveFrame {
    int point = 0;
    double x = 0.0;
    double y = 0.0;
};
// The frames of a move over the prepared route in `frames` frames: spaced by
// route length / frames, the last exactly on the last point. None for a
// route length of 0, fewer than two points or no frames.
std::vector<MoveFrame> MoveFrameSchedule(const std::vector<MovePoint>& route, double routeLength, int frames);

// The scales of a zoom, spaced evenly in log10 between the two ends; zoom
// method 1 zooms in (coarse to fine), 2 out. None when the ends are equal.
std::vector<double> ZoomFrameScales(int zoomMethod, int minScale, int maxScale, int frames);

// The spacing choice for a timed GPX or NMEA route: 1 time, 2 distance,
// anything else cancel. Replaceable for tests; the default asks with
// CCMsgSelectDlg.
using RouteSpacingChooser = std::function<int(const std::string& caption, const std::string& prompt)>;
RouteSpacingChooser SetRouteSpacingChooser(RouteSpacingChooser chooser);
int ChooseRouteSpacing(const std::string& caption, const std::string& prompt);

// The ffmpeg program: beside the program, else on PATH; empty when none.
// Replaceable for tests.
using MovieEncoderLocator = std::function<QString()>;
MovieEncoderLocator SetMovieEncoderLocator(MovieEncoderLocator locator);
QString FindMovieEncoder();

// A movie path may be written only when it names a ".mp4" file.
bool MovieTargetAcceptable(const std::string& path);
// Paths chosen in the settings dialog since the program started: replacing
// one of them asks nothing.
void NoteChosenMoviePath(const std::string& path);
bool MoviePathChosen(const std::string& path);

// Joins the frames p%05d.png of `frameFolder` into `target` through a
// temporary file beside it, renamed into place only when ffmpeg ended well
// and wrote something. An empty text on success, else the Japanese reason;
// the target is then unchanged.
QString EncodeMovieFrames(const QString& encoder, const QString& frameFolder, int fps, const std::string& target);

class CMapMove : public CVectorObj {
public:
    CMapMove();
    ~CMapMove() override;

    int ViewMethod = 1;  // 1 screen, 2 MP4
    int MoveMethod = 1;  // 1 marker, 2 background, 3 zoom
    int ZoomMethod = 1;  // 1 in, 2 out
    int RouteKind = 0;   // see Open
    int PenStyle = 2;
    int PenWidth = 4;
    COLORREF PenColor = 0;
    int MarkerOn = 1;
    std::string IconFileName;
    int AVIIconWidth = 32;
    int AVIIconHeight = 32;
    COLORREF AVIIconTrColor = RGB(64, 96, 128);
    int ZoomMinScale = 1000000; // coarse end, m/cm
    int ZoomMaxScale = 1000;    // fine end, m/cm
    std::string MP4FileName;
    int AVIWidth = 1920;
    int AVIHeight = 1080;
    int DataInterval = 0; // 0 ask, 1 time, 2 distance
    int AVISec = 10;
    int AVIFps = 30;
    double RouteLength = 0.0;
    std::vector<MovePoint> Route;
    std::string FileType;  // "gpx", "log", "shp"
    int SourceCode = 0;    // 0 Shape, 1 NMEA log, 4 GPX
    int PointCount = 0;    // the reader's count

    // Pauses of the frame loop; tests set them to 0.
    int ScreenFramePauseMs = 100;
    int SavedFramePauseMs = 500;
    // The last frame a run composed (screen or file), for a look.
    QImage LastFrame;
    int FramesMade = 0;
    QString LastStatus;  // the last status text of a run
    QString FrameFolder; // the frame folder of the last MP4 run (removed at its end)

    BOOL Open(const std::string& path) override;
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    int EditStyle() override { return EditSettings(); }
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetShapeType() override { return 155; }

    // The settings dialog on `view` (the application's when null).
    BOOL EditSettings(CMapView* view = nullptr);
    // What OK of the dialog does with its values.
    void ApplySettings(const MapMoveSettings& settings, CMapView* view);
    // Starts a run on the view; ignored while one of this layer is going.
    void StartMovie(CMapView* view);
    bool Running() const { return m_running; }

    // --- Route readers: the count read, -1 when the file cannot be read.
    int DetectGpxRouteKind(const std::string& path);
    int ReadGpxTimedRoute(const std::string& path);
    int ReadGpxRoute(const std::string& path);
    int ReadLogRoute(const std::string& path);
    static int TestShapeRoute(const std::string& path);
    int ReadShapeRoute(const std::string& path);

    // --- Preparation of a run
    // Headings on the ellipsoid when `view` has a coordinate system.
    void PrepareShapeRoute(CDrawCtrl* view = nullptr);
    void PrepareGeoRoute(CDrawCtrl* view);
    // False when a point's date is invalid.
    bool PrepareTimedRoute(CDrawCtrl* view);

    // The run itself, on the calling thread (the worker's body).
    void RunMovie(CMapView* view);

private:
    friend int MovieThreadProc(CMapMove* layer);
    struct Run;

    int ReadGpxTrack(const std::string& path, bool timed);
    void WidenBounds(double x, double y, bool first);
    void StopAndWait();

    CMapView* m_view = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stop {false};
};

// The worker's entry; returns 0.
int MovieThreadProc(CMapMove* layer);
