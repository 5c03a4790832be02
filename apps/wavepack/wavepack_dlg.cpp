/*
 * Shows a dialog for a source folder, an output folder and a ratio, and checks the input when
 * start is pressed. Browse fills the two folder edits; OnOK reads them, lists the TIF files in
 * images_ through ScanTifFolder and ends with a message on each path. Images() exposes the list of
 * the last scan.
 */
#include "apps/wavepack/wavepack_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/message_box.h"
#include "tools/common/ui/browse_for_folder.h"

#include <QDir>

namespace wavepack {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Used twice: as the control's first text and by OnOK to restore it after a scan. The full-width
// spaces indent the later lines under the first.
const char kNote[] = "注：圧縮元ファイルサイズが500MBまでに制限されます。\n"
                     "　　TIFマイチページ（内部ピラミッド）画像は対応しません。\n"
                     "　　TIF圧縮画像は対応しません。";

const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "入力フォルター：(TIF)", 7, 9, 70, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 78, 7, 200, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 282, 7, 22, 13},
    {IDC_STATIC, ControlKind::Static, "出力フォルター：(ECW)", 7, 28, 70, 8},
    {IDC_OUTPUT_FOLDER, ControlKind::Edit, "", 78, 26, 200, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 282, 26, 22, 13},
    {IDC_STATIC, ControlKind::Static, "圧縮率：", 7, 47, 40, 8},
    {IDC_RATIO, ControlKind::Edit, "25", 78, 45, 30, 13},
    {IDC_STATIC, ControlKind::Static, "%", 111, 47, 10, 8},
    {IDC_NOTE, ControlKind::Static, kNote, 7, 64, 297, 30},
    {IDOK, ControlKind::DefPushButton, "圧縮開始", 200, 100, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "終了", 254, 100, 50, 14},
};
// The widest row ends at 282 + 22 = 304 and the buttons at 100 + 14 = 114, leaving a margin of 7
// on both sides of 311 by 121.
const platform::DialogTemplate kMain{102, "Wavepack", 311, 121, nullptr, 0, kMainControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Wavepack のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Wavepackのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Wavepack Version 1.0.0"),
};

// A picture pressed between two jaws.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="8" y="8" width="16" height="16" fill="#5fb86a" stroke="#2f6f3a"/>
<path d="M8 20 L13 14 L17 18 L20 15 L24 20 Z" fill="#4f8fd8"/>
<rect x="2" y="4" width="4" height="24" fill="#707070"/>
<rect x="26" y="4" width="4" height="24" fill="#707070"/>
<path d="M6 16 H8 M24 16 H26" stroke="#404040" stroke-width="2"/>
</svg>)";

} // namespace

const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

const toolcommon::ToolAboutInfo& AboutInfo()
{
    return kAbout;
}

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

// Both buttons share Browse and differ only in the target edit and the title.
CWavepackDlg::CWavepackDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), wavepack::ProgramIcon(), AboutInfo(), parent)
{
    OnClicked(IDC_BROWSE_SOURCE, [this] { Browse(IDC_SOURCE_FOLDER, "変換元フォルターの選択"); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { Browse(IDC_OUTPUT_FOLDER, "変換先フォルターの選択"); });
}

bool CWavepackDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    SetDlgItemText(IDC_RATIO, QStringLiteral("25"));
    return true;
}

// A cancelled picker leaves the edit unchanged. The chosen path is shown as received; OnOK
// converts the separators when it reads it.
void CWavepackDlg::Browse(int editId, const char* title)
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = title;
    std::string chosen;
    if (picker.SelectFolder(chosen))
        SetDlgItemText(editId, QString::fromStdString(chosen));
}

// Does not empty images_ itself, so a caller that wants a fresh list clears it first, as OnOK
// does.
void CWavepackDlg::ScanTifFolder(const std::string& folder)
{
    toolcommon::ScanSourceFolder(folder, "tif", images_);
}

// Checks source, output and images in that order and stops at the first one missing, so one press
// gives one message.
void CWavepackDlg::OnOK()
{
    const QString settingError = QStringLiteral("設定エラー");
    const std::string source = QDir::fromNativeSeparators(GetDlgItemText(IDC_SOURCE_FOLDER)).toStdString();
    const std::string output = QDir::fromNativeSeparators(GetDlgItemText(IDC_OUTPUT_FOLDER)).toStdString();
    if (source.empty()) {
        platform::MessageBox(QStringLiteral("変換元フォルターを設定ください"), settingError, MB_OK, this);
        return;
    }
    if (output.empty()) {
        platform::MessageBox(QStringLiteral("変換先フォルターを設定ください"), settingError, MB_OK, this);
        return;
    }
    // Cleared only after both folder checks, so a press that fails one of them keeps the earlier
    // list.
    images_.clear();
    SetDlgItemText(IDC_NOTE, QStringLiteral("TIFファイル検索中..."));
    ScanTifFolder(source);
    // Put back before the result is judged, so both remaining exits leave the note in place.
    SetDlgItemText(IDC_NOTE, QString::fromUtf8(kNote));
    if (images_.empty()) {
        platform::MessageBox(QStringLiteral("変換元フォルターにはtif/png/jpg/bmpファイルがありません。"), {}, MB_OK, this);
        return;
    }
    // Reached with at least one image found; the output folder is not created.
    platform::MessageBox(QStringLiteral("ECWファイルを作成する機能がありません。"), QStringLiteral("結果メセージ"), MB_OK, this);
}

} // namespace wavepack
