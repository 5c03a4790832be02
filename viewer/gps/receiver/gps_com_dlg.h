#pragma once
// The settings and receive test of a serial GPS receiver layer (dialog 177,
// "シリアル受信描画設定/受信テスト"). The layer fills Settings before DoModal
// and takes them back after any result but Cancel. A port or baud-rate
// choice is written to the profile at once (section "GPSCom", "PortNo" and
// "Baudrate") and stops a running test.
//
// The receive test reads the chosen port on a thread of its own once a
// pass and shows the decoded time, position and motion; the thread sets the
// result box only through the user-interface thread. Stopping it (テスト終了,
// a port or rate change, closing the dialog) waits for the thread while
// dispatching events, then frees the port.

#include "platform/desktop/template_dialog.h"
#include "platform/nmea/nmea_parser.h"
#include "platform/system/win_types.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class CColorButton;
class CommPort;

struct GpsComSettings {
    int portNumber = 3;
    int baudRate = 9600;
    int saveFlag = 0;
    int saveInterval = 5;
    std::string saveName;
    std::string iconFile;
    int iconSize = 32;
    COLORREF transparentColor = 0x806040;
    int penStyle = 0;
    int penWidth = 1;
    COLORREF penColor = 0xFF00;
};

class CGPSComDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    enum : int {
        kDialogId = 177,
        kResultId = 1163,
        kPortId = 1167,
        kBaudId = 1164,
        kTestStartId = 1061,
        kTestStopId = 1166,
        kSaveCheckId = 1176,
        kSaveNameId = 1171,
        kSaveBrowseId = 1172,
        kIntervalId = 1181,
        kIconFileId = 1177,
        kIconBrowseId = 1178,
        kIconSizeId = 1180,
        kTransparentId = 1179,
        kPenStyleId = 1173,
        kPenWidthId = 1174,
        kPenColorId = 1175,
    };

    explicit CGPSComDlg(QWidget* parent = nullptr);
    ~CGPSComDlg() override;

    GpsComSettings Settings;

    void OnTestStart();
    void OnTestStop();
    // One test read: every byte waiting, through the test's parser.
    void TestReadOnce();
    bool TestRunning() const { return static_cast<bool>(m_testPort); }
    // The result text for a record with a position.
    static QString TestResultText(const platform::NmeaInfo& info);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnSaveSettings();
    void OnPortChange();
    void OnBaudChange();
    void OnSaveCheck();
    void OnColourChosen();
    void OnIconBrowse();
    void TakePort();
    void TakeBaud();

    CColorButton* m_transparent = nullptr;
    CColorButton* m_penColor = nullptr;
    std::unique_ptr<CommPort> m_testPort;
    std::thread m_testThread;
    std::atomic<bool> m_testFlag {false};
    std::atomic<bool> m_testFinished {true};
    platform::NmeaParser m_testParser;
};
