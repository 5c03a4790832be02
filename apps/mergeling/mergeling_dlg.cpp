/*
 * Lets the user choose Shape files and zip archives from a folder tree and merges them into one
 * Shape set. A new source folder, typed or picked, leads to Scan, which rebuilds the candidates,
 * and the buttons move entries between the two lists. OnOK copies the chosen entries to jobList_,
 * checks them against the destination, asks before deleting an existing set and runs the merge in
 * a modal progress dialog. jobList_ is emptied after a refusal, a run, a rescan or a cancel, while
 * the dialog stays open after a run.
 */
#include "apps/mergeling/mergeling_dlg.h"

#include "apps/mergeling/merge_progress_dlg.h"
#include "apps/mergeling/mergeling_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/shape_index.h"
#include "platform/system/ends_with.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/ui/browse_for_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace mergeling {

namespace {

const QString kSettingError = QStringLiteral("設定エラー");

// The folder and title of a Shape path, as the set's siblings share them.
std::pair<std::string, std::string> SetKey(const std::string& path)
{
    std::error_code ec;
    // Resolves links and dots but accepts a path that does not exist yet, as a new destination may
    // not. "/d/x/../a.shp" and "/d/a.shp" thus get the same folder.
    const fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(path)).parent_path(), ec);
    std::string title = toolcommon::GetFileTitlePart(path);
    // Lowers ASCII letters only ('A' is 65, + 32 = 97), so "Road" equals "road" while the bytes of
    // multibyte characters stay untouched.
    for (char& c : title)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return {folder.string(), title};
}

// One leftover member of the set, such as a lone .dbf, is enough to bring up the question about
// deleting.
bool AnySiblingExists(const std::string& destination)
{
    for (const std::string& extension : mergeling::ShapeSetExtensions()) {
        if (!platform::FindShapeSiblings(destination, extension.c_str()).empty())
            return true;
    }
    return false;
}

} // namespace

CMergelingDlg::CMergelingDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), mergeling::ProgramIcon(), AboutInfo(), parent),
      lists_(std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_CANDIDATES), ListBox(IDC_CHOSEN)))
{
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { OnBrowseOutput(); });
    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
    const struct {
        int id;
        mergeling::FileNameMode mode;
    } radios[] = {
        {IDC_NAME_FROM_SHAPE, mergeling::FileNameMode::ShapeName},
        {IDC_NAME_FROM_ZIP, mergeling::FileNameMode::ZipName},
        {IDC_NAME_NONE, mergeling::FileNameMode::None},
    };
    for (const auto& radio : radios) {
        // The row is captured by value because the array ends with the constructor, long before a
        // click.
        OnClicked(radio.id, [this, radio] {
            fileNameMode_ = radio.mode;
            CheckRadioButton(IDC_NAME_FROM_SHAPE, IDC_NAME_NONE, radio.id);
        });
    }
    // textChanged also fires when code sets the text, so a picked folder is scanned by the same
    // route as a typed one.
    connect(Edit(IDC_SOURCE_FOLDER), &QLineEdit::textChanged, this, &CMergelingDlg::OnSourceChanged);
    // A short text may be only the start of a path while it is typed, so it
    // is scanned once the user leaves it or presses Enter, as a picked one is.
    ScanWhenTyped(IDC_SOURCE_FOLDER, [this] {
        const QString typed = GetDlgItemText(IDC_SOURCE_FOLDER);
        // Longer texts were already scanned on each change: typing "/data" scans at "/da", "/dat"
        // and "/data", while "/d" waits until the field is left.
        if (!typed.isEmpty() && typed.size() <= 2)
            Scan(typed);
    });
}

bool CMergelingDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    // The button shown and fileNameMode_ are set together; if they differed, the run would use a
    // mode the user does not see.
    CheckRadioButton(IDC_NAME_FROM_SHAPE, IDC_NAME_NONE, IDC_NAME_FROM_ZIP);
    fileNameMode_ = mergeling::FileNameMode::ZipName;
    return true;
}

void CMergelingDlg::ScanSourceFolder(const std::string& folder, const std::string& extension1,
                                     const std::string& extension2)
{
    toolcommon::ScanSourceFolder(folder, toolcommon::EndingFilter({extension1, extension2}), lists_->Codes());
}

void CMergelingDlg::Scan(const QString& folder)
{
    // Clearing comes first because the scan appends to the same entries, and the old job list
    // would belong to another folder.
    lists_->Clear();
    jobList_.clear();
    ScanSourceFolder(QDir::fromNativeSeparators(folder).toStdString(), "shp", "zip");
    lists_->ShowScanResult();
}

void CMergelingDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "データフォルターの選択";
    const QString typed = GetDlgItemText(IDC_SOURCE_FOLDER);
    if (!typed.isEmpty())
        picker.initialFolder = toolcommon::GetPathFolder(typed.toStdString());
    std::string chosen;
    // Cancelling the picker leaves the text and the lists as they were.
    if (!picker.SelectFolder(chosen))
        return;
    // Setting the text rescans through OnSourceChanged; a folder of up to two
    // characters ("/") is scanned here.
    const QString folder = QString::fromStdString(chosen);
    SetDlgItemText(IDC_SOURCE_FOLDER, folder);
    if (folder.size() <= 2)
        Scan(folder);
}

void CMergelingDlg::OnSourceChanged(const QString& text)
{
    // Shorter texts, an emptied field included, leave the current lists in place.
    if (text.size() > 2)
        Scan(text);
}

void CMergelingDlg::OnBrowseOutput()
{
    platform::FileDialogRequest request;
    // A save dialog, since the destination need not exist yet.
    request.open = false;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = "shapeファイル (*.shp)|*.shp|全てのファイル(*.*)|*.*||";
    if (const auto chosen = platform::RunFileDialog(request, this))
        SetDlgItemText(IDC_DESTINATION, QDir::toNativeSeparators(*chosen));
}

// Looks for a chosen Shape file that the merge would overwrite. Such a file has the destination's
// folder and title, or its set shares a file with the destination's set. Zip entries are passed
// over. The first clash is named to the user and ends the search.
bool CMergelingDlg::CheckDestination(const std::string& destination, const toolcommon::GsiCodeArray& jobs)
{
    if (!platform::EndsWithNoCase(destination, ".shp")) {
        platform::MessageBox(QStringLiteral("合成先にはShapeファイル（.shp）を指定ください"), kSettingError, MB_OK, this);
        return false;
    }
    const auto key = SetKey(destination);
    const std::vector<std::string> destinationFiles = toolcommon::ShapeSetFiles(destination);
    for (const toolcommon::GsiCode& entry : jobs) {
        const std::string path = entry.folder + "/" + entry.name;
        if (platform::EndsWithNoCase(entry.name, ".shp")
            && (SetKey(path) == key
                || !toolcommon::OutputThatIsSource(destinationFiles, toolcommon::ShapeSetFiles(path))
                        .empty())) {
            platform::MessageBox(QStringLiteral("合成先に合成元のファイル「%1」が指定されています。別のファイルを指定ください")
                                     .arg(QString::fromStdString(entry.name)),
                                 kSettingError, MB_OK, this);
            return false;
        }
    }
    return true;
}

// Checks run from cheap to costly, and each refusal returns with the dialog open. The destination
// folder is made only after the paths and choices have passed, and existing files are deleted
// last, with the user's consent.
void CMergelingDlg::OnOK()
{
    const std::string source = QDir::fromNativeSeparators(GetDlgItemText(IDC_SOURCE_FOLDER)).toStdString();
    if (source.empty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    const std::string destination = QDir::fromNativeSeparators(GetDlgItemText(IDC_DESTINATION)).toStdString();
    if (destination.empty()) {
        platform::MessageBox(QStringLiteral("出力ファイルを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    // Every check comes before anything is deleted.
    jobList_ = lists_->ChosenEntries();
    if (jobList_.empty()) {
        platform::MessageBox(QStringLiteral("変換データを選択ください"), kSettingError, MB_OK, this);
        return;
    }
    if (!CheckDestination(destination, jobList_)) {
        jobList_.clear();
        return;
    }
    std::error_code ec;
    const std::string folder = toolcommon::GetPathFolder(destination);
    // create_directories returns false both on failure and when the folder already exists, so
    // is_directory tells the two apart. An empty folder means a bare file name, which needs no
    // folder made.
    if (!folder.empty() && !fs::create_directories(fs::path(folder), ec) && !fs::is_directory(fs::path(folder), ec)) {
        platform::MessageBox(toolcommon::OutputNotWrittenMessage(destination), QStringLiteral("エラーメセージ"), MB_OK, this);
        jobList_.clear();
        return;
    }
    if (AnySiblingExists(destination)) {
        if (platform::MessageBox(QStringLiteral("同名ファイルが既存します。削除しますか？"), QStringLiteral("出力ファイル設定"),
                                 MB_OKCANCEL, this) != IDOK) {
            jobList_.clear();
            return;
        }
        mergeling::DeleteShapeSetSiblings(destination);
    }

    mergeling::MergeJob job;
    job.fileNameMode = fileNameMode_;
    job.sourceFolder = source;
    job.destination = destination;
    job.workParent = toolcommon::GetUserDataFolder();
    // A copy is handed over, so jobList_ stays usable here after the job is moved into the
    // progress dialog.
    job.jobs = jobList_;
    MergeProgressDlg progress(std::move(job), this);
    // Blocks until the worker has ended, which is what makes Outcome() readable below. A result
    // other than IDOK is reported as a cancel.
    const int result = progress.DoModal();
    QString message;
    if (result == IDOK)
        message = QString::fromStdString(mergeling::MergeEndMessage(progress.Outcome()));
    else
        message = QStringLiteral("ユーザーがキャンセルしました。");
    platform::MessageBox(message, QStringLiteral("変換結果メセージ"), MB_OK, this);
    // The base OnOK is not called, so the dialog stays open and the user can start another merge.
    jobList_.clear();
}

void CMergelingDlg::OnCancel()
{
    // The lists are emptied before the base class closes the dialog.
    lists_->Clear();
    jobList_.clear();
    ToolDialog::OnCancel();
}

} // namespace mergeling
