/*
 * Converts a TIFF of numeric values into a coloured TIFF, with the choices made in one dialog. A
 * table of colour classes, read from a file at start and changed in the colour editor, feeds both
 * the preview bar and the conversion. The radio buttons record the input and output kinds in
 * members, which OK passes with the paths to a job behind a progress dialog. OK never closes the
 * main dialog, so several files can be converted in one session. The editor is the shared raster
 * one with its texts reworded.
 */
#include "apps/hueramp/hueramp_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/raster/colorize_raster.h"
#include "tools/raster/colours/gradient_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>

namespace hueramp {

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr int IDC_STATIC = -1;
// The two progress ids are taken from the raster code, so that its progress reports find these
// controls.
constexpr int IDC_PROGRESS_BAR = raster::kColorizeProgressBarId;
constexpr int IDC_PROGRESS_TEXT = raster::kColorizeStatusTextId;
// Pairs of description and pattern separated by bars, with a double bar at the end.
const char kTiffFilter[] = "tifファイル (*.tif)|*.tif|全てのファイル(*.*)|*.*||";

// The reduced RGB choice is hidden and disabled and lies at the same place as the 24-bit one. It
// carries Group, so it opens the radio group to which the three visible colour choices belong.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元数値データのファイル名指定：", 7, 7, 200, 8},
    {IDC_SOURCE, ControlKind::Edit, "", 7, 18, 280, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 291, 18, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "変換元数値タイプの指定：", 7, 36, 306, 26},
    {IDC_SHORT16, ControlKind::RadioButton, "16ビット整数", 14, 47, 80, 10, style::Group},
    {IDC_FLOAT32, ControlKind::RadioButton, "32ビット実数", 110, 47, 80, 10},
    {IDC_STATIC, ControlKind::Static, "変換先彩色画像のファイル名指定：", 7, 68, 200, 8},
    {IDC_OUTPUT, ControlKind::Edit, "", 7, 79, 280, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 291, 79, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "変換先色の指定：", 7, 97, 306, 26},
    {IDC_REDUCED_RGB, ControlKind::RadioButton, "4倍縮小（24ビット）", 14, 108, 70, 10,
     style::Group | style::Hidden | style::Disabled},
    {IDC_RGB, ControlKind::RadioButton, "24ビット", 14, 108, 60, 10},
    {IDC_PALETTE256, ControlKind::RadioButton, "256色", 80, 108, 60, 10},
    {IDC_PALETTE16, ControlKind::RadioButton, "16色", 146, 108, 60, 10},
    {IDC_COLOR_SETTINGS, ControlKind::PushButton, "変換先彩色設定", 7, 130, 80, 14},
    {IDC_COLOR_BAR, ControlKind::Custom, "", 92, 130, 221, 14},
    {IDOK, ControlKind::DefPushButton, "OK", 209, 152, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 263, 152, 50, 14},
};
const platform::DialogTemplate kMain{IDD_HUERAMP, "数値TIFから彩色画像TIFへ変換", 320, 172, nullptr, 0, kMainControls};

const platform::DialogControl kProgressControls[] = {
    {IDC_PROGRESS_TEXT, ControlKind::Static, "", 7, 7, 236, 10},
    {IDC_PROGRESS_BAR, ControlKind::Progress, "", 7, 20, 236, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 130, 38, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 193, 38, 50, 14},
};
const platform::DialogTemplate kProgress{129, "作成進行状況", 250, 58, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("バージョン情報 Hueramp(&A)..."),
    QStringLiteral("Hueramp のバージョン情報"),
    QStringLiteral("Hueramp Version 1.1.0.1"),
};

// A ramp of value colours beside a grid cell.
const char kIconSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<defs><linearGradient id="r" x1="0" y1="1" x2="0" y2="0">
<stop offset="0" stop-color="#2f5fd0"/><stop offset="0.5" stop-color="#3fb04a"/><stop offset="1" stop-color="#e23b2e"/>
</linearGradient></defs>
<rect x="3" y="3" width="12" height="26" rx="2" fill="url(#r)" stroke="#333" stroke-width="1"/>
<rect x="18" y="6" width="11" height="11" fill="#f4d35e" stroke="#333" stroke-width="1"/>
<rect x="18" y="18" width="11" height="8" fill="#9ad0ec" stroke="#333" stroke-width="1"/>
</svg>)svg";

// Keeps the low 8 bits of each part, so values from 0 to 255 pass unchanged, while 300 would
// become 44.
COLORREF ClassColour(const raster::ColorClass& c)
{
    return RGB(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
}

} // namespace

const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

const platform::DialogTemplate& ProgressDialogTemplate()
{
    return kProgress;
}

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

CColorSetDlg::CColorSetDlg(QWidget* parent) : raster::CColorSetDlg(parent)
{
    setWindowTitle(QStringLiteral("数値・彩色の設定"));
    m_fileFilter = "数値段階定義ファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*||";
    // Widens the editor by a twelfth, by integer division: 600 pixels become 650.
    resize(width() + width() / 12, height());
}

// Lets the base build its controls first, then replaces the words on them. The title is set again
// afterwards so that it holds whatever the base's set-up did to it.
bool CColorSetDlg::OnInitDialog()
{
    const bool result = raster::CColorSetDlg::OnInitDialog();
    setWindowTitle(QStringLiteral("数値・彩色の設定"));
    // The editor's texts name elevations; Hueramp's classes hold data values.
    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        // Texts are found by exact match, so if the base editor's wording changes, these
        // replacements silently stop applying.
        if (group->title() == QStringLiteral("標高・彩色一覧："))
            group->setTitle(QStringLiteral("数値・彩色一覧："));
        else if (group->title() == QStringLiteral("選択行の編集："))
            group->setTitle(QStringLiteral("数値・彩色設定："));
    }
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("標高："))
            label->setText(QStringLiteral("数値："));
    }
    List()->headerItem()->setText(0, QStringLiteral("数値"));
    return result;
}

CHuerampDlg::CHuerampDlg(QWidget* parent) : ToolDialog(kMain, hueramp::ProgramIcon(), kAbout, parent)
{
    // The template holds only a placeholder for the colour bar; the real widget takes over its
    // place and id.
    m_bar = new raster::CGradientStatic(this);
    ReplaceDlgItem(IDC_COLOR_BAR, m_bar);
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { OnBrowseOutput(); });
    OnClicked(IDC_COLOR_SETTINGS, [this] { OnColorSettings(); });
    // OnOK reads these members and not the buttons, so each radio button needs a handler that
    // keeps its member in step.
    OnClicked(IDC_SHORT16, [this] { m_inputKind = raster::kInputInt16; });
    OnClicked(IDC_FLOAT32, [this] { m_inputKind = raster::kInputFloat32; });
    OnClicked(IDC_REDUCED_RGB, [this] { m_outputKind = raster::kOutputReducedRgb; });
    OnClicked(IDC_RGB, [this] { m_outputKind = raster::kOutputRgb; });
    OnClicked(IDC_PALETTE256, [this] { m_outputKind = raster::kOutputPalette256; });
    OnClicked(IDC_PALETTE16, [this] { m_outputKind = raster::kOutputPalette16; });
}

bool CHuerampDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    // Checking a button from code is paired with setting its member here; the two must be changed
    // together, or the dialog would show one kind and convert another.
    m_inputKind = raster::kInputInt16;
    CheckRadioButton(IDC_SHORT16, IDC_FLOAT32, IDC_SHORT16);
    m_outputKind = raster::kOutputPalette256;
    CheckRadioButton(IDC_REDUCED_RGB, IDC_PALETTE16, IDC_PALETTE256);
    m_classFilePath = QDir(platform::ProgramFolder()).filePath(QStringLiteral("scale.txt"));
    m_classes.clear();
    // If no classes come from the file, the table stays empty and UpdateColorBar leaves the bar as
    // it is.
    raster::ReadClassTableFile(m_classFilePath, m_classes);
    UpdateColorBar();
    return true;
}

// Rebuilds the preview from the class table, which is taken to run from the highest value at the
// front to the lowest at the back.
void CHuerampDlg::UpdateColorBar()
{
    if (m_classes.empty())
        return;
    m_bar->SetRange(m_classes.back()->value, m_classes.front()->value);
    m_bar->ClearRanges();
    // Each pair of neighbours becomes one gradient, lowest first: values 30, 20, 10 give 10 to 20
    // and then 20 to 30. A single class gives no range, as k starts at 0 and the loop does not
    // run.
    for (std::size_t k = m_classes.size() - 1; k >= 1; --k) {
        const raster::ColorClass& low = *m_classes[k];
        const raster::ColorClass& high = *m_classes[k - 1];
        m_bar->AddRange(low.value, high.value, ClassColour(low), ClassColour(high));
    }
    m_bar->update();
}

void CHuerampDlg::OnBrowseSource()
{
    platform::FileDialogRequest request;
    request.defaultExtension = QStringLiteral("tif");
    request.filter = kTiffFilter;
    request.fileMustExist = true;
    request.initialPath = GetDlgItemText(IDC_SOURCE);
    // Cancelling the picker yields no path and leaves the field as it was.
    if (const auto chosen = platform::RunFileDialog(request, this))
        SetDlgItemText(IDC_SOURCE, QDir::toNativeSeparators(*chosen));
}

void CHuerampDlg::OnBrowseOutput()
{
    platform::FileDialogRequest request;
    request.open = false;
    request.promptOverwrite = true;
    request.defaultExtension = QStringLiteral("tif");
    request.filter = kTiffFilter;
    request.initialPath = GetDlgItemText(IDC_OUTPUT);
    if (const auto chosen = platform::RunFileDialog(request, this)) {
        // Remembers the path for which the picker has already asked about overwriting, so OnOK
        // does not ask again. The stored text has the same native separators as the field, because
        // OnOK compares the two.
        m_confirmedOutput = QDir::toNativeSeparators(*chosen);
        SetDlgItemText(IDC_OUTPUT, m_confirmedOutput);
    }
}

void CHuerampDlg::OnColorSettings()
{
    CColorSetDlg editor(this);
    // The editor works on this dialog's own table and path through pointers; it is a local run to
    // its end here, so both outlive it.
    editor.m_classFilePath = &m_classFilePath;
    editor.m_classes = &m_classes;
    if (runEditor(editor) == IDOK)
        UpdateColorBar();
}

// Checks the paths, asks about overwriting, runs the conversion and reports one of three ends:
// cancelled, failed or done. The base method is not called, which is why the dialog stays open
// after each of them.
void CHuerampDlg::OnOK()
{
    const QString caption = QStringLiteral("変換結果メセージ");
    const QString source = GetDlgItemText(IDC_SOURCE).trimmed();
    const QString output = GetDlgItemText(IDC_OUTPUT).trimmed();
    if (output.isEmpty()) {
        platform::MessageBox(QStringLiteral("データ出力パスを設定ください"), QStringLiteral("設定エラー"), MB_OK, this);
        return;
    }
    // An empty source would run a job that converts nothing and calls it done.
    if (source.isEmpty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), QStringLiteral("設定エラー"), MB_OK, this);
        return;
    }
    // A typed output is asked about as the picker asks about a chosen one.
    if (output != m_confirmedOutput && QFileInfo::exists(QDir::fromNativeSeparators(output)) &&
        platform::MessageBox(QStringLiteral("変換先ファイルがあります、上書きよろしいでしょうか"),
                             QStringLiteral("上書き選択"), MB_YESNO, this) != IDYES)
        return;

    toolcommon::ProgressDlg progress(kProgress, this);
    progress.setWindowTitle(QStringLiteral("浮動小数点データの変換"));
    QString error;
    // The kinds are copied for the job, while the paths and the error text are captured by
    // reference; these locals stay alive because DoModal returns before this method does.
    const int inputKind = m_inputKind;
    const int outputKind = m_outputKind;
    const raster::ColorClassTable* classes = &m_classes;
    // `error` is written by the worker and read only after DoModal.
    progress.SetJob(
        [&, inputKind, outputKind, classes](toolcommon::JobReporter& reporter) {
            raster::ColorizeContext context;
            context.classes = classes;
            context.reporter = &reporter;
            return context.ColorizeRaster(outputKind, inputKind, QDir::fromNativeSeparators(source),
                                          QDir::fromNativeSeparators(output), &error);
        },
        toolcommon::ToolJobOptions{.failureSetsState = false});
    const int result = progress.DoModal();
    // Cancel shows either in the dialog's result or in the run state, so both are tested. This
    // comes before the job result, so a cancelled job that also returned 0 is not reported as an
    // error.
    if (result != IDOK || progress.RunState() == toolcommon::kRunStateCancel) {
        platform::MessageBox(QStringLiteral("ユーザーがキャンセルしました。"), caption, MB_OK, this);
        return;
    }
    // A job result of 0 means failure; the converter's own message, if it left one, follows on a
    // second line.
    if (progress.JobResult() == 0) {
        QString text = QStringLiteral("処理エラー、継続処理ができません。");
        if (!error.isEmpty())
            text += QStringLiteral("\n") + error;
        platform::MessageBox(text, caption, MB_OK, this);
        return;
    }
    platform::MessageBox(QStringLiteral("変換が終了しました。"), caption, MB_OK, this);
}

void CHuerampDlg::OnCancel()
{
    m_classes.clear();
    ToolDialog::OnCancel();
}

} // namespace hueramp
