// A receive in Chartwise from a pseudo-terminal standing in for the
// receiver, through the map view's command.
#include "viewer/gps/receiver/gps_com.h"

#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/gps/receiver/gps_com_wait.h"
#include "viewer/gps/tests/sample_map_fixture.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/comm_port_pty.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace gpstest;
using platform::testing::PtyPair;

namespace {

std::string NmeaDegrees(double degrees, int width)
{
    const double a = std::fabs(degrees);
    const int d = static_cast<int>(a);
    char text[32];
    // The 7 in the format counts the point and the four decimals, which leaves two places for the
    // minutes: 5 minutes must come out as 05.0000, or the degrees before them would be read
    // wrongly.
    std::snprintf(text, sizeof text, "%0*d%07.4f", width, d, (a - d) * 60.0);
    return text;
}

// Filled by brace lists in the order longitude, latitude, elevation, second, so the order of the
// members matters; the last two may be left out.
struct Epoch {
    double lon, lat, ele;
    int second;         // of 2024-01-05 00:30
    // Printed with two digits, so it stays within 0 to 99; a tenth of a second is 10.
    int hundredths = 0;
    // Not owned: the tests pass string literals. An empty text leaves the course field empty in
    // both RMC and VTG.
    const char* course = "54.7";
};

// GGA, RMC and VTG of one epoch, as a receiver sends them.
std::string EpochText(const Epoch& e)
{
    char time[16];
    // Hour and minute are fixed, so the second must stay below 60; second 5 with no hundredths
    // gives "003005.00".
    std::snprintf(time, sizeof time, "0030%02d.%02d", e.second, e.hundredths);
    const std::string lat = NmeaDegrees(e.lat, 2) + ",N";
    const std::string lon = NmeaDegrees(e.lon, 3) + ",E";
    char ele[16];
    std::snprintf(ele, sizeof ele, "%.1f", e.ele);
    const std::string course = e.course;
    // The three sentences share one time and complete each other: GGA brings the elevation, RMC
    // the date (050124 is 5 January 2024) and the course, VTG the course again.
    return NmeaLine("GPGGA," + std::string(time) + "," + lat + "," + lon + ",1,08,0.9," + ele + ",M,39.4,M,,") +
           NmeaLine("GPRMC," + std::string(time) + ",A," + lat + "," + lon + ",0.5," + course + ",050124,,,A") +
           NmeaLine("GPVTG," + course + ",T,034.4,M,000.5,N,000.9,K");
}

// An epoch of a receiver that lost its fix (a tunnel): GGA quality 0 and RMC
// status V, position fields empty.
std::string LostEpochText(int second)
{
    char time[16];
    std::snprintf(time, sizeof time, "0030%02d.00", second);
    // Time and date go on running without a fix, so a reader that went by the clock alone would
    // still see new epochs here.
    return NmeaLine("GPGGA," + std::string(time) + ",,,,,0,00,99.9,,M,,M,,")
           + NmeaLine("GPRMC," + std::string(time) + ",V,,,,,,,050124,,,N");
}

// As a member of the fixture it lives from before SetUp until after TearDown, so the 40 ms
// interval is in force before a receive starts and is set to 0 once the window is gone.
class ShortPass {
public:
    ShortPass() { gpscom::SetPassInterval(std::chrono::milliseconds(40)); }
    ~ShortPass() { gpscom::SetPassInterval(std::chrono::milliseconds(0)); }
};

} // namespace

// Each test adds a receiver layer, then drives it by command 62118 and reads pane 0 of the status
// bar, or calls the conversion directly. The pseudo-terminal is a local of the test body and dies
// before TearDown closes the window, so a passing test has ended its receive before it returns.
class ReceiveInChartwise : public SampleMapTest {
protected:
    void SetUp() override
    {
        // Checked first because the base SetUp writes Chartwise.ini and the map settings into this
        // folder.
        ASSERT_TRUE(dir.isValid());
        // A fatal failure inside a called function leaves that function alone; this wrapper makes
        // SetUp return as well, before the window is used below.
        ASSERT_NO_FATAL_FAILURE(SampleMapTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenSampleMap(QSize(1000, 800), QSize(900, 700)));
        // Plain pointers into the window, which the base class owns and destroys in TearDown.
        frame = window.get();
        view = frame->View();
        // West, north, east, south. The fixes of the tests lie inside this rectangle, so their
        // markers fall within the window.
        view->SetWorldRect(139.745, 35.676, 139.765, 35.660);
        view->RedrawAll = 1;
        view->Invalidate();
        // Paints at once instead of waiting for the event loop, so the map is on screen before a
        // test starts.
        view->repaint();
        QApplication::processEvents();
    }

    // Adds the layer through the menu command and points its files into the scratch folder. It
    // returns a value, so the fatal ASSERT macros cannot be used here; it returns null instead,
    // and the tests assert on that.
    CGPSCom* AddReceiver(int port)
    {
        // "新規シリアルGPSレイヤー追加"
        EXPECT_TRUE(frame->Commands().Execute(62126));
        // The command is expected to put the new layer at the top of the legend, hence item 0.
        auto* layer = dynamic_cast<CGPSCom*>(CLegendView::LayerOf(frame->Legend()->topLevelItem(0)));
        EXPECT_NE(layer, nullptr);
        if (!layer)
            return nullptr;
        EXPECT_EQ(layer->LayerAlias, "GPS Layer");
        layer->PortNumber = port;
        layer->LogFilePath = dir.path().toStdString() + "/Rout.txt";
        layer->SaveName = dir.path().toStdString() + "/out.gpx";
        // Declares the path accepted beforehand. The test that sets a foreign SaveName without
        // this call gets a question instead.
        CGPSCom::AcceptGpxTarget(layer->SaveName);
        return layer;
    }

    // Without a status bar the text is empty, so a wait for some text runs on until it gives up
    // rather than dereferencing null.
    QString Status() const { return view->ProgStatusBar ? view->ProgStatusBar->GetPaneText(0) : QString(); }

    CMainFrame* frame = nullptr;
    CMapView* view = nullptr;
    ShortPass pass;
};

// Sends twelve fixes in one go, checks status, marker, log and GPX against them, then starts a
// second receive on the same port.
TEST_F(ReceiveInChartwise, DrawsTheNewestFixLogsEveryFifthAndWritesTheGpx)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // Must come before the start command, which opens port 9 by this mapping.
    pty.MapToPort(9);
    CGPSCom* layer = AddReceiver(9);
    ASSERT_NE(layer, nullptr);
    layer->SaveFlag = 1;
    // With 5, the fifth and tenth of the twelve fixes are logged, and the first column of a log
    // line carries that count.
    layer->SaveInterval = 5;
    layer->IconWidth = layer->IconHeight = 32;

    std::vector<Epoch> epochs;
    // Counted back from the last fix, so that i = 12 lies exactly on the position checked below.
    // For i = 5 the offsets are 7 * 0.0005 and 7 * 0.0003, which gives 139.754833, 35.667900 and
    // elevation 25.
    for (int i = 1; i <= 12; ++i)
        epochs.push_back({139.7583334 - (12 - i) * 0.0005, 35.67 - (12 - i) * 0.0003, 20.0 + i, i});
    // Breaks the run of elevations (it would be 32), so the status text can match the last fix
    // alone. The log is untouched, as 12 is no multiple of 5.
    epochs.back().ele = 25.5;
    std::string log;
    for (const Epoch& e : epochs)
        log += EpochText(e);
    // At this size sentences are bound to be cut by the end of a read and must be put together
    // again from two reads.
    ASSERT_GT(log.size(), 2000u) << "much more than one read of 256 bytes";

    // The same command starts and stops: this call begins the receive, the next one ends it.
    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(layer->IsReceiving());
    ASSERT_TRUE(pty.Send(log));
    // The minutes 45.5 and 40.2 of the last fix shown as seconds: 45'30.00" and 40'12.00".
    const QString last = QString::fromUtf8("E139ﾟ45'30.00\" N35ﾟ40'12.00\" 25.50m");
    ASSERT_TRUE(WaitFor([&] { return Status() == last; })) << Status().toStdString();

    // The marker sits on the last fix in the window, not in the back buffer.
    double x = 139.7583334, y = 35.67;
    // Both conversions hand back their result through the pointers, first longitude and latitude
    // to map units, then map units to window pixels.
    view->LonLatToWorld(&x, &y);
    int px = 0, py = 0;
    view->WorldToDevice(x, y, &px, &py);
    QApplication::processEvents();
    const QColor shown = view->WindowImage().pixelColor(px, py);
    EXPECT_GT(shown.red(), 150) << "marker at " << px << "," << py;
    EXPECT_LT(shown.green(), 80);
    EXPECT_NE(view->BackBuffer().pixelColor(px, py), shown);
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        frame->grab().save(QString::fromLocal8Bit(folder) + "/gps_receive.png");

    ASSERT_TRUE(frame->Commands().Execute(62118)); // stops
    // A stop by command takes effect a little later, so it is waited for; StopReceiving further
    // down has ended the receive when it returns.
    ASSERT_TRUE(WaitFor([&] { return !layer->IsReceiving(); }));
    const std::string logged = ReadFile(layer->LogFilePath);
    // Columns are count, longitude, latitude, elevation and UTC time. Comparing the whole file
    // also proves that none of the other ten fixes was logged.
    EXPECT_EQ(logged, "5,139.754833,35.667900,25.00,2024-01-05T00:30:05Z\n"
                      "10,139.757333,35.669400,30.00,2024-01-05T00:30:10Z\n");
    const std::string gpx = layer->SaveName;
    const std::string xsd = GpxSchemaPath();
    // xmllint reports its verdict on the error stream, so without the redirection the word
    // searched for would not be in the captured text.
    EXPECT_NE(RunTool("xmllint --noout --schema " + Quote(xsd) + " " + Quote(gpx) + " 2>&1").find("validates"),
              std::string::npos);
    // A second reader checks the points themselves, which a valid schema does not prove. It lists
    // latitude first and times in UTC.
    const std::string listed = RunTool("gpsbabel -t -i gpx -f " + Quote(gpx) + " -o unicsv,utc=0 -F - 2>&1");
    EXPECT_NE(listed.find("35.667900,139.754833,25.0,2024/01/05,00:30:05"), std::string::npos) << listed;
    EXPECT_NE(listed.find("35.669400,139.757333,30.0,2024/01/05,00:30:10"), std::string::npos) << listed;
    EXPECT_NE(Status().indexOf(QString::fromUtf8("GPXに保存しました")), -1) << Status().toStdString();

    // Another receive appends to the same log; the port is free again.
    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(WaitFor([&] { return layer->IsReceiving(); }));
    layer->StopReceiving();
    EXPECT_FALSE(layer->IsReceiving());
}

// A device that cannot be opened must give one box for each attempt and leave the layer ready for
// the next. The second half tests a GPX target that cannot be written.
TEST_F(ReceiveInChartwise, MissingDeviceSaysSoAndTheCommandWorksAgain)
{
    // The key ends in the port number, so this path stands for port 11; it has to be stored before
    // the command opens the port.
    platform::WriteProfileString("GPSCom", "Device11", "/dev/no-such-receiver");
    CGPSCom* layer = AddReceiver(11);
    ASSERT_NE(layer, nullptr);
    // Hides the fixture's member of the same name, so the texts counted below start from zero.
    platform::testing::ScriptedMessageBoxes boxes;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(frame->Commands().Execute(62118));
        ASSERT_TRUE(WaitFor([&] { return !layer->IsReceiving(); }));
        // The total equals the attempt number, so a box that is missing or shown twice fails at
        // once.
        ASSERT_EQ(boxes.Texts().size(), static_cast<size_t>(attempt));
        EXPECT_EQ(boxes.Texts().back(), "ポートを開けません。");
    }

    // A conversion that cannot write says so in the status bar.
    WriteFile(layer->LogFilePath, "5,139.700000,35.600000,25.50,2024-01-05T00:30:00Z\n");
    // The parent folders do not exist, so the file cannot be created. The path is accepted first,
    // which leaves the write as the thing under test.
    layer->SaveName = dir.path().toStdString() + "/no/such/folder/out.gpx";
    CGPSCom::AcceptGpxTarget(layer->SaveName);
    layer->ConvertLogToGpx();
    EXPECT_NE(Status().indexOf(QString::fromUtf8("GPXファイルを書き込めませんでした")), -1) << Status().toStdString();
}

// Runs without any receive: the conversion is called directly on a log of one line written by
// hand. The three blocks build on each other and must keep their order.
TEST_F(ReceiveInChartwise, GpxTargetIsOnlyAGpxAndAForeignFileIsAskedFor)
{
    CGPSCom* layer = AddReceiver(12);
    ASSERT_NE(layer, nullptr);
    WriteFile(layer->LogFilePath, "5,139.700000,35.600000,25.50,2024-01-05T00:30:00Z\n");
    const std::string notGpx = dir.path().toStdString() + "/keep.txt";
    WriteFile(notGpx, "precious");
    // Set after AddReceiver, whose acceptance covered out.gpx and not this name.
    layer->SaveName = notGpx;
    layer->ConvertLogToGpx();
    EXPECT_EQ(ReadFile(notGpx), "precious");

    const std::string foreign = dir.path().toStdString() + "/foreign.gpx";
    WriteFile(foreign, "<gpx/>");
    layer->SaveName = foreign;
    {
        // The scripted answer is No: the question comes once and the file keeps its bytes.
        platform::testing::ScriptedMessageBoxes boxes {IDNO};
        layer->ConvertLogToGpx();
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(ReadFile(foreign), "<gpx/>");
    }
    {
        // Now the answer is Yes. The foreign file had no track point, so finding one shows that it
        // was replaced.
        platform::testing::ScriptedMessageBoxes boxes {IDYES};
        layer->ConvertLogToGpx();
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_NE(ReadFile(foreign).find("<trkpt"), std::string::npos);
    }
    {
        // No answer is scripted, as none should be needed; this relies on the Yes given in the
        // block before.
        platform::testing::ScriptedMessageBoxes boxes;
        layer->ConvertLogToGpx();
        EXPECT_TRUE(boxes.Texts().empty()) << "accepted once, replaced without asking";
    }
}

// Follows one receive through a live fix, silence, a new fix and an unplugged cable, reading the
// status at each stage.
TEST_F(ReceiveInChartwise, SilenceMarksThePositionOldAndUnpluggingEndsTheReceive)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(12);
    CGPSCom* layer = AddReceiver(12);
    ASSERT_NE(layer, nullptr);
    layer->SaveFlag = 0;
    platform::testing::ScriptedMessageBoxes boxes;

    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(layer->IsReceiving());
    ASSERT_TRUE(pty.Send(EpochText({139.7583334, 35.67, 25.5, 1})));
    const QString position = QString::fromUtf8("E139ﾟ45'30.00\" N35ﾟ40'12.00\" 25.50m");
    ASSERT_TRUE(WaitFor([&] { return Status() == position; })) << Status().toStdString();

    // Nothing more arrives: after five passes the status says so, with the
    // position it shows marked old.
    ASSERT_TRUE(WaitFor([&] { return Status().contains(QString::fromUtf8("データがありません")); }))
        << Status().toStdString();
    // The position behind the mark is the very text that was live a moment ago, so the user still
    // sees where the last fix was.
    EXPECT_TRUE(Status().endsWith(QString::fromUtf8("表示中の位置は古い位置です：") + position)) << Status().toStdString();
    EXPECT_TRUE(layer->IsReceiving()) << "a silent receiver may come back";

    // Sentences again: the status shows the new fix.
    ASSERT_TRUE(pty.Send(EpochText({139.7583334, 35.67, 26.5, 2})));
    // Compared whole: after mere silence the position returns without any text before it, unlike
    // after a lost fix.
    ASSERT_TRUE(WaitFor([&] { return Status() == QString::fromUtf8("E139ﾟ45'30.00\" N35ﾟ40'12.00\" 26.50m"); }))
        << Status().toStdString();

    // Unplugged: the receive ends by itself and says why.
    pty.CloseMaster();
    // Closing the master side hangs up the line, which the receive notices by itself; no stop
    // command is given.
    ASSERT_TRUE(WaitFor([&] { return !layer->IsReceiving(); }));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(QString::fromUtf8("接続が切れました"))) << boxes.Texts()[0].toStdString();
    // The box names the device path, so a user with several ports can tell which one was lost.
    EXPECT_TRUE(boxes.Texts()[0].contains(QString::fromStdString(pty.Device()))) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(Status().contains(QString::fromUtf8("古い位置"))) << Status().toStdString();
}

// Sentences without a position must not count as a live position, yet the message has to differ
// from the one for silence.
TEST_F(ReceiveInChartwise, ReceiverThatTalksWithoutAFixIsToldAsSilenceIs)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(13);
    CGPSCom* layer = AddReceiver(13);
    ASSERT_NE(layer, nullptr);
    layer->SaveFlag = 0;

    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(layer->IsReceiving());
    ASSERT_TRUE(pty.Send(EpochText({139.7583334, 35.67, 25.5, 1})));
    const QString position = QString::fromUtf8("E139ﾟ45'30.00\" N35ﾟ40'12.00\" 25.50m");
    ASSERT_TRUE(WaitFor([&] { return Status() == position; })) << Status().toStdString();

    // A tunnel: the receiver goes on talking, every pass, with no fix.
    const std::string lost = NmeaLine("GPGGA,003002.00,,,,,0,00,99.9,,M,,M,,")
                             + NmeaLine("GNRMC,003002.00,V,,,,,,,050124,,,N");
    QElapsedTimer since;
    since.start();
    QElapsedTimer pass;
    pass.start();
    // Condition and sender in one: each time WaitFor asks, it sends the lost sentences again if a
    // pass has gone by. Without that the line would fall silent and the other message would
    // appear.
    const auto told = [&] {
        if (pass.elapsed() >= gpscom::PassInterval().count()) {
            pty.Send(lost);
            pass.restart();
        }
        return Status().contains(QString::fromUtf8("測位できた位置がありません"));
    };
    ASSERT_TRUE(WaitFor(told)) << Status().toStdString();
    // The clock starts a little after the last good fix arrived, so a tenth less than the limit is
    // allowed. For a limit of 200 ms the two bounds would be 180 and 1400 ms.
    EXPECT_GE(since.elapsed(), gpscom::SilenceLimit().count() * 9 / 10) << "not before the limit";
    EXPECT_LE(since.elapsed(), gpscom::SilenceLimit().count() * 2 + 1000) << "soon after the limit";
    EXPECT_TRUE(Status().endsWith(QString::fromUtf8("表示中の位置は古い位置です：") + position)) << Status().toStdString();
    EXPECT_FALSE(Status().contains(QString::fromUtf8("データがありません"))) << "it is not silent";

    // The fix is back: the status says so with the live position.
    ASSERT_TRUE(pty.Send(EpochText({139.7583334, 35.67, 26.5, 3})));
    ASSERT_TRUE(WaitFor([&] {
        return Status() == QString::fromUtf8("GPS受信機の測位が戻りました：E139ﾟ45'30.00\" N35ﾟ40'12.00\" 26.50m");
    })) << Status().toStdString();
    layer->StopReceiving();
}

namespace {

// Latitude, longitude, date and time of each point as gpsbabel lists a file.
std::vector<std::string> BabelPoints(const char* format, const std::string& path)
{
    // Error output is merged in, so that a failed run leaves its reason in the text returned
    // below.
    const std::string listed = RunTool(std::string("gpsbabel -t -i ") + format + " -f " + Quote(path)
                                       + " -o unicsv,utc=0 -F - 2>&1");
    const QStringList rows = QString::fromStdString(listed).split('\n', Qt::SkipEmptyParts);
    std::vector<std::string> points;
    if (rows.isEmpty())
        return points;
    // Columns are looked up by name, since the listings of the two formats need not have the same
    // ones.
    const QStringList header = rows[0].trimmed().split(',');
    const int lat = header.indexOf("Latitude"), lon = header.indexOf("Longitude");
    const int date = header.indexOf("Date"), time = header.indexOf("Time");
    // Hands back the whole output as one element; the callers' size check then fails and prints
    // it.
    if (lat < 0 || lon < 0 || date < 0 || time < 0)
        return {listed};
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList row = rows[i].trimmed().split(',');
        // A row with another number of fields is no point and is dropped. A point reads like
        // "35.668000,139.750500 2024/01/05 00:30:01".
        if (row.size() == header.size())
            points.push_back((row[lat] + "," + row[lon] + " " + row[date] + " " + row[time]).toStdString());
    }
    return points;
}

// Counts line ends rather than lines, so a line still being written does not count and a wait on
// the number sees complete lines.
int LineCount(const std::string& path)
{
    const std::string text = ReadFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Twenty seconds in a tunnel between good fixes: no point at the last good
// position for any of them, in the log nor in the GPX (gpsbabel reading the
// receiver's own sentences gives the same points), and the status says when
// the fix was lost and when it came back.
TEST_F(ReceiveInChartwise, LostFixAddsNoPointAndIsToldWhenLostAndBack)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(14);
    CGPSCom* layer = AddReceiver(14);
    ASSERT_NE(layer, nullptr);
    layer->SaveFlag = 1;
    layer->SaveInterval = 1;
    std::string sent;
    // Keeps a copy of every byte sent, which gpsbabel reads at the end as the reference.
    const auto send = [&](const std::string& text) {
        sent += text;
        return pty.Send(text);
    };
    // The second sets position, height and time together: good(23) is 139.7615 at 43 m, so each
    // log line can be traced to its epoch.
    const auto good = [](int second) { return EpochText({139.750 + second * 0.0005, 35.668, 20.0 + second, second}); };

    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(layer->IsReceiving());
    ASSERT_TRUE(send(good(1) + good(2)));
    // Both good fixes must be in the log before the tunnel starts, or the loss could not be told
    // from a late log.
    ASSERT_TRUE(WaitFor([&] { return LineCount(layer->LogFilePath) == 2; }));
    std::string tunnel;
    for (int second = 3; second <= 22; ++second)
        tunnel += LostEpochText(second);
    ASSERT_TRUE(send(tunnel));
    ASSERT_TRUE(WaitFor([&] { return Status().startsWith(QString::fromUtf8("GPS受信機の測位が途切れました。")); }))
        << Status().toStdString();
    EXPECT_TRUE(Status().contains(QString::fromUtf8("表示中の位置は古い位置です："))) << Status().toStdString();
    ASSERT_TRUE(send(good(23)));
    ASSERT_TRUE(WaitFor([&] { return Status().startsWith(QString::fromUtf8("GPS受信機の測位が戻りました：E139")); }))
        << Status().toStdString();
    ASSERT_TRUE(send(good(24)));
    // The notice of the return belongs to the first fix after the gap; with the second one the
    // plain position is back.
    ASSERT_TRUE(WaitFor([&] { return Status().startsWith("E139"); })) << Status().toStdString();
    ASSERT_TRUE(WaitFor([&] { return LineCount(layer->LogFilePath) == 4; }));
    layer->StopReceiving();

    const std::string logged = ReadFile(layer->LogFilePath);
    // The count runs on from 2 to 3 while the time jumps from 02 to 23: the twenty lost epochs
    // take neither a line nor a number.
    EXPECT_EQ(logged, "1,139.750500,35.668000,21.00,2024-01-05T00:30:01Z\n"
                      "2,139.751000,35.668000,22.00,2024-01-05T00:30:02Z\n"
                      "3,139.761500,35.668000,43.00,2024-01-05T00:30:23Z\n"
                      "4,139.762000,35.668000,44.00,2024-01-05T00:30:24Z\n");
    const std::string nmea = dir.path().toStdString() + "/sent.nmea";
    WriteFile(nmea, sent);
    const std::vector<std::string> truth = BabelPoints("nmea", nmea);
    ASSERT_EQ(truth.size(), 4u) << (truth.empty() ? "gpsbabel gave nothing" : truth[0]);
    EXPECT_EQ(BabelPoints("gpx", layer->SaveName), truth);
}

// A 10 Hz receiver: each tenth of a second is its own point, with its own
// time in the log and in the GPX.
TEST_F(ReceiveInChartwise, TenHertzFixesKeepTheirFractionOfTheSecond)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(15);
    CGPSCom* layer = AddReceiver(15);
    ASSERT_NE(layer, nullptr);
    layer->SaveFlag = 1;
    layer->SaveInterval = 1;
    std::string sent;
    // i / 10 carries into the second and i % 10 gives the tenth: i = 3 is 1.30 s, i = 10 is 2.00
    // s. That makes eleven fixes.
    for (int i = 0; i <= 10; ++i)
        sent += EpochText({139.750 + i * 0.00005, 35.668, 20.0, 1 + i / 10, (i % 10) * 10});
    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(layer->IsReceiving());
    ASSERT_TRUE(pty.Send(sent));
    ASSERT_TRUE(WaitFor([&] { return LineCount(layer->LogFilePath) == 11; })) << ReadFile(layer->LogFilePath);
    layer->StopReceiving();

    const std::string logged = ReadFile(layer->LogFilePath);
    // A full second is written without a fraction, a tenth with two digits, as in 01.10.
    EXPECT_NE(logged.find("1,139.750000,35.668000,20.00,2024-01-05T00:30:01Z\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("2,139.750050,35.668000,20.00,2024-01-05T00:30:01.10Z\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("11,139.750500,35.668000,20.00,2024-01-05T00:30:02Z\n"), std::string::npos) << logged;
    const std::string nmea = dir.path().toStdString() + "/sent.nmea";
    WriteFile(nmea, sent);
    const std::vector<std::string> truth = BabelPoints("nmea", nmea);
    ASSERT_EQ(truth.size(), 11u) << (truth.empty() ? "gpsbabel gave nothing" : truth[0]);
    EXPECT_EQ(BabelPoints("gpx", layer->SaveName), truth);
}

// The marker turns to the course the receiver sends (north-east here, while
// the fixes run east), and to the bearing between the fixes without one.
TEST_F(ReceiveInChartwise, MarkerTurnsToTheReceiversCourse)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(16);
    CGPSCom* layer = AddReceiver(16);
    ASSERT_NE(layer, nullptr);
    layer->SaveFlag = 0;
    layer->IconFileName = dir.path().toStdString() + "/no-such-icon.bmp"; // the drawn arrow, tip to the north
    layer->IconWidth = layer->IconHeight = 32;
    // Tests for the marker's red at an offset in pixels from the place of that longitude. Window y
    // grows downward, so a negative dy lies to the north.
    const auto red = [&](int dx, int dy, double lon) {
        double x = lon, y = 35.668;
        view->LonLatToWorld(&x, &y);
        int px = 0, py = 0;
        view->WorldToDevice(x, y, &px, &py);
        const QColor c = view->WindowImage().pixelColor(px + dx, py + dy);
        return c.red() > 150 && c.green() < 80 && c.blue() < 80;
    };
    ASSERT_TRUE(frame->Commands().Execute(62118));
    ASSERT_TRUE(layer->IsReceiving());
    // Course 45 puts the tip at the upper right. With an empty course the bearing counts; both
    // fixes have the same latitude and run east, so the tip points right.
    static const struct {
        const char* name;
        const char* course;
        bool upperRight, right;
    } cases[] = {
        {"the receiver's course", "45.0", true, false},
        {"the bearing of the fixes", "", false, true},
    };
    int second = 1;
    for (const auto& c : cases) {
        const double lon = 139.750 + second * 0.0005;
        ASSERT_TRUE(pty.Send(EpochText({lon - 0.0005, 35.668, 20.0, second, 0, c.course})
                             + EpochText({lon, 35.668, 21.0, second + 1, 0, c.course})));
        // The status alone is not enough: in the second case it already ends in 21.00m from the
        // first. Red at the new longitude shows that the marker has moved on.
        ASSERT_TRUE(WaitFor([&] { return Status().endsWith("21.00m") && red(0, 0, lon); })) << c.name;
        QApplication::processEvents();
        EXPECT_EQ(red(6, -6, lon), c.upperRight) << c.name;
        EXPECT_EQ(red(9, 0, lon), c.right) << c.name;
        // Two epochs were used, so time and longitude keep rising from one case to the next.
        second += 2;
    }
    layer->StopReceiving();
}
