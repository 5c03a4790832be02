#pragma once
// The serial GPS receiver layer (class code and kind 156, "Serial GPS
// Rout"): while receiving, a work thread reads the receiver's NMEA text,
// draws the growing track into the map view's back buffer, puts the marker
// turned to the heading on the window (never into the back buffer), shows
// the position in the status bar, recentres the map when the position comes
// within 10 pixels of an edge, logs every n-th fix (gps_log.h) and, when
// receiving ends with the log flag set, converts the log to GPX. A receiver
// that falls silent or whose port reports an error is told in the status
// bar with the shown position marked old; one that is unplugged ends the
// receive with a message.
//
// The thread keeps one NMEA epoch reader for the whole receive and drains
// every waiting byte on each pass; each complete epoch with a fix of its own
// (platform::NmeaFixUsable) is one fix (counted, logged), and the newest of
// a pass is the one drawn. Epochs without a fix add nothing; the status bar
// says when the fix is lost and when it comes back.
// Every drawing step, status text and message runs on the user-interface
// thread through platform::RunOnUiThread. The thread is stopped only
// through its running flag; whoever waits for it dispatches events.
//
// The layer draws nothing itself: a full redraw of the view removes the
// track drawn so far.

#include "viewer/gps/receiver/gps_log.h"
#include "viewer/layer/vector_obj.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CMapView;
class CommPort;
namespace platform {
struct NmeaInfo;
}

class CGPSCom : public CVectorObj {
public:
    CGPSCom();
    ~CGPSCom() override;

    int PortNumber = 3;
    int BaudRate = 9600;
    int SaveFlag = 0;
    std::string SaveName;
    int SaveInterval = 5;
    std::string LogFilePath;
    std::string IconFileName;
    int IconWidth = 32;
    int IconHeight = 32;
    COLORREF IconTrColor = 0x806040;
    int PenStyle = 0;
    int PenWidth = 1;
    COLORREF PenColor = 0xFF00;

    BOOL Open(const std::string& path) override;
    int Draw(CDrawCtrl*) override { return 1; }
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    int EditStyle() override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    // Starts a receive into the view, or stops the one running (it ends
    // after its current pass).
    void ToggleReceiving(CMapView* view);
    bool IsReceiving() const { return !m_finished; }
    // Stops a receive and waits for its thread, dispatching events.
    void StopReceiving();
    // The receive itself, on the work thread: 0 when the port cannot be
    // opened, else 1.
    int ReceiveLoop(CMapView* view);

    // "E139ﾟ45'30.00" N35ﾟ40'12.00" 25.50m": degrees and minutes cut, not
    // rounded; 0 counts as west and south.
    static QString FormatPositionText(double lon, double lat, double elevation);
    // Radians clockwise from north, [0, 2π): the start of the geodesic on
    // WGS84 from one position to the next (degrees); 0 for the same one.
    static double Heading(double fromLon, double fromLat, double toLon, double toLat);
    // The marker: the icon file keyed and scaled, or a drawn arrow when the
    // file cannot be read.
    static QImage PrepareIcon(const std::string& path, COLORREF key, int width, int height);

    int AppendLogLine(int counter, double lon, double lat, double elevation, const GpsLogTime& time);
    // Converts the log into SaveName; the outcome goes to the status bar.
    void ConvertLogToGpx();

    // A GPX target the user gave in the dialog (or accepted replacing) since
    // the program started: the conversion replaces it without asking.
    static void AcceptGpxTarget(const std::string& path);
    static bool IsAcceptedGpxTarget(const std::string& path);

    // The view whose status bar and map the receive uses.
    CMapView* ReceiveView() const { return m_view; }

private:
    struct Snapshot;
    struct Fix {
        double lon = 0.0;
        double lat = 0.0;
        double elevation = 0.0;
        bool hasCourse = false; // the receiver sent its true course
        double course = 0.0;    // degrees
    };
    Snapshot TakeSnapshot() const;
    bool HandleEpoch(const platform::NmeaInfo& epoch, const Snapshot& settings, int* counter, Fix* newest);
    // `returned`: the first fix after the fix was lost, which the status says.
    void ShowFix(const Fix& fix, const QImage& icon, bool returned); // user-interface thread
    void SetStatus(const QString& text) const;
    // "The position shown is old: <position>", empty before the first fix.
    QString OldPositionText() const; // user-interface thread

    CMapView* m_view = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_finished {true};
    int m_deviceLeft = 0, m_deviceTop = 0, m_deviceRight = 0, m_deviceBottom = 0;
    bool m_hasPrevious = false;
    Fix m_previous;
    double m_heading = 0.0;
};
