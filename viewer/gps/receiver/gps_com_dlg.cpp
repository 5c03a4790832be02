/*
 * Edits the settings of the serial GPS layer and lets the user try out the port before saving. The
 * controls are filled from Settings when the dialog opens and read back into it on OK, while a
 * chosen port or rate goes to Settings and the profile at once. A test reads the port on a thread
 * of its own and shows what the parser found in the result box. Whatever changes the port or rate
 * or closes the dialog stops the test first, since the thread uses the dialog's port and parser.
 */
#include "viewer/gps/receiver/gps_com_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/system/comm_port.h"
#include "platform/system/profile.h"
#include "platform/system/ui_thread_call.h"
#include "viewer/gps/receiver/gps_com_wait.h"
#include "viewer/style/pickers/color_button.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace {

using platform::ControlKind;
namespace style = platform::style;
using Dlg = CGPSComDlg;

// Labels and group boxes have the id -1 because no code addresses them. The two Custom rows only
// reserve a place and size; the constructor puts colour buttons there.
const platform::DialogControl kControls[] = {
    {-1, ControlKind::Static, "ポート：", 7, 9, 30, 8},
    {Dlg::kPortId, ControlKind::ComboBox, "", 40, 7, 60, 120, style::Group},
    {-1, ControlKind::Static, "ボーレート：", 108, 9, 44, 8},
    {Dlg::kBaudId, ControlKind::ComboBox, "", 152, 7, 60, 80},
    {Dlg::kTestStartId, ControlKind::PushButton, "受信テスト", 225, 6, 68, 14},
    {Dlg::kTestStopId, ControlKind::PushButton, "テスト終了", 225, 22, 68, 14},
    {-1, ControlKind::Static, "受信テスト結果：", 7, 28, 100, 8},
    {Dlg::kResultId, ControlKind::Edit, "", 7, 39, 286, 50, style::MultiLine | style::ReadOnly},
    {-1, ControlKind::GroupBox, "LOGファイル保存：", 7, 93, 286, 46},
    {Dlg::kSaveCheckId, ControlKind::CheckBox, "保存", 14, 105, 40, 10},
    {-1, ControlKind::Static, "ファイル名：", 58, 106, 44, 8},
    {Dlg::kSaveNameId, ControlKind::Edit, "", 104, 104, 168, 12},
    {Dlg::kSaveBrowseId, ControlKind::PushButton, "...", 275, 104, 14, 12, style::Hidden},
    {-1, ControlKind::Static, "時間間隔：", 58, 122, 44, 8},
    {Dlg::kIntervalId, ControlKind::Edit, "", 104, 120, 40, 12, style::Number},
    {-1, ControlKind::Static, "秒", 148, 122, 12, 8},
    {-1, ControlKind::GroupBox, "マーカー設定：", 7, 143, 286, 46},
    {-1, ControlKind::Static, "ファイル名：", 14, 156, 44, 8},
    {Dlg::kIconFileId, ControlKind::Edit, "", 58, 154, 214, 12},
    {Dlg::kIconBrowseId, ControlKind::PushButton, "...", 275, 154, 14, 12},
    {-1, ControlKind::Static, "表示大きさ：", 14, 172, 44, 8},
    {Dlg::kIconSizeId, ControlKind::ComboBox, "", 58, 170, 40, 120, style::DropDownList},
    {-1, ControlKind::Static, "透明色：", 118, 172, 36, 8},
    {Dlg::kTransparentId, ControlKind::Custom, "", 156, 169, 36, 14},
    {-1, ControlKind::GroupBox, "ルート線表示設定：", 7, 193, 286, 32},
    {-1, ControlKind::Static, "線スタイル：", 14, 207, 44, 8},
    {Dlg::kPenStyleId, ControlKind::ComboBox, "", 58, 205, 50, 100, style::DropDownList},
    {-1, ControlKind::Static, "線幅：", 116, 207, 24, 8},
    {Dlg::kPenWidthId, ControlKind::ComboBox, "", 140, 205, 30, 120, style::DropDownList},
    {-1, ControlKind::Static, "線カラー：", 180, 207, 40, 8},
    {Dlg::kPenColorId, ControlKind::Custom, "", 222, 204, 36, 14},
    {IDOK, ControlKind::DefPushButton, "設定保存", 170, 231, 60, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 235, 231, 58, 14},
};

const platform::DialogTemplate kTemplate{Dlg::kDialogId, "シリアル受信描画設定/受信テスト", 300, 252, "MS UI Gothic",
                                         10, kControls};

constexpr int kBaudRates[] = {2400, 4800, 9600, 19200};
// Kept as text because OnInitDialog looks up the current size by comparing whole strings.
constexpr const char* kIconSizes[] = {"8", "12", "16", "20", "24", "28", "32", "36", "40", "48", "56", "64", "72"};
// The position in this list is the penStyle value stored with the layer, 0 being the solid line,
// so the order must not change.
constexpr const char* kPenStyles[] = {"実線", "破線", "点線", "1点線", "2点線"};

// The layer's constructor reads PortNo and Baudrate from a section of this name, which is how a
// choice here reaches the next layer.
const QString kSection = QStringLiteral("GPSCom");

// The number after "COM"; atoi of the text after its first three characters.
int PortNumberOf(const QString& text)
{
    return std::atoi(text.mid(3).toLatin1().constData());
}

// The text is set first so that an editable box can show a value missing from its list. Only a
// whole match moves the index: a search for COM1 does not stop at COM10.
void SelectExact(QComboBox* combo, const QString& text)
{
    combo->setEditText(text);
    const int index = combo->findText(text, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// A time that cannot exist, such as one with month 0, gets a fixed text instead of an empty
// string.
QString DateTimeText(const QDateTime& time)
{
    return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : QStringLiteral("Invalid DateTime");
}

} // namespace

CGPSComDlg::CGPSComDlg(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
    m_transparent = new CColorButton;
    ReplaceDlgItem(kTransparentId, m_transparent);
    m_penColor = new CColorButton;
    ReplaceDlgItem(kPenColorId, m_penColor);
    OnClicked(kTestStartId, [this] { OnTestStart(); });
    OnClicked(kTestStopId, [this] { OnTestStop(); });
    OnClicked(kSaveCheckId, [this] { OnSaveCheck(); });
    OnClicked(kIconBrowseId, [this] { OnIconBrowse(); });
    // Qt emits activated only when the user chooses an entry, not when code sets the index.
    // Filling the boxes in OnInitDialog therefore does not write to the profile.
    connect(ComboBox(kPortId), qOverload<int>(&QComboBox::activated), this, [this](int) { OnPortChange(); });
    connect(ComboBox(kBaudId), qOverload<int>(&QComboBox::activated), this, [this](int) { OnBaudChange(); });
    connect(m_transparent, &CColorButton::ColourChosen, this, [this](COLORREF) { OnColourChosen(); });
    connect(m_penColor, &CColorButton::ColourChosen, this, [this](COLORREF) { OnColourChosen(); });
}

// A dialog destroyed without OK or Cancel may still have a test running on its members. After
// either of them this second stop finds no thread left to wait for.
CGPSComDlg::~CGPSComDlg()
{
    OnTestStop();
}

bool CGPSComDlg::OnInitDialog()
{
    QComboBox* ports = ComboBox(kPortId);
    const std::vector<int> present = platform::ListCommPorts();
    for (const int port : present)
        ports->addItem(QStringLiteral("COM%1").arg(port));
    // A receiver that is not plugged in now keeps its port: saving would
    // otherwise store the first port found, and receiving open another device.
    if (Settings.portNumber > 0 && std::find(present.begin(), present.end(), Settings.portNumber) == present.end()) {
        // Finds the place before the first higher number: with ports 3 and 7 present and 5 saved,
        // at stops at 1 and the list reads COM3, COM5, COM7.
        int at = 0;
        while (at < static_cast<int>(present.size()) && present[static_cast<std::size_t>(at)] < Settings.portNumber)
            ++at;
        ports->insertItem(at, QStringLiteral("COM%1").arg(Settings.portNumber));
        SetDlgItemText(kResultId, QStringLiteral("COM%1のGPS受信機が見つかりません。接続を確認ください。"
                                                 "設定保存ではCOM%1のまま保存します。")
                                      .arg(Settings.portNumber));
    }
    SelectExact(ports, QStringLiteral("COM%1").arg(Settings.portNumber));

    QComboBox* bauds = ComboBox(kBaudId);
    for (const int rate : kBaudRates)
        bauds->addItem(QString::number(rate), rate);
    SelectExact(bauds, QString::number(Settings.baudRate));

    SetDlgItemText(kSaveNameId, QString::fromStdString(Settings.saveName));
    SetDlgItemText(kIntervalId, QString::number(Settings.saveInterval));
    CheckDlgButton(kSaveCheckId, Settings.saveFlag == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    // The name and interval can be edited only while saving is on; OnSaveCheck keeps this up when
    // the box is clicked.
    EnableDlgItem(kSaveNameId, Settings.saveFlag == 1);
    EnableDlgItem(kIntervalId, Settings.saveFlag == 1);

    SetDlgItemText(kIconFileId, QString::fromStdString(Settings.iconFile));
    QComboBox* sizes = ComboBox(kIconSizeId);
    for (const char* size : kIconSizes)
        sizes->addItem(QString::fromLatin1(size));
    // A size not in the list, 30 for example, gives -1 and leaves nothing selected; OnSaveSettings
    // then keeps the old size.
    sizes->setCurrentIndex(sizes->findText(QString::number(Settings.iconSize), Qt::MatchExactly));
    m_transparent->SetColor(Settings.transparentColor);

    QComboBox* styles = ComboBox(kPenStyleId);
    for (const char* name : kPenStyles)
        styles->addItem(QString::fromUtf8(name));
    // A style outside the list shows the first entry, and OK then stores that entry.
    styles->setCurrentIndex(Settings.penStyle >= 0 && Settings.penStyle < styles->count() ? Settings.penStyle : 0);
    QComboBox* widths = ComboBox(kPenWidthId);
    for (int width = 0; width <= 10; ++width)
        widths->addItem(QString::number(width));
    // The list starts at 0, so the index is the width itself. A width outside 0 to 10 shows as 1,
    // which OK then stores.
    widths->setCurrentIndex(Settings.penWidth >= 0 && Settings.penWidth <= 10 ? Settings.penWidth : 1);
    m_penColor->SetColor(Settings.penColor);
    return true;
}

// Writes the profile at once, so Cancel does not take the choice back there; the layer itself
// keeps its old port. The whole text such as COM5 is stored, as the layer's constructor cuts the
// first three characters itself.
void CGPSComDlg::TakePort()
{
    QComboBox* ports = ComboBox(kPortId);
    if (ports->currentIndex() < 0)
        return;
    const QString text = ports->itemText(ports->currentIndex());
    platform::WriteProfileString(kSection, QStringLiteral("PortNo"), text);
    Settings.portNumber = PortNumberOf(text);
}

// Works like TakePort: the profile changes at once, and with no entry selected both the profile
// and Settings stay as they are.
void CGPSComDlg::TakeBaud()
{
    QComboBox* bauds = ComboBox(kBaudId);
    if (bauds->currentIndex() < 0)
        return;
    const QString text = bauds->itemText(bauds->currentIndex());
    platform::WriteProfileString(kSection, QStringLiteral("Baudrate"), text);
    Settings.baudRate = text.toInt();
}

void CGPSComDlg::OnSaveSettings()
{
    // An entry not in a list (typed text, a size not offered) keeps the value
    // the dialog was opened with.
    TakePort();
    TakeBaud();
    Settings.saveFlag = IsDlgButtonChecked(kSaveCheckId) == platform::BST_CHECKED ? 1 : 0;
    Settings.saveName = GetDlgItemText(kSaveNameId).toStdString();
    // Empty or non-numeric text gives 0, with which the receive logs no fixes.
    Settings.saveInterval = std::atoi(GetDlgItemText(kIntervalId).toLatin1().constData());
    QComboBox* sizes = ComboBox(kIconSizeId);
    if (sizes->currentIndex() >= 0)
        Settings.iconSize = sizes->currentText().toInt();
    Settings.transparentColor = m_transparent->GetColor();
    Settings.iconFile = GetDlgItemText(kIconFileId).toStdString();
    if (ComboBox(kPenStyleId)->currentIndex() >= 0)
        Settings.penStyle = ComboBox(kPenStyleId)->currentIndex();
    if (ComboBox(kPenWidthId)->currentIndex() >= 0)
        Settings.penWidth = ComboBox(kPenWidthId)->currentIndex();
    Settings.penColor = m_penColor->GetColor();
}

// The test ends before the settings are read and the dialog closes, so that its port is free for a
// receive started afterwards.
void CGPSComDlg::OnOK()
{
    OnTestStop();
    OnSaveSettings();
    EndDialog(IDOK);
}

// Settings may already hold changed values here, but the layer copies them only after OK.
void CGPSComDlg::OnCancel()
{
    OnTestStop();
    EndDialog(IDCANCEL);
}

// A running test still has the old port open, so it is stopped first. It does not start again by
// itself; the next start opens the port now in Settings.
void CGPSComDlg::OnPortChange()
{
    OnTestStop();
    TakePort();
}

void CGPSComDlg::OnBaudChange()
{
    OnTestStop();
    TakeBaud();
}

// Stores the flag in Settings straight away and lets the two fields follow it, so they match the
// check box before OK is pressed.
void CGPSComDlg::OnSaveCheck()
{
    Settings.saveFlag = IsDlgButtonChecked(kSaveCheckId) == platform::BST_CHECKED ? 1 : 0;
    EnableDlgItem(kSaveNameId, Settings.saveFlag == 1);
    EnableDlgItem(kIntervalId, Settings.saveFlag == 1);
}

// Serves both colour buttons, so it reads both without asking which one changed.
void CGPSComDlg::OnColourChosen()
{
    Settings.penColor = m_penColor->GetColor();
    Settings.transparentColor = m_transparent->GetColor();
}

void CGPSComDlg::OnIconBrowse()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.fileMustExist = true;
    request.filter = "画像ファイル (*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png|全てのファイル(*.*)|*.*||";
    request.initialPath = GetDlgItemText(kIconFileId);
    // Cancelling the file dialog returns no value, and the name in the box stays as it was.
    if (const auto chosen = platform::RunFileDialog(request, this))
        SetDlgItemText(kIconFileId, *chosen);
}

// An existing m_testPort means that a test has been started and not stopped, so a second click
// does nothing. The port is opened on the calling thread, and the reading is left to the new one.
void CGPSComDlg::OnTestStart()
{
    if (m_testPort)
        return;
    m_testPort = std::make_unique<CommPort>();
    if (!m_testPort->Open(Settings.portNumber, Settings.baudRate)) {
        // The record stays, so that a new test waits for テスト終了 or a change.
        SetDlgItemText(kResultId, QStringLiteral("ポートを開けません。"));
        return;
    }
    // Drops a half sentence left by an earlier test. It has to happen before the thread starts,
    // since the parser belongs to that thread from then on.
    m_testParser.ClearBuffer();
    // Set before the thread starts, or its loop could find the flag false and end at once.
    m_testFlag = true;
    m_testFinished = false;
    m_testThread = std::thread([this] {
        while (m_testFlag) {
            TestReadOnce();
            gpscom::SleepWhile(m_testFlag, gpscom::PassInterval());
        }
        // The last step of the thread, after its final call into the dialog, because OnTestStop
        // waits on it.
        m_testFinished = true;
    });
}

// The port goes last, since the thread may still be reading from it until the join is done. The
// join dispatches events because TestReadOnce waits for the user-interface thread to show its
// text. Also called when no test was started.
void CGPSComDlg::OnTestStop()
{
    m_testFlag = false;
    gpscom::JoinDispatching(m_testThread, m_testFinished);
    m_testPort.reset();
}

// One pass of the test thread. The parser lives on between passes but info starts from zero each
// time, so the text shows only what this pass brought.
void CGPSComDlg::TestReadOnce()
{
    if (!m_testPort)
        return;
    platform::NmeaInfo info = platform::NmeaZeroInfo();
    // Everything waiting, through one parser for the whole test, so that the
    // text keeps up with the receiver and a sentence cut between reads is
    // completed.
    char buffer[256];
    for (int count; (count = m_testPort->Read(buffer, sizeof buffer)) > 0;)
        m_testParser.Parse(std::string_view(buffer, static_cast<size_t>(count)), info);
    // A coordinate still at 0 is taken as no position received, and the box keeps its last text.
    if (info.lat == 0.0 || info.lon == 0.0)
        return;
    const QString text = TestResultText(info);
    // The text is captured by reference, which holds because the call returns only after the
    // lambda has run.
    platform::RunOnUiThread([this, &text] {
        if (QPlainTextEdit* result = MultiLineEdit(kResultId))
            result->setPlainText(text);
    });
}

// NMEA writes degrees and minutes in one number: 3540.2 stands for 35 degrees and 40.2 minutes and
// is shown as 35.670000.
QString CGPSComDlg::TestResultText(const platform::NmeaInfo& info)
{
    const QDateTime utc(QDate(info.year, info.month, info.day), QTime(info.hour, info.minute, info.second),
                        QTimeZone::utc());
    // Without a valid UTC time the local one is left invalid too, so both lines show the same
    // fixed text.
    const QDateTime local = utc.isValid() ? utc.toLocalTime() : QDateTime();
    const QString motion =
        QString::asprintf("Lat: %f, Lon: %f\nSpeed: %0.2f km/h, Elv: %0.1f m, Direction: %0.1f deg\n",
                          platform::NmeaToDegrees(info.lat), platform::NmeaToDegrees(info.lon), info.speedKmh,
                          info.elevation, info.direction);
    return QStringLiteral("GPS UTC Time: ") + DateTimeText(utc) + QStringLiteral("\nGPS Local Time: ") +
           DateTimeText(local) + QStringLiteral("\nGPS ") + motion;
}
