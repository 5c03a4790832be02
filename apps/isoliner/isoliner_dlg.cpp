/*
 * Connects the dialog's controls to its two archive lists and turns OK into one contour job. A
 * change of source folder or data kind leads to Rescan, which reads the folders, empties the lists
 * and fills them again from the zip files found. OK reads the fields afresh, checks them in turn,
 * writes the name list, asks the user and only then copies the values into the job settings. The
 * job runs behind a modal progress window, and its ending picks the closing message.
 */
#include "apps/isoliner/isoliner_dlg.h"

#include "apps/isoliner/isoliner_templates.h"
#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/ui/browse_for_folder.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/common/zip_extract.h"

#include <QDir>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace isoliner {

namespace {

const QString kSettingError = QStringLiteral("設定エラー");

// Paths are brought to forward slashes here, so that OnOK can trim a trailing slash and append a
// file name in one way on each platform.
std::string TextOf(const toolcommon::ToolDialog& dlg, int id)
{
    return QDir::fromNativeSeparators(dlg.GetDlgItemText(id)).toStdString();
}

} // namespace

// The base class is built first and creates the controls from the template; only then can lists_
// take hold of the two list boxes.
CIsolinerDlg::CIsolinerDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), isoliner::ProgramIcon(), AboutInfo(), parent),
      lists_(std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_CANDIDATES), ListBox(IDC_CHOSEN)))
{
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { OnBrowseOutput(); });
    OnClicked(IDC_USE_PARAMETERS, [this] { OnUseParameters(); });
    ScanWhenTyped(IDC_SOURCE_FOLDER, [this] { Rescan(); });
    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
    const struct {
        int id;
        int kind;
    } radios[] = {{IDC_KIND_SRTM, raster::kContourSrtm},
                  {IDC_KIND_GML25000, raster::kContourGml25000},
                  {IDC_KIND_FGD, raster::kContourFgd}};
    for (const auto& radio : radios) {
        // The entry is captured by copy because the loop variable and the array are gone when a
        // click arrives.
        OnClicked(radio.id, [this, radio] {
            sourceKind_ = radio.kind;
            Rescan();
        });
    }
}

// Sets the opening state, with the scan last because Rescan reads the folder fields filled above
// it. The checked radio button and sourceKind_, and likewise the check box and useParameters_, are
// set in pairs and must agree.
bool CIsolinerDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    // The sample folders live below the user's Documents.
    const QString documents = platform::DocumentsFolder();
    SetDlgItemText(IDC_SOURCE_FOLDER, QDir(documents).filePath(QStringLiteral("埼玉ALL")));
    SetDlgItemText(IDC_OUTPUT_FOLDER, QDir(documents).filePath(QStringLiteral("埼玉ALL_Cntr100")));
    CheckRadioButton(IDC_KIND_SRTM, IDC_KIND_FGD, IDC_KIND_FGD);
    sourceKind_ = raster::kContourFgd;
    useParameters_ = 0;
    CheckDlgButton(IDC_USE_PARAMETERS, 0);
    SetDlgItemText(IDC_INTERVAL, QStringLiteral("10"));
    SetDlgItemText(IDC_BASE, QStringLiteral("0"));
    EnableDlgItem(IDC_INTERVAL, false);
    EnableDlgItem(IDC_BASE, false);
    Rescan();
    return true;
}

// Only scans into the lists' entries; clearing them before and showing them after is left to
// Rescan.
void CIsolinerDlg::ScanSourceFolder(const std::string& folder, const std::string& extension)
{
    toolcommon::ScanSourceFolder(folder, extension, lists_->Codes());
}

void CIsolinerDlg::Rescan()
{
    sourceFolder_ = TextOf(*this, IDC_SOURCE_FOLDER);
    outputFolder_ = TextOf(*this, IDC_OUTPUT_FOLDER);
    lists_->Clear();
    ScanSourceFolder(sourceFolder_, "zip");
    lists_->ShowScanResult();
}

// Flips the stored value instead of reading the check box, so the two agree only because both
// start at 0 in OnInitDialog.
void CIsolinerDlg::OnUseParameters()
{
    useParameters_ = useParameters_ ? 0 : 1;
    EnableDlgItem(IDC_INTERVAL, useParameters_ == 1);
    EnableDlgItem(IDC_BASE, useParameters_ == 1);
}

void CIsolinerDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "データフォルターの選択";
    std::string chosen;
    // A cancelled choice leaves the folder and the lists as they were.
    if (!picker.SelectFolder(chosen))
        return;
    SetDlgItemText(IDC_SOURCE_FOLDER, {});
    SetDlgItemText(IDC_SOURCE_FOLDER, QString::fromStdString(chosen));
    Rescan();
}

// No scan follows, since the lists depend on the source folder alone.
void CIsolinerDlg::OnBrowseOutput()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "保存先フォルターの選択";
    std::string chosen;
    if (picker.SelectFolder(chosen))
        SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(chosen));
}

// Each failed check returns without closing the dialog, so the user can correct the field and
// press OK again.
void CIsolinerDlg::OnOK()
{
    sourceFolder_ = TextOf(*this, IDC_SOURCE_FOLDER);
    if (sourceFolder_.empty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    outputFolder_ = TextOf(*this, IDC_OUTPUT_FOLDER);
    // Strips trailing slashes but keeps a lone one, the root: /data/out// becomes /data/out.
    while (outputFolder_.size() > 1 && outputFolder_.back() == '/')
        outputFolder_.pop_back();
    if (outputFolder_.empty()) {
        platform::MessageBox(QStringLiteral("データ出力パスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    std::error_code ec;
    // The error code is not tested; what counts is whether the folder exists afterwards, be it new
    // or old.
    fs::create_directories(outputFolder_, ec);
    if (!fs::is_directory(outputFolder_, ec)) {
        platform::MessageBox(QStringLiteral("保存ディレクトリを作成できません。"), QStringLiteral("エラーメセージ"), MB_OK,
                             this);
        return;
    }
    // atoi gives 0 for an empty or non-numeric field, which the range check then refuses. The
    // check applies even when the parameters are switched off.
    contourInterval_ = std::atoi(GetDlgItemText(IDC_INTERVAL).toStdString().c_str());
    if (contourInterval_ < 1 || contourInterval_ > 10000) {
        platform::MessageBox(QStringLiteral("線間隔の範囲は1-10000"), kSettingError, MB_OK, this);
        return;
    }
    baseElevation_ = std::atoi(GetDlgItemText(IDC_BASE).toStdString().c_str());
    if (baseElevation_ < 0) {
        platform::MessageBox(QStringLiteral("開始標高は0より大きい数値である"), kSettingError, MB_OK, this);
        return;
    }
    toolcommon::GsiCodeArray chosen = lists_->ChosenEntries();
    if (chosen.empty()) {
        platform::MessageBox(QStringLiteral("変換データを選択ください"), kSettingError, MB_OK, this);
        return;
    }
    // One entry per file name: the first of each name after a byte-wise sort.
    toolcommon::GsiCodeArray kept = chosen;
    // unique drops only neighbouring duplicates, so equal names must first be brought together.
    // The stable sort keeps their chosen order, so the first one chosen stays: b, a, b becomes a,
    // b.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    kept.erase(std::unique(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.name == b.name; }),
               kept.end());

    // Written before the question, which tells the user where to find it; answering Cancel leaves
    // the list in the output folder.
    const std::string listPath = outputFolder_ + "/meshucode.txt";
    if (!toolcommon::WriteNameList(listPath, kept)) {
        // A run without its list would leave the user no record of what was converted.
        platform::MessageBox(toolcommon::OutputNotWrittenMessage(listPath), QStringLiteral("エラーメセージ"), MB_OK, this);
        return;
    }

    // The question shows chosen, duplicate and converted counts: 5 chosen entries with 3 different
    // names read as 5, 2 and 3.
    const int total = static_cast<int>(chosen.size());
    const int count = static_cast<int>(kept.size());
    const QString question =
        QStringLiteral("選択したファイル数:%1個、その中に重複ファイル:%2個、実際変換ファイル数:%3個。\n")
            .arg(total)
            .arg(total - count)
            .arg(count) +
        QStringLiteral("変換ファイル名一覧:%1へ出力しました。\n").arg(QDir::toNativeSeparators(QString::fromStdString(listPath))) +
        QStringLiteral("出力パスの既存データを上書され、よろしいでしょうか。\n");
    if (platform::MessageBox(question, QStringLiteral("出力メセージ/設定"), MB_OKCANCEL, this) != IDOK)
        return;

    jobFiles_ = kept;
    // A folder of this run only, removed by the job at its end.
    toolcommon::PrivateWorkFolder work(toolcommon::GetUserDataFolder(), "TempUnZip");
    raster::ContourJobSettings settings;
    settings.sourceKind = sourceKind_;
    settings.useParameters = useParameters_;
    settings.contourInterval = contourInterval_;
    settings.baseElevation = baseElevation_;
    settings.sourceFolder = sourceFolder_;
    settings.outputFolder = outputFolder_;
    settings.workFolder = work.Path();
    settings.jobFiles = jobFiles_;

    toolcommon::ProgressDlg progress(ProgressDialogTemplate(), this);
    progress.setWindowTitle(sourceKind_ == raster::kContourFgd ? QStringLiteral("作業状況")
                                                               : QStringLiteral("等高線作成状況"));
    // The job captures its own copy of the settings, so it does not read the dialog's fields while
    // it runs.
    progress.SetJob([settings](toolcommon::JobReporter& reporter) { return raster::RunContourJob(settings, reporter); },
                    toolcommon::ToolJobOptions{.keepAwake = true});
    QString message;
    // An empty path means there is no work folder. This test comes first so that DoModal, and with
    // it the job, is not started at all.
    if (work.Path().empty())
        message = QStringLiteral("処理エラー、継続処理ができません。");
    else if (progress.DoModal() != IDOK)
        message = QStringLiteral("ユーザーがキャンセルしました。");
    else
        message = raster::ContourEndMessage(progress.JobResult(), progress.RunState());
    platform::MessageBox(message, QStringLiteral("変換結果メセージ"), MB_OK, this);
}

} // namespace isoliner
