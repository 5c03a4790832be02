/*
 * Turns the fields of the query dialog into one GeofilterJob and runs it. A picked or typed area
 * and a ticked relation reach the result field through proposedResult_, which tells the dialog's
 * own proposals from a path the user set. OnOK stops at the first failed check, and the checks
 * must come before the old result is deleted. The worker reads job_, not the local copy, so job_
 * has to be complete before the progress dialog opens.
 */
#include "apps/geofilter/geofilter_dlg.h"

#include "apps/geofilter/geofilter_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/geometry/overlay_job.h"
#include "tools/geometry/result_paths.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace geofilter {

namespace {

// The edits show the platform's separators, while paths inside the code use forward slashes;
// OnRelation converts back before it cuts the folder off.
QString Native(const std::string& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

} // namespace

CGeofilterDlg::CGeofilterDlg(QWidget* parent) : ToolDialog(MainDialogTemplate(), geofilter::ProgramIcon(), AboutInfo(), parent)
{
    OnClicked(IDC_BROWSE_AREA, [this] { OnBrowseArea(); });
    OnClicked(IDC_BROWSE_SEARCH, [this] { OnBrowseSearch(); });
    OnClicked(IDC_BROWSE_RESULT, [this] { OnBrowseResult(); });
    // A typed file counts as a picked one.
    toolcommon::ReadWhenTypedFile(Edit(IDC_AREA), [this](const QString& typed) { TakeArea(typed); });
    OnClicked(IDC_TOUCHES, [this] { OnRelation(IDC_TOUCHES, "Touches.shp"); });
    OnClicked(IDC_OVERLAPS, [this] { OnRelation(IDC_OVERLAPS, "Overlaps.shp"); });
    OnClicked(IDC_CONTAINS, [this] { OnRelation(IDC_CONTAINS, "Contains.shp"); });
    OnClicked(IDC_WITHIN, [this] { OnRelation(IDC_WITHIN, "Withines.shp"); });
    OnClicked(IDC_INTERSECTS, [this] { OnRelation(IDC_INTERSECTS, "Intersectes.shp"); });
}

// The first result goes through Propose rather than SetDlgItemText, so a relation ticked later may
// still replace it. Its name, Touches.shp, matches the one box that starts ticked.
bool CGeofilterDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    CheckDlgButton(IDC_TOUCHES, 1);
    for (const int id : {IDC_OVERLAPS, IDC_CONTAINS, IDC_WITHIN, IDC_INTERSECTS})
        CheckDlgButton(id, 0);
    // The samples' place on this platform: the user's Documents folder.
    const std::string sample = QDir(platform::DocumentsFolder()).filePath("Geofilter/Sample1").toStdString();
    SetDlgItemText(IDC_AREA, Native(sample + "/OrgFile.shp"));
    SetDlgItemText(IDC_SEARCH, Native(sample + "/DesFile.shp"));
    proposedResult_.Propose(*this, IDC_RESULT, Native(toolcommon::GetPathFolder(sample + "/OrgFile.shp") + "Touches.shp"));
    return true;
}

void CGeofilterDlg::OnBrowseArea()
{
    const auto chosen = platform::BrowseIntoEdit(*this, IDC_AREA, geometry::ShapeInputPicker());
    if (chosen)
        TakeArea(*chosen);
}

// Shared by the browse button and the typed path, so both give the same proposal: for town.shp it
// is town1.shp in the same folder, unless the user has set a result of their own.
void CGeofilterDlg::TakeArea(const QString& shown)
{
    proposedResult_.Propose(*this, IDC_RESULT, geometry::ProposedResultPath(shown));
}

void CGeofilterDlg::OnBrowseSearch()
{
    platform::BrowseIntoEdit(*this, IDC_SEARCH, geometry::ShapeInputPicker());
}

void CGeofilterDlg::OnBrowseResult()
{
    platform::BrowseIntoEdit(*this, IDC_RESULT, geometry::ShapeResultPicker());
}

// Runs on both ticking and unticking; an unticked box returns early and leaves the result alone.
// The boxes are independent, so with several ticked the latest tick names the file.
void CGeofilterDlg::OnRelation(int id, const char* proposal)
{
    if (IsDlgButtonChecked(id) == 0)
        return;
    // Only an empty or a still-proposed result follows the method.
    const std::string area = QDir::fromNativeSeparators(GetDlgItemText(IDC_AREA)).toStdString();
    // GetPathFolder keeps the closing slash, so the name is appended directly: /data/work/town.shp
    // and Withines.shp give /data/work/Withines.shp.
    proposedResult_.Propose(*this, IDC_RESULT, Native(toolcommon::GetPathFolder(area) + proposal));
}


void CGeofilterDlg::Refuse(const QString& text)
{
    platform::MessageBox(text, QStringLiteral("エラーメセージ"), MB_OK, this);
}

// The error_code overloads return false instead of throwing, so a path that can't be examined ends
// as -1, like a missing one.
int CGeofilterDlg::KindOf(const std::string& path)
{
    std::error_code ec;
    if (path.empty())
        return -1;
    if (fs::is_directory(path, ec))
        return 1;
    return fs::exists(path, ec) ? 0 : -1;
}

// Each refusal returns with the dialog still open, so the user can correct the field and press OK
// again.
void CGeofilterDlg::OnOK()
{
    geometry::GeofilterJob job;
    job.areaPath = geometry::AbsoluteToolPath(GetDlgItemText(IDC_AREA));
    job.searchPath = geometry::AbsoluteToolPath(GetDlgItemText(IDC_SEARCH));
    job.resultPath = geometry::AbsoluteToolPath(GetDlgItemText(IDC_RESULT));

    job.areaIsFolder = KindOf(job.areaPath);
    if (job.areaIsFolder < 0) {
        Refuse(QStringLiteral("元ファイルが設定されません!"));
        return;
    }
    // The file list is gathered for a folder alone; for a single file areaFiles stays as the job
    // was created.
    if (job.areaIsFolder == 1)
        job.areaFiles = geometry::CollectShapeFiles(job.areaPath);
    job.searchIsFolder = KindOf(job.searchPath);
    if (job.searchIsFolder < 0) {
        Refuse(QStringLiteral("オーバーレイファイルが設定されません!"));
        return;
    }
    if (job.searchIsFolder == 1)
        job.searchFiles = geometry::CollectShapeFiles(job.searchPath);
    // Stored before the result is checked, so LastJob() shows the paths even when the result is
    // refused. The relations follow in the second store below.
    job_ = job;

    if (job.resultPath.empty()) {
        Refuse(QStringLiteral("保存先パス/ファイルが設定されません。"));
        return;
    }
    // The old result's deletion must never reach an input.
    if (const QString overlap = geometry::ResultOverlapsInput(job); !overlap.isEmpty()) {
        Refuse(overlap);
        return;
    }
    // What counts as a valid result depends on the area: a single file needs a shape file name, so
    // "out" is refused, while a folder area takes a folder. It runs after the overlap check, so a
    // result refused there leaves no new folder behind.
    switch (geometry::PrepareResultPlace(job.resultPath,
                                         job.areaIsFolder == 1 ? geometry::InputKind::Folder : geometry::InputKind::File)) {
    case geometry::ResultPlace::NeedsShapeFile:
        Refuse(QStringLiteral("保存先ファイルにはShapeタイプを指定が必要。"));
        return;
    case geometry::ResultPlace::FolderNotCreated:
        Refuse(QStringLiteral("保存ディレクトリを作成できません。"));
        return;
    case geometry::ResultPlace::Ready:
        break;
    }

    job.testTouches = IsDlgButtonChecked(IDC_TOUCHES) != 0;
    job.testOverlaps = IsDlgButtonChecked(IDC_OVERLAPS) != 0;
    job.testContains = IsDlgButtonChecked(IDC_CONTAINS) != 0;
    job.testWithin = IsDlgButtonChecked(IDC_WITHIN) != 0;
    job.testIntersects = IsDlgButtonChecked(IDC_INTERSECTS) != 0;
    // The worker takes its parameters from job_, so this store with the relations must precede
    // DoModal.
    job_ = job;

    std::error_code ec;
    // Asked for a file against a file; with a folder on either side the run starts without this
    // question. Cancel returns before anything is deleted.
    if (job.areaIsFolder == 0 && job.searchIsFolder == 0 && fs::exists(job.resultPath, ec)) {
        if (platform::MessageBox(QStringLiteral("既存ファイルがあります。削除しますか。"),
                                 QStringLiteral("ファイル削除の問い合わせ"), MB_OKCANCEL, this) != IDOK)
            return;
        geometry::DeleteResultFiles(job.resultPath);
    }

    toolcommon::ProgressDlg progress(ProgressDialogTemplate(), this);
    const geometry::GeofilterTitle title = [&progress](const QString& text) {
        // The title arrives from the worker thread, but widgets belong to the GUI thread, so the
        // change is queued there. The text is captured by value because the call runs after this
        // function has returned.
        QMetaObject::invokeMethod(&progress, [&progress, text] { progress.setWindowTitle(text); }, Qt::QueuedConnection);
    };
    // Stays 0 when the job fails or is cancelled; 1 is a full success and 2 a finished run that
    // left unreadable records out.
    int succeeded = 0;
    // Written by the worker and read only after DoModal.
    progress.SetJob(
        [&](toolcommon::JobReporter& reporter) {
            succeeded = geometry::RunGeofilterJob(job_, reporter, title);
            return 1;
        },
        toolcommon::ToolJobOptions{.keepAwake = true, .failureSetsState = false});
    // Blocks until the run is over, which keeps the locals captured by reference alive for the
    // worker.
    progress.DoModal();
    // A 0 without a cancel gets no closing message here; a file area against a folder search, for
    // instance, is already reported by the job.
    if (succeeded == 1)
        platform::MessageBox(QStringLiteral("変換が成功しました"), QStringLiteral("変換結果メセージ"), MB_OK, this);
    else if (succeeded == 2)
        platform::MessageBox(QStringLiteral("変換を終えましたが、元ファイルの読めないレコードを書き出していません。"),
                             QStringLiteral("変換結果メセージ"), MB_OK | MB_ICONEXCLAMATION, this);
    else if (progress.RunState() == toolcommon::kRunStateCancel)
        platform::MessageBox(QStringLiteral("ユーザーキャンセルしました"), QStringLiteral("変換結果メセージ"), MB_OK, this);
}

} // namespace geofilter
