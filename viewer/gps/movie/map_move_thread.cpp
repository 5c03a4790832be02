// The movie run: route preparation, the frame procedures on the screen or
// into PNG frames, and the MP4 encoding. Runs on the layer's worker; every
// step on the view goes through platform::RunOnUiThread.
#include "viewer/gps/movie/map_move.h"

#include "platform/desktop/message_box.h"
#include "platform/system/process.h"
#include "platform/system/ui_thread_call.h"
#include "viewer/canvas/device_context.h"
#include "viewer/gps/movie/map_move_dlg.h"
#include "viewer/layer/image_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/view/map_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

constexpr double kPi = std::numbers::pi;

void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// What one run holds: the view, its frame size set-up and the marker.
struct CMapMove::Run {
    CMapMove& layer;
    CMapView* view;
    QImage marker; // stretched, transparent pixels with alpha 0
    QString frameFolder;
    int saved = 0;

    void Ui(const std::function<void()>& work) { platform::RunOnUiThread(work); }

    void Status(const QString& text)
    {
        Ui([this, text] {
            layer.LastStatus = text;
            if (view->ProgStatusBar)
                view->ProgStatusBar->SetPaneText(0, text);
        });
    }

    void Progress(int value)
    {
        Ui([this, value] {
            if (view->ProgressBar)
                view->ProgressBar->setValue(value);
        });
    }

    // A full redraw of the map into the back buffer, with `before` run on
    // the view first and `after` (taking the picture) in the same step, so
    // that nothing of the window comes between. For a movie file the step
    // waits while the window is being sized (the view then draws nothing)
    // and first gives the view back the frame's size, which a resize of the
    // window during the run (its status texts can widen it) rebuilt.
    // False when the run was stopped meanwhile.
    bool DrawMap(const std::function<void()>& before, const std::function<void()>& after)
    {
        while (true) {
            bool drawn = false;
            Ui([&] {
                if (frame.active && view->Host() && !view->Host()->NotSizing())
                    return;
                HoldFrameSize();
                if (before)
                    before();
                view->RedrawNow();
                after();
                drawn = true;
            });
            if (drawn)
                return true;
            if (Stopped())
                return false;
            Pause(20);
        }
    }

    void Show(const QImage& frame)
    {
        Ui([&] {
            DeviceContext* dc = view->GetWindowDC();
            if (QPainter* painter = dc->Painter()) {
                painter->drawImage(0, 0, frame);
                dc->EndPainting();
            }
            view->update();
        });
    }

    bool Save(const QImage& frame, int number)
    {
        ++saved;
        return frame.convertToFormat(QImage::Format_RGB888)
            .save(frameFolder + QString::asprintf("/p%05d.png", number), "PNG");
    }

    void DrawRoute(QImage& frame, const std::vector<QPointF>& line)
    {
        if (line.size() < 2)
            return;
        QPainter painter(&frame);
        QPen pen(ColorFromRef(layer.PenColor), layer.PenWidth, QtPenStyle(layer.PenStyle), Qt::FlatCap);
        painter.setPen(pen);
        painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    }

    void DrawMarker(QImage& frame, QPointF at, double heading)
    {
        if (marker.isNull())
            return;
        QImage rotated(marker.size(), QImage::Format_ARGB32);
        rotated.fill(Qt::transparent);
        {
            QPainter painter(&rotated);
            painter.translate(marker.width() / 2.0, marker.height() / 2.0);
            painter.rotate(heading / kPi * 180.0); // clockwise on the screen
            painter.translate(-marker.width() / 2.0, -marker.height() / 2.0);
            painter.drawImage(0, 0, marker);
        }
        QPainter painter(&frame);
        painter.drawImage(QPointF(std::round(at.x()) - marker.width() / 2, std::round(at.y()) - marker.height() / 2),
                          rotated);
    }

    QPointF Device(double x, double y) const
    {
        int px = 0, py = 0;
        view->WorldToDevice(x, y, &px, &py);
        return QPointF(px, py);
    }

    // Frame-size set-up of the Record procedures; the view's geometry to
    // restore afterwards.
    struct Geometry {
        double left = 0, top = 0, right = 0, bottom = 0;
        int dl = 0, dt = 0, dr = 0, db = 0;
        double ppuX = 0, ppuY = 0;
    };
    Geometry BeginFrameSize(int w, int h)
    {
        Geometry g;
        Ui([&] {
            view->GetWorldRect(&g.left, &g.top, &g.right, &g.bottom);
            view->GetDeviceRect(&g.dl, &g.dt, &g.dr, &g.db);
            g.ppuX = view->PixelsPerUnitX;
            g.ppuY = view->PixelsPerUnitY;
            const int dw = g.dr - g.dl;
            const int dh = g.db - g.dt;
            frame.width = w;
            frame.height = h;
            view->DeviceToWorld((dw - w) / 2, (dh - h) / 2, &frame.left, &frame.top);
            view->DeviceToWorld((dw + w) / 2, (dh + h) / 2, &frame.right, &frame.bottom);
            frame.active = true;
            // A frame is a picture of its own, as an image export is: its
            // missing tiles are fetched and waited for, also those beyond
            // what the window shows.
            view->Exporting = 1;
            ApplyFrameSize();
        });
        return g;
    }

    // The frame's size and map rectangle of a movie file, set by
    // BeginFrameSize.
    struct FrameSize {
        bool active = false;
        int width = 0, height = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    FrameSize frame;

    void ApplyFrameSize()
    {
        view->ReleaseBackBuffer();
        view->CreateBackBuffer(view->GetWindowDC(), RECT {0, 0, frame.width, frame.height});
        view->SetDeviceRect(0, 0, frame.width, frame.height);
        view->SetWorldRect(frame.left, frame.top, frame.right, frame.bottom);
        view->SetOutputDC(view->GetBackBufferDC());
    }

    // User-interface thread: the frame's size again when something rebuilt
    // the view for the window.
    void HoldFrameSize()
    {
        if (!frame.active)
            return;
        int l = 0, t = 0, r = 0, b = 0;
        view->GetDeviceRect(&l, &t, &r, &b);
        if (view->BackBuffer().size() != QSize(frame.width, frame.height) || l != 0 || t != 0 || r != frame.width
            || b != frame.height)
            ApplyFrameSize();
        view->SetOutputDC(view->GetBackBufferDC());
    }
    // The view as it was before the frames: the frames' own size and scale
    // must not stay behind on the user's map.
    void EndFrameSize(const Geometry& g)
    {
        Ui([&] {
            frame.active = false;
            view->Exporting = 0;
            const auto lock = view->LockDrawing();
            view->ReleaseBackBuffer();
            view->CreateBackBuffer(view->GetWindowDC(), RECT {g.dl, g.dt, g.dr, g.db});
            view->SetOutputDC(view->GetWindowDC());
            view->SetDeviceRect(g.dl, g.dt, g.dr, g.db);
            view->SetWorldRect(g.left, g.top, g.right, g.bottom);
            view->PixelsPerUnitX = g.ppuX;
            view->PixelsPerUnitY = g.ppuY;
            // The window was sized during the run: its map takes the new size.
            if (!view->BufferFitsView())
                view->RebuildViewBuffer();
            view->RequestFullRedraw();
        });
    }

    bool Stopped() const { return layer.m_stop; }

    QString MoveStatus(bool timed, const MoveFrame& f, int made) const
    {
        const MovePoint& p = layer.Route[static_cast<std::size_t>(f.point)];
        const int last = static_cast<int>(layer.Route.size()) - 1;
        const double degrees = p.heading / kPi * 180.0;
        if (timed)
            return QString::asprintf("進行: %d/%d 方位角: %.0f 速度: %.1f フレーム数: %d", f.point, last, degrees,
                                     p.speed, made);
        return QString::asprintf("進行: %d/%d 方位角: %.0f フレーム数: %d", f.point, last, degrees, made);
    }

    static qint64 Seconds(const MovePoint& p)
    {
        return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second), Qt::LocalTime)
            .toSecsSinceEpoch();
    }

    // The marker moves over a map drawn once.
    void MarkerMove(bool record, bool timed)
    {
        const int n = layer.AVIFps * layer.AVISec;
        std::vector<MoveFrame> frames = MoveFrameSchedule(layer.Route, layer.RouteLength, n);
        // A track that runs backwards in time is not played.
        if (!record && timed && !layer.Route.empty() && Seconds(layer.Route.back()) < Seconds(layer.Route.front()))
            frames.clear();
        Geometry geometry;
        if (record)
            geometry = BeginFrameSize(layer.AVIWidth, layer.AVIHeight);
        // The map is drawn once, and the route and the marker's places are
        // taken on it in the same step.
        QImage back;
        std::vector<QPointF> points;
        std::vector<QPointF> places;
        DrawMap(nullptr, [&] {
            back = view->BackBuffer().copy();
            for (const MovePoint& p : layer.Route)
                points.push_back(Device(p.mapX, p.mapY));
            for (const MoveFrame& f : frames)
                places.push_back(Device(f.x, f.y));
        });
        if (record) {
            Status({});
            Progress(0);
        }
        int made = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const MoveFrame& f = frames[i];
            if (Stopped())
                break;
            if (!record)
                Pause(layer.ScreenFramePauseMs);
            QImage frame = back.copy();
            std::vector<QPointF> line(points.begin(), points.begin() + f.point);
            const QPointF at = places[i];
            line.push_back(at);
            DrawRoute(frame, line);
            DrawMarker(frame, at, layer.Route[static_cast<std::size_t>(f.point)].heading);
            ++made;
            layer.LastFrame = frame;
            layer.FramesMade = made;
            if (record) {
                Save(frame, made - 1);
                Status(QString::asprintf("静止画像保存: %d/%d 保存中...", made, n));
            } else {
                Show(frame);
                Status(MoveStatus(timed, f, made));
            }
        }
        if (record)
            EndFrameSize(geometry);
    }

    // The map moves under a marker held at the centre.
    void BackgroundMove(bool record)
    {
        const int n = layer.AVIFps * layer.AVISec;
        const std::vector<MoveFrame> frames = MoveFrameSchedule(layer.Route, layer.RouteLength, n);
        Geometry geometry;
        if (record)
            geometry = BeginFrameSize(layer.AVIWidth, layer.AVIHeight);
        int made = 0;
        for (const MoveFrame& f : frames) {
            if (Stopped())
                break;
            QImage frame;
            std::vector<QPointF> line;
            QPointF at;
            double cx = 0, cy = 0;
            const bool drawn = DrawMap(
                [&] {
                    // Through whole pixels, so that the marker sits on a pixel.
                    int px = 0, py = 0;
                    view->WorldToDevice(f.x, f.y, &px, &py);
                    view->DeviceToWorld(px, py, &cx, &cy);
                    view->SetWorldCenter(cx, cy);
                },
                [&] {
                    frame = view->BackBuffer().copy();
                    for (int i = 0; i < f.point; ++i)
                        line.push_back(Device(layer.Route[static_cast<std::size_t>(i)].mapX,
                                              layer.Route[static_cast<std::size_t>(i)].mapY));
                    at = Device(cx, cy);
                });
            if (!drawn)
                break;
            if (!record)
                Pause(layer.ScreenFramePauseMs);
            line.push_back(at);
            if (record || line.size() >= 2)
                DrawRoute(frame, line);
            DrawMarker(frame, at, layer.Route[static_cast<std::size_t>(f.point)].heading);
            ++made;
            layer.LastFrame = frame;
            layer.FramesMade = made;
            if (record) {
                Save(frame, made - 1);
                Pause(layer.SavedFramePauseMs);
                Status(QString::asprintf("静止画像保存: %d/%d 保存中...", made, n));
            } else {
                Show(frame);
                Status(QString::asprintf("画像: %d/%d 描画中...", made, n));
            }
        }
        if (record)
            EndFrameSize(geometry);
    }

    void Zoom(bool record)
    {
        const int n = layer.AVIFps * layer.AVISec;
        const std::vector<double> scales =
            ZoomFrameScales(layer.ZoomMethod, layer.ZoomMinScale, layer.ZoomMaxScale, n);
        double cx = 0, cy = 0;
        double keptScale = 0;
        Geometry geometry;
        Ui([&] {
            view->GetWorldCenter(&cx, &cy);
            keptScale = view->ComputeScale(view->GetWindowDC());
        });
        if (record) {
            geometry = BeginFrameSize(layer.AVIWidth, layer.AVIHeight);
            Ui([&] { view->SetWorldCenter(cx, cy); });
        }
        int g = 0;
        for (const double s : scales) {
            ++g;
            if (Stopped())
                break;
            const bool inRange = s >= layer.ZoomMaxScale && s <= layer.ZoomMinScale;
            if (!record && !inRange)
                continue; // a floating-point step outside the range is not shown
            QImage frame;
            const bool drawn = DrawMap(
                [&] {
                    view->SetScale(view->GetBackBufferDC(), s);
                    if (CImageObj* defined = view->Legend ? view->Legend->DefinedLayer() : nullptr) {
                        const int level = defined->FitLevelToScale(s);
                        if (!record && view->Host() && view->Host()->LevelSlider() && level > 0)
                            view->Host()->LevelSlider()->setValue(level);
                    }
                    view->SetWorldCenter(cx, cy);
                    view->ScaleBar.SetBarUnit(s > 1000 ? 9036 : 9001);
                },
                [&] {
                    frame = view->BackBuffer().copy();
                    if (!record) {
                        view->SetOutputDC(view->GetWindowDC());
                        view->BlitBuffer();
                        view->SetOutputDC(view->GetBackBufferDC());
                    }
                });
            if (!drawn)
                break;
            layer.LastFrame = frame;
            layer.FramesMade = g;
            if (record) {
                Save(frame, g);
                Pause(layer.SavedFramePauseMs);
            }
            Status(s > 1000 ? QString::asprintf("進行: %d/%d スケール：%0.0f km/cm", g, n, s / 1000)
                            : QString::asprintf("進行: %d/%d スケール：%0.0f m/cm", g, n, s));
        }
        if (record) {
            EndFrameSize(geometry);
            // The frames moved the background through its levels.
            Ui([&] {
                if (CImageObj* defined = view->Legend ? view->Legend->DefinedLayer() : nullptr) {
                    defined->FitLevelToScale(keptScale);
                    if (view->Host() && view->Host()->LevelSlider() && defined->GetLevel() > 0)
                        view->Host()->LevelSlider()->setValue(defined->GetLevel());
                }
            });
        }
    }
};

int MovieThreadProc(CMapMove* layer)
{
    layer->RunMovie(layer->m_view);
    layer->m_running = false;
    return 0;
}

void CMapMove::RunMovie(CMapView* view)
{
    Run run {*this, view, {}, {}, 0, {}};
    FramesMade = 0;
    LastFrame = QImage();
    if (MarkerOn)
        run.marker = MovieMarkerImage(IconFileName, AVIIconTrColor, AVIIconWidth, AVIIconHeight);
    const bool record = ViewMethod == 2;
    auto finish = [&] { run.Ui([&] { view->MouseMode = MouseTool::Pan; }); };

    std::unique_ptr<QTemporaryDir> frames;
    if (record) {
        if (!MovieTargetAcceptable(MP4FileName)) {
            run.Status(QString::fromUtf8("動画ファイルはMP4(.mp4)が必要です。"));
            return finish();
        }
        const QFileInfo target(QString::fromStdString(MP4FileName));
        if (!QDir().mkpath(target.absolutePath()))
            return finish();
        // A movie path that came with a work file replaces nothing unasked.
        if (target.exists() && !MoviePathChosen(MP4FileName)) {
            int answer = IDNO;
            run.Ui([&] {
                answer = platform::MessageBox(QString::fromUtf8("MP4ファイル存在します。上書きしますか。\n")
                                                  + target.absoluteFilePath(),
                                              QString::fromUtf8("ファイル上書きの問い合わせ"), MB_YESNO);
            });
            if (answer != IDYES)
                return finish();
            NoteChosenMoviePath(MP4FileName);
        }
        // A private folder per run: nothing of anyone else's is deleted.
        frames = std::make_unique<QTemporaryDir>();
        if (!frames->isValid())
            return finish();
        run.frameFolder = frames->path();
        FrameFolder = run.frameFolder;
    }

    bool prepared = true;
    run.Ui([&] {
        if (RouteKind == 1 || RouteKind == 2) {
            prepared = PrepareTimedRoute(view);
            DataInterval = 1;
        } else if (RouteKind == 3 || RouteKind == 4) {
            PrepareGeoRoute(view);
            DataInterval = 2;
        } else {
            PrepareShapeRoute(view);
            DataInterval = 2;
        }
    });
    if (!prepared)
        return finish();
    const bool timed = RouteKind == 1 || RouteKind == 2;
    const bool routeUsable = RouteKind > 0;

    if (!record && ViewMethod != 1)
        return finish();
    if (!record)
        run.Status(QString::fromUtf8("動画表示"));
    else
        run.Status(QString::fromUtf8("作業準備中:") + run.frameFolder);

    if (MoveMethod == 1 && routeUsable)
        run.MarkerMove(record, timed);
    else if (MoveMethod == 2 && routeUsable)
        run.BackgroundMove(record);
    else if (MoveMethod == 3 && (ZoomMethod == 1 || ZoomMethod == 2))
        run.Zoom(record);

    if (!record) {
        run.Status(QString::fromUtf8("動画表示終了"));
        run.Ui([&] { view->RequestFullRedraw(); });
        return finish();
    }
    run.Progress(0);
    if (m_stop)
        return finish();
    if (run.saved == 0) {
        run.Status(QString::fromUtf8("動画のフレームがありません。MP4ファイルは作成しません。"));
        return finish();
    }
    run.Status(QString::fromUtf8("動画MP4ファイル作成中...") + QString::fromStdString(MP4FileName));
    const QString failure = EncodeMovieFrames(FindMovieEncoder(), run.frameFolder, AVIFps, MP4FileName);
    run.Progress(0);
    if (!failure.isEmpty()) {
        run.Status(failure);
        return finish();
    }
    run.Status(QString::fromUtf8("MP4ファイル作成完了"));
    // Only the file this run wrote is opened.
    const QString movie = QFileInfo(QString::fromStdString(MP4FileName)).absoluteFilePath();
    run.Ui([&] { platform::ShellOpen(movie); });
    finish();
}
