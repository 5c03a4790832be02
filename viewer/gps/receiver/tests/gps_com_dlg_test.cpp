// The receiver settings and test dialog, driven offscreen on a
// pseudo-terminal standing in for the receiver.
#include "viewer/gps/receiver/gps_com_dlg.h"

#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/gps/receiver/gps_com.h"
#include "viewer/gps/receiver/gps_com_wait.h"

#include "platform/system/comm_port.h"
#include "platform/system/profile.h"
#include "platform/testing/comm_port_pty.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>

using namespace gpstest;
using platform::testing::PtyPair;

namespace {

// One fix in three sentences. The latitude 3540.87416 means 35 degrees and 40.87416 minutes, and
// 40.87416 / 60 = 0.681236 gives 35.681236; the longitude 13946.02750 gives 139 + 46.0275 / 60 =
// 139.767125. The elevation of 40.5 m comes from the GGA sentence.
const std::string kReceiver = NmeaLine("GPRMC,003000.00,A,3540.87416,N,13946.02750,E,2.7,54.7,050124,,,A") +
                              NmeaLine("GPGGA,003000.00,3540.87416,N,13946.02750,E,1,08,0.9,40.5,M,39.4,M,,") +
                              NmeaLine("GPVTG,054.7,T,034.4,M,002.7,N,005.0,K");

// Runs `drive` on the dialog once it shows modally.
void WhenShown(std::function<void(CGPSComDlg&)> drive)
{
    // Has to be called before EditStyle, which does not return until the dialog closes; the timer
    // then fires in the dialog's own event loop. If the dialog is not up yet, the call queues
    // itself again.
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<CGPSComDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return WhenShown(drive);
        drive(*dialog);
    });
}

void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit `activated`, which Qt keeps for a choice made by the user, so
    // it is sent by hand to stand for one.
    emit combo->activated(index);
}

// Shortens the pass to 40 ms for one test. The destructor passes zero, which restores one second,
// even when an ASSERT leaves the test early.
class ShortPass {
public:
    ShortPass() { gpscom::SetPassInterval(std::chrono::milliseconds(40)); }
    ~ShortPass() { gpscom::SetPassInterval(std::chrono::milliseconds(0)); }
};

} // namespace

TEST(CGPSComDlg, TestShowsTheFixAndABaudChangeStopsItAndStays)
{
    ShortPass pass;
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(14);
    // A known starting value, so that finding "4800" at the end shows that the dialog wrote it.
    platform::WriteProfileString("GPSCom", "Baudrate", "9600");
    CGPSCom layer;
    layer.PortNumber = 14;
    layer.BaudRate = 9600;

    // Without this flag the test could pass with none of the checks in the lambda having run.
    bool driven = false;
    WhenShown([&](CGPSComDlg& dialog) {
        driven = true;
        EXPECT_EQ(dialog.ComboBox(CGPSComDlg::kPortId)->currentText(), "COM14");
        EXPECT_NE(dialog.ComboBox(CGPSComDlg::kPortId)->findText("COM14"), -1) << "the pty is listed";
        dialog.Button(CGPSComDlg::kTestStartId)->click();
        ASSERT_TRUE(dialog.TestRunning());
        ASSERT_TRUE(pty.Send(kReceiver));
        QPlainTextEdit* result = dialog.MultiLineEdit(CGPSComDlg::kResultId);
        // The bytes are read on the test's thread and shown later through the user-interface
        // thread, so the text cannot be expected right after sending.
        EXPECT_TRUE(WaitFor([&] { return result->toPlainText().contains("GPS Lat:"); }));
        const QString text = result->toPlainText();
        EXPECT_TRUE(text.startsWith("GPS UTC Time: ")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nGPS Local Time: ")) << text.toStdString();
        EXPECT_TRUE(text.contains("GPS Lat: 35.681236, Lon: 139.767125\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("Speed: 5.00 km/h, Elv: 40.5 m, Direction: 54.7 deg")) << text.toStdString();
        if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
            dialog.grab().save(QString::fromLocal8Bit(folder) + "/gps_com_dlg.png");

        Choose(dialog.ComboBox(CGPSComDlg::kBaudId), "4800");
        EXPECT_FALSE(dialog.TestRunning()) << "a baud change stops the test";
        CommPort free;
        // Opened while the dialog is still up, so it must be the baud change, not the closing,
        // that released the port.
        EXPECT_EQ(free.Open(14, 9600), 1) << "and frees the port";
        free.Close();
        dialog.Button(IDCANCEL)->click();
    });
    EXPECT_EQ(layer.EditStyle(), FALSE);
    EXPECT_TRUE(driven);
    EXPECT_EQ(platform::GetProfileString("GPSCom", "Baudrate"), "4800") << "kept after Cancel";
    // The two stores differ on purpose here: the profile took 4800 at the moment of choice, while
    // the layer takes settings only when the dialog is not cancelled.
    EXPECT_EQ(layer.BaudRate, 9600) << "Cancel leaves the layer";
}

TEST(CGPSComDlg, ClosingDuringATestFreesThePortAndOkTakesTheValues)
{
    ShortPass pass;
    PtyPair pty;
    ASSERT_TRUE(pty.Valid());
    pty.MapToPort(15);
    // Maps COM16 to a device that does not exist, to check that such a port is left out of the
    // list.
    platform::WriteProfileString("GPSCom", "Device16", "/dev/no-such-receiver");
    CGPSCom layer;
    layer.PortNumber = 15;
    layer.SaveFlag = 0;
    layer.SaveName = "/tmp/route.gpx";

    WhenShown([&](CGPSComDlg& dialog) {
        EXPECT_EQ(dialog.ComboBox(CGPSComDlg::kPortId)->findText("COM16"), -1) << "no device, not listed";
        EXPECT_FALSE(dialog.Edit(CGPSComDlg::kSaveNameId)->isEnabled());
        dialog.CheckBox(CGPSComDlg::kSaveCheckId)->click();
        EXPECT_TRUE(dialog.Edit(CGPSComDlg::kSaveNameId)->isEnabled());
        EXPECT_TRUE(dialog.Edit(CGPSComDlg::kIntervalId)->isEnabled());
        dialog.Edit(CGPSComDlg::kIntervalId)->setText("10");
        dialog.ComboBox(CGPSComDlg::kIconSizeId)->setCurrentIndex(dialog.ComboBox(CGPSComDlg::kIconSizeId)->findText("48"));
        // For pen style and width the value expected in the layer equals the chosen index; the
        // icon size is found by its text instead, and sets both width and height.
        dialog.ComboBox(CGPSComDlg::kPenStyleId)->setCurrentIndex(2);
        dialog.ComboBox(CGPSComDlg::kPenWidthId)->setCurrentIndex(4);
        dialog.Button(CGPSComDlg::kTestStartId)->click();
        ASSERT_TRUE(dialog.TestRunning());
        // OK is pressed without stopping the test first, so closing has to end the thread and free
        // the port by itself.
        dialog.Button(IDOK)->click();
    });
    EXPECT_EQ(layer.EditStyle(), TRUE);
    CommPort port;
    EXPECT_EQ(port.Open(15, 9600), 1) << "the test's port is free once the dialog is closed";
    EXPECT_EQ(layer.SaveFlag, 1);
    EXPECT_EQ(layer.SaveInterval, 10);
    EXPECT_EQ(layer.IconWidth, 48);
    EXPECT_EQ(layer.IconHeight, 48);
    EXPECT_EQ(layer.PenStyle, 2);
    EXPECT_EQ(layer.PenWidth, 4);
    EXPECT_TRUE(CGPSCom::IsAcceptedGpxTarget("/tmp/route.gpx"));
}

TEST(CGPSComDlg, PortThatCannotOpenSaysSo)
{
    platform::WriteProfileString("GPSCom", "Device17", "/dev/no-such-receiver");
    CGPSCom layer;
    layer.PortNumber = 17;
    WhenShown([&](CGPSComDlg& dialog) {
        dialog.Button(CGPSComDlg::kTestStartId)->click();
        // Checked straight after the click with no waiting: a failed open is reported before the
        // click handler returns.
        EXPECT_EQ(dialog.MultiLineEdit(CGPSComDlg::kResultId)->toPlainText(), "ポートを開けません。");
        // Stop is pressed with no test running, which must leave the dialog in the stopped state.
        dialog.Button(CGPSComDlg::kTestStopId)->click();
        EXPECT_FALSE(dialog.TestRunning());
        dialog.Button(IDCANCEL)->click();
    });
    EXPECT_EQ(layer.EditStyle(), FALSE);
}

TEST(CGPSComDlg, AbsentReceiverIsToldAndItsPortKept)
{
    platform::WriteProfileString("GPSCom", "Device18", "/dev/no-such-receiver");
    CGPSCom layer;
    layer.PortNumber = 18;
    WhenShown([&](CGPSComDlg& dialog) {
        // COM16 was left out of the list in an earlier test, but an absent port that the layer
        // itself uses stays selected.
        EXPECT_EQ(dialog.ComboBox(CGPSComDlg::kPortId)->currentText(), "COM18");
        // The message is there as soon as the dialog shows, before any button is pressed.
        EXPECT_TRUE(dialog.MultiLineEdit(CGPSComDlg::kResultId)->toPlainText().contains(QString::fromUtf8("見つかりません")))
            << dialog.MultiLineEdit(CGPSComDlg::kResultId)->toPlainText().toStdString();
        dialog.Button(IDOK)->click();
    });
    EXPECT_EQ(layer.EditStyle(), TRUE);
    EXPECT_EQ(layer.PortNumber, 18);
    // No port was chosen in the dialog, yet after OK the profile holds the layer's port.
    EXPECT_EQ(platform::GetProfileString("GPSCom", "PortNo", QString()), "COM18");
}
