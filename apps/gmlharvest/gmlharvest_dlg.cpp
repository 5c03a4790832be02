/*
 * Lets the user choose zipped GML archives and hands them to the harvest job. A scan of the source
 * folder fills the candidates in lists_, the buttons move entries between the two lists, and OnOK
 * reads the chosen ones back. OnOK then checks the folders, writes the list of names, asks for
 * consent and runs GmlProgressDlg. Once a run has ended, well or not, the dialog closes.
 */
#include "apps/gmlharvest/gmlharvest_dlg.h"

#include "apps/gmlharvest/gml_progress_dlg.h"
#include "apps/gmlharvest/gmlharvest_templates.h"
#include "platform/desktop/message_box.h"
#include "platform/system/ends_with.h"
#include "platform/system/folders.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/ui/browse_for_folder.h"

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace gmlharvest {

namespace {

const QString kSettingError = QStringLiteral("設定エラー");

// Shifts ASCII capitals only, 'F' (70) to 'f' (102), whatever the locale. The bytes of Japanese
// characters in UTF-8 lie above that range and pass unchanged.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return text;
}

std::string SourceDefault()
{
    return platform::DocumentsFolder().toStdString() + "/基盤地図GML_Zip圧縮フォルダー";
}

} // namespace

// The base class builds the controls from the template first, so both list boxes exist when lists_
// takes them.
CGmlharvestDlg::CGmlharvestDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), gmlharvest::ProgramIcon(), AboutInfo(), parent),
      lists_(std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_CANDIDATES), ListBox(IDC_CHOSEN)))
{
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { OnBrowseOutput(); });
    OnClicked(IDC_BROWSE_UNZIP, [this] { OnBrowseUnzipFolder(); });
    ScanWhenTyped(IDC_SOURCE_FOLDER, [this] { Scan(EditPath(IDC_SOURCE_FOLDER)); });
    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
    OnClicked(IDC_MESH_LEVEL2, [this] { meshLevel_ = 2; });
}

bool CGmlharvestDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    // Clears the whole range between the two ids before it ticks level 2; meshLevel_ is set to
    // match.
    CheckRadioButton(IDC_MESH_LEVEL1, IDC_MESH_LEVEL2, IDC_MESH_LEVEL2);
    meshLevel_ = 2;
    const std::string source = SourceDefault();
    SetDlgItemText(IDC_SOURCE_FOLDER, QString::fromStdString(source));
    SetDlgItemText(IDC_OUTPUT_FOLDER, platform::DocumentsFolder() + QStringLiteral("/zqMapData/JapanM2"));
    unzipFolder_ = toolcommon::GetUserDataFolder() + "TempUnZip";
    SetDlgItemText(IDC_UNZIP_FOLDER, QString::fromStdString(unzipFolder_));
    // Setting the text alone is not relied on to fill the list, so the same path is scanned
    // explicitly.
    Scan(source);
    return true;
}

// Adds the matching names straight to the entries of lists_; nothing is shown until ShowScanResult
// runs.
void CGmlharvestDlg::ScanSourceFolder(const std::string& folder, const std::string& extension)
{
    toolcommon::ScanSourceFolder(
        folder,
        [&extension](const std::string& name) {
            // The length test keeps prefix and extension from sharing characters: with "zip" a
            // name needs at least 7 + 3 = 10. FG-GML-5339.ZIP passes, as case is ignored at both
            // ends.
            return name.size() >= 7 + extension.size() && Lower(name.substr(0, 7)) == "fg-gml-"
                && platform::EndsWithNoCase(name, extension);
        },
        lists_->Codes());
}

// Clearing comes first, so a second scan replaces the earlier entries instead of adding to them.
void CGmlharvestDlg::Scan(const std::string& folder)
{
    lists_->Clear();
    ScanSourceFolder(folder, "zip");
    lists_->ShowScanResult();
}

// Gives the rest of the code forward slashes, which joins such as output + "/meshucode.txt"
// expect.
std::string CGmlharvestDlg::EditPath(int id) const
{
    return QDir::fromNativeSeparators(GetDlgItemText(id)).toStdString();
}

// A cancelled picker returns before the scan, so the lists and the user's choice stay as they
// were.
void CGmlharvestDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "データフォルターの選択";
    std::string chosen;
    if (!picker.SelectFolder(chosen))
        return;
    SetDlgItemText(IDC_SOURCE_FOLDER, QString::fromStdString(chosen));
    Scan(chosen);
}

void CGmlharvestDlg::OnBrowseOutput()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "保存先フォルターの選択";
    std::string chosen;
    if (picker.SelectFolder(chosen))
        SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(chosen));
}

// A pick changes the field alone; unzipFolder_ follows when OnOK reads the field back.
void CGmlharvestDlg::OnBrowseUnzipFolder()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "解凍作業フォルターの選択";
    picker.initialFolder = unzipFolder_;
    std::string chosen;
    if (picker.SelectFolder(chosen))
        SetDlgItemText(IDC_UNZIP_FOLDER, QString::fromStdString(chosen));
}

// Works on its own copy, so the order shown in the list box is untouched. Sorting puts equal names
// side by side, which std::unique needs, and being stable it keeps the entry chosen first: b, a, b
// becomes a, b.
toolcommon::GsiCodeArray CGmlharvestDlg::RunListOf(toolcommon::GsiCodeArray chosen)
{
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const toolcommon::GsiCode& a, const toolcommon::GsiCode& b) { return a.name < b.name; });
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](const toolcommon::GsiCode& a, const toolcommon::GsiCode& b) { return a.name == b.name; }),
                 chosen.end());
    for (toolcommon::GsiCode& entry : chosen)
        entry.selected = 0;
    return chosen;
}

// Empty fields are refused before anything is created on disk. A refusal leaves the dialog open
// for another try.
void CGmlharvestDlg::OnOK()
{
    unzipFolder_ = EditPath(IDC_UNZIP_FOLDER);
    if (unzipFolder_.empty()) {
        platform::MessageBox(QStringLiteral("解凍作業フォルターを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    const std::string source = EditPath(IDC_SOURCE_FOLDER);
    if (source.empty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    const std::string output = EditPath(IDC_OUTPUT_FOLDER);
    if (output.empty()) {
        platform::MessageBox(QStringLiteral("データ出力パスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    std::error_code ec;
    // The return value is no test of success, because it is false for a folder that already
    // exists; the check below asks whether the folder is there.
    fs::create_directories(fs::path(output), ec);
    if (!fs::is_directory(fs::path(output), ec)) {
        platform::MessageBox(QStringLiteral("保存ディレクトリを作成できません。"), QStringLiteral("エラーメセージ"), MB_OK, this);
        return;
    }
    const toolcommon::GsiCodeArray chosen = lists_->ChosenEntries();
    const int n = static_cast<int>(chosen.size());
    if (n == 0) {
        platform::MessageBox(QStringLiteral("変換データを選択ください"), kSettingError, MB_OK, this);
        return;
    }
    toolcommon::GsiCodeArray runList = RunListOf(chosen);
    // Counted now because runList is moved into the job further down.
    const int m = static_cast<int>(runList.size());

    // Written before the question, which names this file so the user can look through it. It
    // therefore stays on disk even if the answer is Cancel.
    const QString listPath = QString::fromStdString(output + "/meshucode.txt");
    if (!toolcommon::WriteNameList(listPath.toStdString(), runList)) {
        // A run without its list would leave the user no record of what was converted.
        platform::MessageBox(toolcommon::OutputNotWrittenMessage(listPath.toStdString()), QStringLiteral("エラーメセージ"),
                             MB_OK, this);
        return;
    }

    // With five files chosen and three distinct names, n = 5 and m = 3, so the text reports 5, 2
    // and 3. Each arg() applies to its own literal, so a % in the path can't be taken for a
    // placeholder of another part.
    const QString question =
        QStringLiteral("選択したファイル数:%1個、その中に重複ファイル:%2個、実際変換ファイル数:%3個。\n").arg(n).arg(n - m).arg(m) +
        QStringLiteral("変換ファイル名一覧:%1へ出力しました。\n").arg(listPath) +
        QStringLiteral("出力パスの既存データを上書され、よろしいでしょうか。\n");
    if (platform::MessageBox(question, QStringLiteral("出力メセージ/設定"), MB_OKCANCEL, this) != IDOK)
        return;

    GmlHarvestJob job;
    job.outputFolder = output;
    job.workParent = unzipFolder_;
    job.runList = std::move(runList);
    GmlProgressDlg progress(std::move(job), this);
    // IDOK means the job ended without a cancel, which includes failure; the text built from
    // Outcome() tells the two apart. The outcome may be read only after DoModal, when the worker
    // is done.
    const int result = progress.DoModal();
    const QString message = result == IDOK ? QString::fromStdString(GmlHarvestEndMessage(progress.Outcome()))
                                           : QStringLiteral("ユーザーがキャンセルしました。");
    platform::MessageBox(message, QStringLiteral("変換結果メセージ"), MB_OK, this);
    // Closes the dialog after a finished and a cancelled run alike.
    OnCancel();
}

} // namespace gmlharvest
