/*
 * Receives positions from a serial GPS receiver for a map layer, on a work thread that shares the
 * layer's fields with the user interface. Each pass of ReceiveLoop copies settings through
 * TakeSnapshot, feeds the waiting bytes to the epoch reader, lets HandleEpoch count and log the
 * usable fixes, and hands the newest to ShowFix, which draws it and keeps it as the start of the
 * next line. m_running asks the thread to stop and m_finished says that it has; a new receive
 * starts only after that. Once the loop ends, ConvertLogToGpx may turn the log into GPX, still on
 * the work thread.
 */
#include "viewer/gps/receiver/gps_com.h"

#include "platform/desktop/message_box.h"
#include "platform/nmea/nmea_parser.h"
#include "platform/system/comm_port.h"
#include "platform/system/ends_with.h"
#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/system/ui_thread_call.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/gps/gpx/accepted_paths.h"
#include "viewer/gps/gpx/gpx_file.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/receiver/gps_com_dlg.h"
#include "viewer/gps/receiver/gps_com_wait.h"
#include "viewer/layer/work_file_context.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/view/map_view.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPolygonF>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kEdgePixels = 10;
// A pass drains at most this much, so that a flood cannot hold the thread.
constexpr int kMostBytesPerPass = 64 * 1024;

// The settings dialog writes PortNo and Baudrate under this same section name. Both must agree, or
// a new layer would not start with the port and rate chosen last.
const QString kSection = QStringLiteral("GPSCom");

// One set for the whole program, built at the first call, so that a target accepted through one
// layer counts as accepted for every other.
AcceptedPaths& AcceptedTargets()
{
    static AcceptedPaths targets;
    return targets;
}

QString DefaultGpxPath()
{
    return platform::UserDataFolder() + QStringLiteral("/temp.gpx");
}

// Works on the absolute value, so the caller has to show the sign by other means. 139.7625 gives
// 139 degrees, 0.7625 * 60 = 45.75 cut to 45 minutes, and (139.7625 - 139.75) * 3600 = 45 seconds.
void SplitDegrees(double value, int* degrees, int* minutes, double* seconds)
{
    const double a = std::fabs(value);
    *degrees = static_cast<int>(a);
    *minutes = static_cast<int>((a - *degrees) * 60.0);
    *seconds = (a - (*minutes / 60.0 + *degrees)) * 3600.0;
}

} // namespace

// The settings the work thread needs, copied in one go on the user-interface thread, so that the
// work thread does not read the layer's fields while a dialog changes them.
struct CGPSCom::Snapshot {
    int portNumber = 0;
    int baudRate = 0;
    int saveInterval = 0;
    std::string iconFile;
    int iconWidth = 32;
    int iconHeight = 32;
    COLORREF iconKey = 0;
};

CGPSCom::CGPSCom()
{
    Name = "Serial GPS Rout";
    FileName = "GPS Layer";
    Index = 156;
    LayerKind = 156;
    // The profile holds the whole name: "COM3" loses its first three characters and gives 3. Text
    // without digits after them gives 0.
    const QString port = platform::GetProfileString(kSection, QStringLiteral("PortNo"), QStringLiteral("COM3"));
    PortNumber = std::atoi(port.mid(3).toLatin1().constData());
    BaudRate = std::atoi(
        platform::GetProfileString(kSection, QStringLiteral("Baudrate"), QStringLiteral("9600")).toLatin1().constData());
    // The default target counts as accepted from the start, so the conversion replaces an earlier
    // temp.gpx without a question.
    SaveName = DefaultGpxPath().toStdString();
    AcceptGpxTarget(SaveName);
    const QString folder = platform::UserDataFolder();
    // Without a user data folder LogFilePath stays empty, and ConvertLogToGpx then finds no log
    // and returns. The name is made once per layer object, so all its receives share one log path.
    if (!folder.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        LogFilePath = (folder + QStringLiteral("/Rout") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                       QStringLiteral(".txt"))
                          .toStdString();
    }
    IconFileName = (platform::ProgramFolder() + QStringLiteral("/bmp/Airplane3.bmp")).toStdString();
}

// The thread uses this object up to its last step, the conversion included, so it must have ended
// before the members go.
CGPSCom::~CGPSCom()
{
    StopReceiving();
}

// There is no file to load: the path is ignored and opening succeeds whether or not a receiver is
// connected.
BOOL CGPSCom::Open(const std::string&)
{
    FileName = "GPS Layer";
    return TRUE;
}

void CGPSCom::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    // The inset and the text offset follow the screen's scale, as the text
    // layer's "TXT" does.
    const int inset = TruncToInt(2 * ScreenScale);
    const int middle = (rect.top + rect.bottom) / 2;
    painter->save();
    // The sample line has a fixed width of 2, so the legend shows the colour and style of the
    // track but not its PenWidth.
    painter->setPen(QPen(ColorFromRef(PenColor), 2, PenStyle == 0 ? Qt::SolidLine : QtPenStyle(PenStyle), Qt::FlatCap));
    painter->drawLine(rect.left + inset, middle, rect.right - inset, middle);
    decoration::EnsureFontSubstitutes();
    LOGFONT font;
    font.lfHeight = 10;
    font.lfWeight = 400;
    font.lfFaceName = "Arial";
    DrawAlignedText(*painter, QFontOfLogFont(font, dc->Device()), 0, TruncToInt(rect.left - 2 * ScreenScale),
                    TruncToInt(rect.top + 4 * ScreenScale), QStringLiteral("GPS"), 0, false, 0, RGB(0, 0, 0));
    painter->restore();
}

// The dialog works on its own copy of the settings, and the layer's fields change only after it
// closes with something other than IDCANCEL. A receive under way sees the new save interval on its
// next pass and the new pen at the next line, but keeps the port, rate and icon it started with.
int CGPSCom::EditStyle()
{
    CGPSComDlg dialog;
    GpsComSettings& s = dialog.Settings;
    s.portNumber = PortNumber;
    s.baudRate = BaudRate;
    s.saveFlag = SaveFlag;
    s.saveInterval = SaveInterval;
    s.saveName = SaveName;
    s.iconFile = IconFileName;
    s.iconSize = IconWidth;
    s.transparentColor = IconTrColor;
    s.penStyle = PenStyle;
    s.penWidth = PenWidth;
    s.penColor = PenColor;
    if (dialog.DoModal() == IDCANCEL) {
        // The port and rate went to the profile when chosen; the layer takes
        // them at its next construction only.
        return FALSE;
    }
    PortNumber = s.portNumber;
    BaudRate = s.baudRate;
    SaveFlag = s.saveFlag;
    SaveInterval = s.saveInterval;
    SaveName = s.saveName;
    AcceptGpxTarget(SaveName);
    IconFileName = s.iconFile;
    // The dialog knows a single size, taken from the width. A 48 by 32 icon from a work file
    // therefore becomes 48 by 48 once the dialog is accepted.
    IconWidth = s.iconSize;
    IconHeight = s.iconSize;
    IconTrColor = s.transparentColor;
    PenStyle = s.penStyle;
    PenWidth = s.penWidth;
    PenColor = s.penColor;
    return TRUE;
}

// Reads the elements WriteXml writes, by the same names; a name changed in one must change in the
// other.
void CGPSCom::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    FileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    PortNumber = ReadXmlInt(layer, "ComPort");
    BaudRate = static_cast<int>(ReadXmlDecimal(layer, "ComBaudrate"));
    SaveFlag = ReadXmlInt(layer, "GPSSaveFlag");
    // The name is deliberately not passed to AcceptGpxTarget here: ConvertLogToGpx asks before it
    // replaces an existing file that only a work file has named.
    SaveName = ReadXmlText(layer, "GPSSaveName");
    SaveInterval = ReadXmlInt(layer, "GPSSaveInterval");
    // The counterpart of StoredPath in WriteXml. The two must stay paired, or the icon path
    // written would not be the one read back.
    IconFileName = WorkFileContext::ResolvePath(ReadXmlText(layer, "GPSIconFileName"));
    IconWidth = ReadXmlInt(layer, "GPSIconWidth", 0, kMaxXmlDrawSize);
    IconHeight = ReadXmlInt(layer, "GPSIconHeight", 0, kMaxXmlDrawSize);
    IconTrColor = ReadXmlColor(layer, "GPSIconTrColor");
    PenStyle = ReadXmlInt(layer, "PenStyle");
    PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    PenColor = ReadXmlColor(layer, "PenColor");
}

void CGPSCom::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", Name);
    AppendXmlInt(layer, "View", View);
    // Index and FileName are written as constants rather than from the fields, so a different
    // FileName read from a work file is not carried into the next one.
    AppendXmlInt(layer, "Index", 156);
    AppendXmlText(layer, "FileName", "GPS Layer");
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlDecimal(layer, "MinScale", MinScale, 2);
    AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
    AppendXmlInt(layer, "ComPort", PortNumber);
    AppendXmlInt(layer, "ComBaudrate", BaudRate);
    AppendXmlInt(layer, "GPSSaveFlag", SaveFlag);
    AppendXmlText(layer, "GPSSaveName", SaveName);
    AppendXmlInt(layer, "GPSSaveInterval", SaveInterval);
    AppendXmlText(layer, "GPSIconFileName", WorkFileContext::StoredPath(IconFileName));
    AppendXmlInt(layer, "GPSIconWidth", IconWidth);
    AppendXmlInt(layer, "GPSIconHeight", IconHeight);
    AppendXmlColor(layer, "GPSIconTrColor", IconTrColor);
    AppendXmlInt(layer, "PenStyle", PenStyle);
    AppendXmlInt(layer, "PenWidth", PenWidth);
    AppendXmlColor(layer, "PenColor", PenColor);
}

// --- Receiving ---------------------------------------------------------------

void CGPSCom::ToggleReceiving(CMapView* view)
{
    m_view = view;
    if (!m_finished) {
        m_running = false;
        return;
    }
    // A finished std::thread stays joinable until joined, and assigning a new thread over a
    // joinable one would terminate the program.
    if (m_thread.joinable())
        m_thread.join(); // it has returned already
    // Both flags are set before the thread exists: the loop tests m_running on its first pass, and
    // a second call right after this one must already see a receive under way.
    m_running = true;
    m_finished = false;
    m_thread = std::thread([this, view] {
        ReceiveLoop(view);
        m_finished = true;
    });
}

// The work thread hands steps to the user-interface thread and waits for them. A plain join from
// that thread would leave each waiting for the other, hence the join that dispatches events.
void CGPSCom::StopReceiving()
{
    m_running = false;
    gpscom::JoinDispatching(m_thread, m_finished);
}

// RunOnUiThread returns only after the lambda has run, which is what allows it to fill a local
// variable by reference. Called from ReceiveLoop at the start and again on every pass.
CGPSCom::Snapshot CGPSCom::TakeSnapshot() const
{
    Snapshot snapshot;
    platform::RunOnUiThread([&] {
        snapshot.portNumber = PortNumber;
        snapshot.baudRate = BaudRate;
        snapshot.saveInterval = SaveInterval;
        snapshot.iconFile = IconFileName;
        snapshot.iconWidth = IconWidth;
        snapshot.iconHeight = IconHeight;
        snapshot.iconKey = IconTrColor;
    });
    return snapshot;
}

// Runs from opening the port to converting the log. Port, rate and icon come from the snapshot
// taken here and hold for the whole receive; later snapshots matter only for the save interval.
int CGPSCom::ReceiveLoop(CMapView* view)
{
    const Snapshot start = TakeSnapshot();
    CommPort port;
    if (!port.Open(start.portNumber, start.baudRate)) {
        platform::RunOnUiThread([] { platform::AfxMessageBox(QStringLiteral("ポートを開けません。")); });
        return 0;
    }
    const QImage icon = PrepareIcon(start.iconFile, start.iconKey, start.iconWidth, start.iconHeight);
    // Forgetting the previous fix keeps the first line of this receive from starting at the last
    // position of an earlier one. The device rectangle is read once here and serves every edge
    // test of the receive.
    platform::RunOnUiThread([this, view] {
        m_view = view;
        m_hasPrevious = false;
        m_heading = 0.0;
        if (view)
            view->GetDeviceRect(&m_deviceLeft, &m_deviceTop, &m_deviceRight, &m_deviceBottom);
    });

    // The handler of the pass running; the reader outlives the passes.
    std::function<void(const platform::NmeaInfo&)> onEpoch;
    platform::NmeaEpochReader epochs([&onEpoch](const platform::NmeaInfo& epoch) { onEpoch(epoch); });
    // Counts usable fixes over the whole receive, across passes, and starts again at 0 with the
    // next one.
    int counter = 0;
    char buffer[256];
    // Silence, sentences without a usable fix (a tunnel) or an error leave
    // the last position on the map; the user is told that it is old, and
    // once the device is gone the receive ends.
    auto lastArrival = std::chrono::steady_clock::now();
    auto lastFix = lastArrival;
    int toldSilentSeconds = 0;
    int toldNoFixSeconds = 0;
    bool toldError = false;
    bool hadFix = false;
    bool fixLost = false;
    const auto secondsSince = [](std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then) {
        // At least 1, so that a limit below one second still exceeds the told value of 0 and gives
        // a message. 0.4 seconds counts as 1, 5.9 as 5.
        return std::max(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - then).count()), 1);
    };
    while (m_running) {
        const Snapshot settings = TakeSnapshot();
        Fix newest;
        bool fresh = false;
        bool withoutFix = false;
        // The handler refers to the locals of this pass, so it is set anew on each pass and the
        // reader may be fed or flushed only below this point, within the same pass.
        onEpoch = [&](const platform::NmeaInfo& epoch) {
            if (HandleEpoch(epoch, settings, &counter, &newest)) {
                fresh = true;
                withoutFix = false;
            } else {
                // fresh is left as it is. After a usable epoch and then one without a fix both
                // flags are true, so the position is drawn first and the loss told after it. In
                // the opposite order only fresh remains.
                withoutFix = true;
            }
        };
        int total = 0;
        int count = 0;
        // The count left by the last read tells how the loop ended: 0 when nothing more was
        // waiting, negative on an error. The checks for a lost device and for a port error below
        // rely on it.
        while (total < kMostBytesPerPass && (count = port.Read(buffer, sizeof buffer)) > 0) {
            total += count;
            epochs.Feed(std::string_view(buffer, static_cast<size_t>(count)));
        }
        if (total == 0)
            epochs.Flush();
        if (fresh) {
            // Remembers whether this fix ends a loss before the mark is cleared, since ShowFix
            // words the status accordingly.
            const bool returned = fixLost;
            fixLost = false;
            hadFix = true;
            platform::RunOnUiThread([&] { ShowFix(newest, icon, returned); });
        }
        // The newest epoch of the pass had no fix: said at once, as the
        // points stop there; the seconds without one are told from the limit.
        if (withoutFix && hadFix && !fixLost) {
            fixLost = true;
            platform::RunOnUiThread([&] {
                SetStatus(QStringLiteral("GPS受信機の測位が途切れました。") + OldPositionText());
            });
        }
        // Gone is asked only after a failed read. Leaving by break still reaches the conversion
        // below, so the fixes logged before the device went are not left out.
        if (count < 0 && port.Gone()) {
            const std::string device = platform::CommPortDevice(start.portNumber);
            platform::RunOnUiThread([&] {
                const QString text = QStringLiteral("GPS受信機（COM%1 %2）との接続が切れました。受信を終了します。")
                                         .arg(start.portNumber)
                                         .arg(QString::fromStdString(device));
                SetStatus(text + OldPositionText());
                platform::AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            });
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (fresh) {
            lastFix = now;
            toldNoFixSeconds = 0;
        }
        if (total > 0) {
            lastArrival = now;
            toldSilentSeconds = 0;
            toldError = false;
            // lastFix begins at the start of the receive, so a receiver that has not had a fix at
            // all is reported here too, although the message above needs an earlier fix. The told
            // value lets each whole second through once: after 5.2 seconds 5 is told, at 5.4
            // nothing, at 6.1 the 6.
            if (now - lastFix >= gpscom::SilenceLimit() && secondsSince(now, lastFix) > toldNoFixSeconds) {
                toldNoFixSeconds = secondsSince(now, lastFix);
                platform::RunOnUiThread([&] {
                    SetStatus(QStringLiteral("GPS受信機から%1秒間測位できた位置がありません。").arg(toldNoFixSeconds)
                              + OldPositionText());
                });
            }
        } else if (count < 0 && !toldError) {
            // An error is told once until data arrives again. While it lasts, later passes fall
            // through to the silence branch and count the seconds.
            toldError = true;
            platform::RunOnUiThread([&] {
                SetStatus(QStringLiteral("GPS受信機のポートにエラーが起きました。") + OldPositionText());
            });
        } else if (now - lastArrival >= gpscom::SilenceLimit()) {
            const int seconds = secondsSince(now, lastArrival);
            if (seconds > toldSilentSeconds) {
                toldSilentSeconds = seconds;
                platform::RunOnUiThread([&] {
                    SetStatus(QStringLiteral("GPS受信機から%1秒間データがありません。").arg(toldSilentSeconds)
                              + OldPositionText());
                });
            }
        }
        // After a pass with a fix the thread rests a full interval; otherwise it looks again after
        // a tenth of it, so that the next fix is not kept waiting.
        gpscom::SleepWhile(m_running, fresh ? gpscom::PassInterval() : gpscom::PassInterval() / 10);
    }
    port.Close();

    bool convert = false;
    // SaveFlag is read at the end and not taken from the first snapshot, so a change made during
    // the receive still decides.
    platform::RunOnUiThread([&] { convert = SaveFlag == 1; });
    if (convert)
        ConvertLogToGpx();
    return 1;
}

// Runs on the work thread, inside Feed or Flush. An epoch without a usable fix returns false and
// leaves both the counter and newest untouched; of several usable ones in a pass the last stays in
// newest, while each is counted and may be logged.
bool CGPSCom::HandleEpoch(const platform::NmeaInfo& epoch, const Snapshot& settings, int* counter, Fix* newest)
{
    if (!platform::NmeaFixUsable(epoch))
        return false;
    ++*counter;
    Fix fix;
    fix.lon = platform::NmeaToDegrees(epoch.lon);
    fix.lat = platform::NmeaToDegrees(epoch.lat);
    fix.elevation = epoch.elevation;
    fix.hasCourse = epoch.epochCourse && std::isfinite(epoch.direction);
    fix.course = epoch.direction;
    // The interval counts fixes, not time: 5 logs the 5th, 10th and 15th. Zero or less logs
    // nothing, and the first test also keeps the remainder from dividing by zero.
    if (settings.saveInterval > 0 && *counter % settings.saveInterval == 0) {
        const GpsLogTime time {true,        epoch.year,   epoch.month,  epoch.day,
                               epoch.hour,  epoch.minute, epoch.second, epoch.hundredths};
        AppendLogLine(*counter, fix.lon, fix.lat, fix.elevation, time);
    }
    *newest = fix;
    return true;
}

// The order matters: recentre if needed, write the status, extend the track in the back buffer,
// copy the buffer to the window, then put the marker on the window. The first fix of a receive has
// no line or marker yet and only becomes the previous one.
void CGPSCom::ShowFix(const Fix& fix, const QImage& icon, bool returned)
{
    CMapView* view = m_view;
    const QString position = (returned ? QStringLiteral("GPS受信機の測位が戻りました：") : QString())
        + FormatPositionText(fix.lon, fix.lat, fix.elevation);
    // Without a map to draw on the position is only told; m_previous keeps the last fix that
    // reached the drawing.
    if (!view || !view->HasBackBuffer()) {
        SetStatus(position);
        return;
    }
    double x = 0.0, y = 0.0;
    GpxMapPosition(view, fix.lat, fix.lon, &x, &y);
    int px = 0, py = 0;
    view->WorldToDevice(x, y, &px, &py);
    // With a right edge of 800, a fix at 790 stays and one at 791 recentres; on the left and top,
    // 10 stays and 9 recentres.
    if (px < kEdgePixels || py < kEdgePixels || px > m_deviceRight - kEdgePixels ||
        py > m_deviceBottom - kEdgePixels) {
        double cx = 0.0, cy = 0.0;
        view->DeviceToWorld(px, py, &cx, &cy);
        view->SetWorldCenter(cx, cy);
        view->RedrawAll = 1;
        view->RedrawNow();
        view->SetOutputDC(view->GetWindowDC());
        view->BlitBuffer();
        // The recentred view maps the same position to other pixels, so the line and the marker
        // need them computed again.
        view->WorldToDevice(x, y, &px, &py);
    }
    // After a recentring, whose redraw writes the status texts afresh.
    SetStatus(position);
    if (m_hasPrevious) {
        // Both ends from the view as it is now, so that a recentred map
        // still joins the track to the new position.
        double prevX = 0.0, prevY = 0.0;
        GpxMapPosition(view, m_previous.lat, m_previous.lon, &prevX, &prevY);
        int fromX = 0, fromY = 0;
        view->WorldToDevice(prevX, prevY, &fromX, &fromY);
        DeviceContext* back = view->GetBackBufferDC();
        const bool wasPainting = back->IsPainting();
        if (QPainter* painter = back->Painter()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(ColorFromRef(PenColor), std::max(PenWidth, 1), QtPenStyle(PenStyle), Qt::FlatCap));
            painter->drawLine(fromX, fromY, px, py);
            painter->restore();
            // Ends the painting only if none was under way before, so that a painter begun by
            // someone else stays usable.
            if (!wasPainting)
                back->EndPainting();
        }
        view->SetOutputDC(view->GetWindowDC());
        // Copying the buffer also wipes the marker of the previous fix from the window, so the new
        // marker has to be drawn after this.
        view->BlitBuffer();
        // The course the receiver measured, else the one between the fixes;
        // a receiver standing still keeps the icon as it was.
        if (fix.hasCourse)
            m_heading = std::fmod(std::fmod(fix.course, 360.0) + 360.0, 360.0) * kPi / 180.0;
        else if (fix.lon != m_previous.lon || fix.lat != m_previous.lat)
            m_heading = Heading(m_previous.lon, m_previous.lat, fix.lon, fix.lat);
        const double heading = m_heading;
        DeviceContext* window = view->GetWindowDC();
        const bool windowPainting = window->IsPainting();
        if (QPainter* painter = window->Painter(); painter && !icon.isNull()) {
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->translate(px, py);
            // Qt turns clockwise in degrees on a y axis pointing down, which matches a heading
            // counted clockwise from north. The icon picture must therefore point up.
            painter->rotate(heading * 180.0 / kPi);
            painter->drawImage(QPointF(-icon.width() / 2.0, -icon.height() / 2.0), icon);
            painter->restore();
            if (!windowPainting)
                window->EndPainting();
        }
        view->update();
    }
    // Stored last, because the line and the heading above still need the fix before this one.
    m_previous = fix;
    m_hasPrevious = true;
}

// Reads the fix ShowFix stored, so the callers build the text inside their RunOnUiThread steps.
QString CGPSCom::OldPositionText() const
{
    return m_hasPrevious ? QStringLiteral("表示中の位置は古い位置です：")
                               + FormatPositionText(m_previous.lon, m_previous.lat, m_previous.elevation)
                         : QString();
}

void CGPSCom::SetStatus(const QString& text) const
{
    if (m_view && m_view->ProgStatusBar)
        m_view->ProgStatusBar->SetPaneText(0, text);
}

// The letters carry the sign that SplitDegrees drops: a longitude of -0.5 reads W, 0 degrees, 30
// minutes. Fixed field widths pad short numbers with blanks, 5 seconds becoming " 5.00".
QString CGPSCom::FormatPositionText(double lon, double lat, double elevation)
{
    int lonD = 0, lonM = 0, latD = 0, latM = 0;
    double lonS = 0.0, latS = 0.0;
    SplitDegrees(lon, &lonD, &lonM, &lonS);
    SplitDegrees(lat, &latD, &latM, &latS);
    const QString east = lon > 0.0 ? QStringLiteral("E") : QStringLiteral("W");
    const QString north = lat > 0.0 ? QStringLiteral("N") : QStringLiteral("S");
    const QString degree = QString(QChar(0xFF9F));
    return east + QString::asprintf("%3d", lonD) + degree + QString::asprintf("%2d'%5.2f\" ", lonM, lonS) + north +
           QString::asprintf("%2d", latD) + degree + QString::asprintf("%2d'%5.2f\" %0.2fm", latM, latS, elevation);
}

// The azimuth comes in degrees and is turned into radians, 90 giving about 1.5708; ShowFix turns
// it back into degrees for the painter.
double CGPSCom::Heading(double fromLon, double fromLat, double toLon, double toLat)
{
    // Degrees of longitude shrink towards the poles: their ratio to degrees
    // of latitude is no direction on the ground.
    return GeodesicAzimuth({fromLon, fromLat}, {toLon, toLat}, kWgs84A, kWgs84InvF) * kPi / 180.0;
}

// Depends on nothing in the layer, so ReceiveLoop can call it on the work thread with snapshot
// values.
QImage CGPSCom::PrepareIcon(const std::string& path, COLORREF key, int width, int height)
{
    // A work file may hold a size of 0, which would give an empty image; the limits turn 0 into 1
    // and 1000 into 512.
    width = std::clamp(width, 1, 512);
    height = std::clamp(height, 1, 512);
    QImage loaded(QString::fromStdString(path));
    if (loaded.isNull()) {
        // A missing or unreadable file still shows where the receiver is.
        QImage arrow(width, height, QImage::Format_ARGB32_Premultiplied);
        arrow.fill(Qt::transparent);
        QPainter painter(&arrow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(QColor(200, 0, 0));
        // An arrow head pointing up, as rotation expects. At 32 by 32 its tip is at (16, 1.28),
        // the rear corners at height 28.48 and the notch between them at 22.08.
        painter.drawPolygon(QPolygonF({QPointF(width * 0.5, height * 0.04), QPointF(width * 0.81, height * 0.89),
                                       QPointF(width * 0.5, height * 0.69), QPointF(width * 0.19, height * 0.89)}));
        return arrow;
    }
    // Four bytes per pixel with alpha, whatever the file held; the row access as QRgb below
    // depends on it.
    QImage keyed = loaded.convertToFormat(QImage::Format_ARGB32);
    // COLORREF keeps red in the lowest byte and QRgb keeps blue there, so the parts are taken out
    // singly: 0x806040 becomes red 0x40, green 0x60, blue 0x80, that is 0x406080.
    const QRgb keyColour = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int row = 0; row < keyed.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(row));
        for (int column = 0; column < keyed.width(); ++column) {
            // Alpha is left out of the comparison, and only the exact colour matches. This runs
            // before the smooth scaling, which would blend the key colour into its neighbours and
            // leave a coloured rim.
            if ((line[column] & 0xFFFFFF) == (keyColour & 0xFFFFFF))
                line[column] = 0;
        }
    }
    return keyed.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// --- Log ---------------------------------------------------------------------

int CGPSCom::AppendLogLine(int counter, double lon, double lat, double elevation, const GpsLogTime& time)
{
    // A log that cannot be written loses the line; the receive goes on.
    AppendGpsLogFile(LogFilePath, GpsLogLine(counter, lon, lat, elevation, time));
    return 1;
}

void CGPSCom::AcceptGpxTarget(const std::string& path)
{
    AcceptedTargets().Accept(path);
}

bool CGPSCom::IsAcceptedGpxTarget(const std::string& path)
{
    return AcceptedTargets().Accepted(path);
}

// Called on the work thread at the end of ReceiveLoop, so the target is fetched and every message
// shown through the user-interface thread. Without a log, for instance after a receive with no fix
// logged, it ends without a word.
void CGPSCom::ConvertLogToGpx()
{
    std::string target;
    platform::RunOnUiThread([&] { target = SaveName; });
    const QString shown = QString::fromStdString(target);
    if (!QFileInfo::exists(QString::fromStdString(LogFilePath)))
        return;
    // A work file from elsewhere names the file replaced: only a GPX, and a
    // file the user did not name here is replaced only when they agree.
    if (!platform::EndsWithNoCase(target, ".gpx")) {
        platform::RunOnUiThread([&] {
            SetStatus(QStringLiteral("GPXファイル名ではないため、受信ログを変換しませんでした：") + shown);
        });
        return;
    }
    if (QFileInfo::exists(shown) && !IsAcceptedGpxTarget(target)) {
        // Starts as a refusal, so only an explicit yes lets the file be replaced.
        int answer = IDNO;
        platform::RunOnUiThread([&] {
            answer = platform::AfxMessageBox(
                QStringLiteral("「") + shown + QStringLiteral("」を受信ログのGPXで置き換えますか？"), MB_YESNO);
        });
        if (answer != IDYES) {
            platform::RunOnUiThread([&] { SetStatus(QStringLiteral("受信ログのGPX変換を取り消しました。")); });
            return;
        }
        // Remembered for the rest of the program run, so the next conversion into the same file
        // does not ask again.
        AcceptGpxTarget(target);
    }
    const GpsLogConversion result = ConvertGpsLogFile(LogFilePath, target);
    QString text;
    switch (result) {
    case GpsLogConversion::Written: text = QStringLiteral("受信ログをGPXに保存しました：") + shown; break;
    case GpsLogConversion::NoLog: return;
    case GpsLogConversion::Unreadable:
        text = QStringLiteral("受信ログを読み込めませんでした：") + QString::fromStdString(LogFilePath);
        break;
    case GpsLogConversion::WriteFailed: text = QStringLiteral("GPXファイルを書き込めませんでした：") + shown; break;
    }
    platform::RunOnUiThread([&] { SetStatus(text); });
}
