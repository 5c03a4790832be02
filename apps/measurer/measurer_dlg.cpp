/*
 * Lets the user pick shapefiles and an output folder, then runs the measure job on them. Rescan
 * fills the candidate list from the source folder, at the start and whenever a folder is typed or
 * picked, and lists_ moves entries to the chosen list. OnOK validates the input, reduces the
 * choice to one entry per name, writes the name list, asks for confirmation and runs
 * MeasureProgressDlg. Once a job has run, the dialog closes, whatever the outcome.
 */
#include "apps/measurer/measurer_dlg.h"

#include "apps/measurer/measure_progress_dlg.h"
#include "apps/measurer/measurer_templates.h"
#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "tools/common/gsi_code.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/ui/browse_for_folder.h"

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace measurer {

namespace {

// Title shared by the boxes that report missing input or an unwritable name list.
const QString kSettingError = QStringLiteral("設定エラー");

// Turns the field's text into the form the scan and the job are given: forward slashes, encoded as
// UTF-8.
std::string FolderText(const QString& text)
{
    return QDir::fromNativeSeparators(text).toStdString();
}

} // namespace

// The list boxes come from the template passed to the base class, so lists_ can be built on them
// in the initialiser list.
CMeasurerDlg::CMeasurerDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), measurer::ProgramIcon(), AboutInfo(), parent),
      lists_(std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_CANDIDATES), ListBox(IDC_CHOSEN)))
{
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { OnBrowseOutput(); });
    ScanWhenTyped(IDC_SOURCE_FOLDER, [this] { Rescan(GetDlgItemText(IDC_SOURCE_FOLDER)); });
    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
}

QString CMeasurerDlg::StartSourceFolder()
{
    return QDir::toNativeSeparators(QDir(platform::DocumentsFolder()).filePath(QStringLiteral("V0918")));
}

QString CMeasurerDlg::StartOutputFolder()
{
    return QDir::toNativeSeparators(QDir(platform::DocumentsFolder()).filePath(QStringLiteral("temp1")));
}

// The start folder is scanned by an outright call, since setting the field's text is not tied to a
// scan in this class.
bool CMeasurerDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    SetDlgItemText(IDC_SOURCE_FOLDER, StartSourceFolder());
    SetDlgItemText(IDC_OUTPUT_FOLDER, StartOutputFolder());
    Rescan(StartSourceFolder());
    return true;
}

void CMeasurerDlg::ScanSourceFolder(const std::string& folder, const std::string& extension)
{
    toolcommon::ScanSourceFolder(folder, extension, lists_->Codes());
}

// Clears, reads, then shows, in that order. Chosen entries are dropped as well, so the job cannot
// mix files from two source folders.
void CMeasurerDlg::Rescan(const QString& folder)
{
    lists_->Clear();
    ScanSourceFolder(FolderText(folder), "shp");
    lists_->ShowScanResult();
}

void CMeasurerDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "データフォルターの選択";
    std::string chosen;
    // A cancelled picker changes neither the text nor the lists.
    if (!picker.SelectFolder(chosen))
        return;
    const QString folder = QString::fromStdString(chosen);
    SetDlgItemText(IDC_SOURCE_FOLDER, folder);
    Rescan(folder);
}

// Only the text changes; the folder itself is not created until OK is pressed.
void CMeasurerDlg::OnBrowseOutput()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "保存先フォルターの選択";
    std::string chosen;
    if (picker.SelectFolder(chosen))
        SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(chosen));
}

// Each failed check shows a box and returns with the dialog still open. The output folder is
// created before the selection is checked, so it can exist even when no job follows.
void CMeasurerDlg::OnOK()
{
    if (GetDlgItemText(IDC_SOURCE_FOLDER).isEmpty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    const QString outputText = GetDlgItemText(IDC_OUTPUT_FOLDER);
    if (outputText.isEmpty()) {
        platform::MessageBox(QStringLiteral("データ出力パスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    const std::string output = FolderText(outputText);
    std::error_code ec;
    fs::create_directories(fs::path(output), ec);
    // Success is judged by the folder being there, because create_directories also returns false
    // when it already existed. The error_code overloads keep a bad path from throwing.
    if (!fs::is_directory(fs::path(output), ec)) {
        platform::MessageBox(QStringLiteral("保存ディレクトリを作成できません。"), QStringLiteral("エラーメセージ"), MB_OK,
                             this);
        return;
    }

    toolcommon::GsiCodeArray chosen = lists_->ChosenEntries();
    // Taken before duplicates are removed, since the question reports both counts.
    const int selected = static_cast<int>(chosen.size());
    if (chosen.empty()) {
        platform::MessageBox(QStringLiteral("変換データを選択ください"), kSettingError, MB_OK, this);
        return;
    }
    // Sorting brings equal names together, which std::unique needs. Being stable, it keeps equal
    // names in their chosen order, so the first one chosen is the one kept.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const toolcommon::GsiCode& a, const toolcommon::GsiCode& b) { return a.name < b.name; });
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](const toolcommon::GsiCode& a, const toolcommon::GsiCode& b) { return a.name == b.name; }),
                 chosen.end());
    // Choosing one/a.shp, b.shp and two/a.shp gives 3 selected, 1 duplicate and 2 to convert.
    const int toConvert = static_cast<int>(chosen.size());

    // Written before the question, so it stays when the user declines.
    const std::string listPath = (fs::path(output) / "meshucode.txt").string();
    // If the list cannot be written, the call ends here, before the question and the job.
    if (!toolcommon::WriteNameList(listPath, chosen)) {
        platform::MessageBox(toolcommon::OutputNotWrittenMessage(listPath), kSettingError, MB_OK, this);
        return;
    }

    // Each arg() fills the lowest numbered placeholder left, so the calls must follow the order of
    // the numbers. The path is inserted into its own string and cannot disturb the counts.
    const QString question = QStringLiteral("選択したファイル数:%1個、その中に重複ファイル:%2個、実際変換ファイル数:%3個。\n")
                                 .arg(selected)
                                 .arg(selected - toConvert)
                                 .arg(toConvert) +
                             QStringLiteral("変換ファイル名一覧:%1へ出力しました。\n")
                                 .arg(QDir::toNativeSeparators(QString::fromStdString(listPath))) +
                             QStringLiteral("出力パスの既存データを上書され、よろしいでしょうか。\n");
    if (platform::MessageBox(question, QStringLiteral("出力メセージ/設定"), MB_OKCANCEL, this) != IDOK)
        return;

    // Stored only after the user agrees, so a declined question leaves jobList_ as it was.
    jobList_ = chosen;
    MeasureProgressDlg progress(geometry::MeasureJob{jobList_, output}, this);
    progress.DoModal();
    // Status and outcome are read after DoModal has returned, when the job has finished writing
    // them.
    platform::MessageBox(geometry::MeasureEndMessage(progress.Status(), progress.Outcome()),
                         QStringLiteral("変換結果メセージ"), MB_OK, this);
    EndDialog(IDOK);
}

} // namespace measurer
