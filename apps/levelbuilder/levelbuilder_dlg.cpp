/*
 * Lays out Levelbuilder's dialogs and turns the user's choices into an overview job. A source
 * folder, typed or picked, ends up in Scan, which empties both lists, collects the TIFF files and
 * shows them as candidates. The arrow buttons then move entries between the lists through lists_.
 * OnOK checks the input, copies the chosen entries and options into a settings object, runs the
 * job behind a modal progress dialog and reports how it ended. The mode is held both in the radio
 * buttons and in overviewMode_, which have to be changed together.
 */
#include "apps/levelbuilder/levelbuilder_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/message_box.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/browse_for_folder.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/raster/overview_job.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

namespace levelbuilder {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Each row gives id, kind and text, then left, top, width and height, and last an optional style.
// The source field, for example, runs from 7 to 287 and its browse button starts at 291. Labels
// share IDC_STATIC because no code here looks them up.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元データのフォルター指定：", 7, 7, 240, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 7, 18, 280, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 291, 18, 22, 13},
    {IDC_STATIC, ControlKind::Static, "変換元パス/ファイル一覧", 7, 37, 130, 8},
    {IDC_CANDIDATES, ControlKind::ListBox, "", 7, 47, 130, 108, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", 145, 62, 30, 14},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", 145, 82, 30, 14},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", 145, 102, 30, 14},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", 145, 122, 30, 14},
    {IDC_STATIC, ControlKind::Static, "変換先パス/ファイル指定", 183, 37, 130, 8},
    {IDC_CHOSEN, ControlKind::ListBox, "", 183, 47, 130, 108, style::MultiSelect},
    {IDC_STATIC, ControlKind::GroupBox, "ピラミット成方法：", 7, 160, 110, 28},
    {IDC_INTERNAL, ControlKind::RadioButton, "内部", 14, 173, 40, 10, style::Group},
    {IDC_EXTERNAL, ControlKind::RadioButton, "外部", 62, 173, 40, 10},
    {IDC_STATIC, ControlKind::Static, "リサンプル方法：", 124, 174, 60, 8},
    {IDC_RESAMPLING, ControlKind::ComboBox, "", 184, 172, 70, 60, style::DropDownList},
    {IDC_INFO, ControlKind::PushButton, "情報", 185, 196, 40, 14},
    {IDOK, ControlKind::DefPushButton, "OK", 229, 196, 40, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 273, 196, 40, 14},
};
const platform::DialogTemplate kMain{102, "TIFFのピラミット作成", 320, 217, nullptr, 0, kMainControls};

// OK starts hidden, which leaves Cancel as the only visible button when the dialog opens.
const platform::DialogControl kProgressControls[] = {
    {1001, ControlKind::Static, "", 7, 7, 266, 8},
    {1000, ControlKind::Progress, "", 7, 18, 266, 12},
    {1028, ControlKind::Static, "", 7, 38, 266, 8},
    {1027, ControlKind::Progress, "", 7, 49, 266, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 170, 70, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 115, 70, 50, 14},
};
const platform::DialogTemplate kProgress{129, "作成進行状況", 280, 91, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Levelbuilder のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Levelbuilderのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Levelbuilder Version 1.0.0"),
};

// A pyramid of ever smaller image tiles.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="20" width="28" height="10" fill="#4f8fd8" stroke="#1f4f8f"/>
<rect x="7" y="12" width="18" height="8" fill="#5fb86a" stroke="#2f6f3a"/>
<rect x="11" y="6" width="10" height="6" fill="#e0a040" stroke="#8f5f10"/>
<rect x="14" y="2" width="4" height="4" fill="#d04040" stroke="#802020"/>
</svg>)";

// Title shared by the boxes OnOK shows for missing input.
const QString kSettingError = QStringLiteral("設定エラー");

} // namespace

const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

const platform::DialogTemplate& ProgressDialogTemplate()
{
    return kProgress;
}

const toolcommon::ToolAboutInfo& AboutInfo()
{
    return kAbout;
}

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

// The base class is constructed from the template first, so the two list boxes already exist when
// lists_ is given them.
CLevelbuilderDlg::CLevelbuilderDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), levelbuilder::ProgramIcon(), AboutInfo(), parent),
      lists_(std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_CANDIDATES), ListBox(IDC_CHOSEN)))
{
    // Shown in Japanese; each row carries the method's name for the job.
    const struct {
        const char* shown;
        const char* method;
    } methods[] = {{"最近傍", "NEAREST"}, {"ガウス", "GAUSS"}, {"3次たたみ込み", "CUBIC"}, {"平均", "AVERAGE"},
                   {"最頻値", "MODE"}};
    // The row's data, not its visible text, is what OnOK hands to the job, so a label can be
    // reworded without touching the job. The order of the rows does matter: OnInitDialog picks its
    // default by index.
    for (const auto& method : methods)
        ComboBox(IDC_RESAMPLING)->addItem(QString::fromUtf8(method.shown), QString::fromLatin1(method.method));
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
    OnClicked(IDC_INFO, [] {});
    // Stores the mode and checks the button in one step, so OverviewMode() agrees with what is on
    // screen.
    OnClicked(IDC_INTERNAL, [this] {
        overviewMode_ = raster::kOverviewsInternal;
        CheckRadioButton(IDC_INTERNAL, IDC_EXTERNAL, IDC_INTERNAL);
    });
    OnClicked(IDC_EXTERNAL, [this] {
        overviewMode_ = raster::kOverviewsExternal;
        CheckRadioButton(IDC_INTERNAL, IDC_EXTERNAL, IDC_EXTERNAL);
    });
    // textChanged is also emitted when code sets the text, which is how a folder picked in
    // OnBrowseSource gets scanned.
    connect(Edit(IDC_SOURCE_FOLDER), &QLineEdit::textChanged, this, &CLevelbuilderDlg::OnSourceFolderChange);
    // A short text may be only the start of a path while it is typed, so it
    // is scanned once the user leaves it or presses Enter, as a picked one is.
    ScanWhenTyped(IDC_SOURCE_FOLDER, [this] {
        const QString typed = GetDlgItemText(IDC_SOURCE_FOLDER);
        // Texts of three or more characters were already scanned as they changed, so only shorter
        // ones are left to do here.
        if (typed.size() < 3)
            Scan(typed);
    });
}

// Sets the defaults after the base class has initialised: internal overviews and averaging.
bool CLevelbuilderDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    CheckRadioButton(IDC_INTERNAL, IDC_EXTERNAL, IDC_INTERNAL);
    overviewMode_ = raster::kOverviewsInternal;
    // Rows count from 0, so 3 is the fourth method, AVERAGE. Inserting a method before it would
    // change the default.
    ComboBox(IDC_RESAMPLING)->setCurrentIndex(3);
    return true;
}

// Puts the files found into the code array owned by lists_. The list boxes show them only after
// ShowScanResult, which Scan calls next.
void CLevelbuilderDlg::ScanSourceFolder(const std::string& folder, const std::string& extension)
{
    toolcommon::ScanSourceFolder(folder, extension, lists_->Codes());
}

// The order matters: the old entries go first, then the folder is read, then the result is shown.
// The chosen list is emptied too, so entries from an earlier folder cannot slip into the next job.
void CLevelbuilderDlg::Scan(const QString& folder)
{
    lists_->Clear();
    jobList_.clear();
    ScanSourceFolder(QDir::fromNativeSeparators(folder).toStdString(), "tif");
    lists_->ShowScanResult();
}

void CLevelbuilderDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "データフォルターの選択";
    const QString typed = GetDlgItemText(IDC_SOURCE_FOLDER);
    // The picker gets a starting folder only if the field holds some text.
    if (!typed.isEmpty())
        picker.initialFolder = toolcommon::GetPathFolder(typed.toStdString());
    std::string chosen;
    // Cancelling the picker leaves the text and both lists as they were.
    if (!picker.SelectFolder(chosen))
        return;
    // Setting the text rescans through OnSourceFolderChange; a short folder ("/") is scanned here.
    const QString folder = QString::fromStdString(chosen);
    SetDlgItemText(IDC_SOURCE_FOLDER, folder);
    if (folder.size() < 3)
        Scan(folder);
}

// Called for each change of the text. Below three characters the lists keep their rows, so typing
// "ab" over a path does not empty them, while "C:\" is just long enough to be scanned.
void CLevelbuilderDlg::OnSourceFolderChange(const QString& text)
{
    if (text.size() >= 3)
        Scan(text);
}

// Each missing input is reported and ends the call with the dialog still open. The dialog also
// stays open after a job, whatever its outcome, so another one can be started.
void CLevelbuilderDlg::OnOK()
{
    sourceFolder_ = QDir::fromNativeSeparators(GetDlgItemText(IDC_SOURCE_FOLDER)).toStdString();
    if (sourceFolder_.empty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    jobList_ = lists_->ChosenEntries();
    if (jobList_.empty()) {
        platform::MessageBox(QStringLiteral("変換データを選択ください"), kSettingError, MB_OK, this);
        return;
    }
    raster::OverviewJobSettings settings;
    // Read from the radio button itself and then copied to overviewMode_, so the job and the
    // member cannot differ.
    settings.mode = IsDlgButtonChecked(IDC_INTERNAL) ? raster::kOverviewsInternal : raster::kOverviewsExternal;
    overviewMode_ = settings.mode;
    settings.resampling = ComboBox(IDC_RESAMPLING)->currentData().toString().toStdString();
    settings.sourceFolder = sourceFolder_;
    settings.jobFiles = jobList_;

    toolcommon::ProgressDlg progress(ProgressDialogTemplate(), this);
    // The settings are captured by value, so the job works on its own copy and does not depend on
    // this dialog's members.
    progress.SetJob([settings](toolcommon::JobReporter& reporter) { return raster::RunOverviewJob(settings, reporter); },
                    toolcommon::ToolJobOptions{.keepAwake = true});
    const int result = progress.DoModal();
    QString message;
    // Cancel is tested before failure: a progress dialog closed with anything but IDOK, or a run
    // state of cancel, is reported as cancelled. Only what passes both tests counts as finished.
    if (result != IDOK || progress.RunState() == toolcommon::kRunStateCancel)
        message = QStringLiteral("ユーザーがキャンセルしました。");
    else if (progress.RunState() == toolcommon::kRunStateFailed)
        message = QStringLiteral("処理エラー、継続処理ができません。");
    else
        message = QStringLiteral("変換が終了しました。");
    platform::MessageBox(message, QStringLiteral("変換結果メセージ"), MB_OK, this);
    // Only the job's copy is dropped. The chosen list box keeps its rows, and the next OK reads
    // them again.
    jobList_.clear();
}

} // namespace levelbuilder
