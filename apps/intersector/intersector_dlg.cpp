/*
 * Turns the dialog's controls into an overlay job and runs it. The handlers keep the method and
 * field options in members as the user clicks, while the three paths are read from their edits
 * when OK is pressed. OK sorts the inputs into files and folders, stores the job in job_, has the
 * result place checked against it and then runs the engine on a worker under a modal progress
 * dialog. Refusals end the attempt with a message and leave the dialog open.
 */
#include "apps/intersector/intersector_dlg.h"

#include "apps/intersector/intersector_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/dbf_code_page.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/progress_dlg.h"
// after the dialogs: the Shape header defines TRUE and FALSE as macros
#include "tools/geometry/overlay_engine.h"
#include "tools/geometry/result_paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace intersector {

CConvert::CConvert(QWidget* parent) : ToolDialog(MainDialogTemplate(), intersector::ProgramIcon(), AboutInfo(), parent)
{
    OnClicked(IDC_BROWSE_TARGET, [this] { OnBrowseTarget(); });
    OnClicked(IDC_BROWSE_OVERLAY, [this] { OnBrowseOverlay(); });
    OnClicked(IDC_BROWSE_RESULT, [this] { OnBrowseResult(); });
    // A typed file counts as a picked one.
    toolcommon::ReadWhenTypedFile(Edit(IDC_TARGET), [this](const QString& typed) { TakeTarget(typed); });
    // One handler serves all six methods, which works only while their control ids stay
    // consecutive.
    for (int id = IDC_METHOD_MERGE; id <= IDC_METHOD_SIMPLIFY; ++id)
        OnClicked(id, [this, id] { OnMethod(id); });
    OnClicked(IDC_USE_FIELD, [this] { OnFieldOption(); });
    OnClicked(IDC_USE_MESH_PATH, [this] { useMeshPath_ = IsDlgButtonChecked(IDC_USE_MESH_PATH) != 0; });
    // The field used is the one the combo shows, chosen or typed.
    connect(ComboBox(IDC_FIELDS), &QComboBox::currentTextChanged, this,
            [this](const QString& text) { fieldName_ = text.toStdString(); });
}

// Puts controls and members into the same starting state, since the members are what OnOK reads.
// The field controls start disabled and are switched by OnMethod.
bool CConvert::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    CheckRadioButton(IDC_METHOD_MERGE, IDC_METHOD_SIMPLIFY, IDC_METHOD_INTERSECT);
    overlayMethod_ = geometry::kMethodIntersect;
    EnableDlgItem(IDC_FIELDS, false);
    EnableDlgItem(IDC_USE_FIELD, false);
    useField_ = false;
    CheckDlgButton(IDC_USE_FIELD, 0);
    useMeshPath_ = false;
    CheckDlgButton(IDC_USE_MESH_PATH, 0);
    fieldName_.clear();
    return true;
}

// Lists the attribute fields that belong to a Shape file. DBFOpen replaces the extension itself,
// so roads.shp opens roads.dbf. If the table can't be opened the list stays empty. The text then
// shown reaches fieldName_ through the signal connected in the constructor.
void CConvert::FillFieldList(const std::string& shapePath)
{
    QComboBox* combo = ComboBox(IDC_FIELDS);
    combo->clear();
    DBFHandle table = DBFOpen(shapePath.c_str(), "rb");
    if (!table)
        return;
    // Decoded as every reader decodes the table; the engine finds the field by this name.
    for (const std::string& name : platform::DbfFieldNames(table))
        combo->addItem(QString::fromStdString(name));
    DBFClose(table);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

void CConvert::OnBrowseTarget()
{
    const auto chosen = platform::BrowseIntoEdit(*this, IDC_TARGET, geometry::ShapeInputPicker());
    if (chosen)
        TakeTarget(*chosen);
}

// Shared by the picker and the typed path. The text carries native separators, which are turned
// into forward slashes before the table is opened.
void CConvert::TakeTarget(const QString& shown)
{
    proposedResult_.Propose(*this, IDC_RESULT, geometry::ProposedResultPath(shown));
    FillFieldList(QDir::fromNativeSeparators(shown).toStdString());
}

void CConvert::OnBrowseOverlay()
{
    platform::BrowseIntoEdit(*this, IDC_OVERLAY, geometry::ShapeInputPicker());
}

void CConvert::OnBrowseResult()
{
    platform::BrowseIntoEdit(*this, IDC_RESULT, geometry::ShapeResultPicker());
}

void CConvert::OnMethod(int id)
{
    static const char* const kProposals[] = {"Merge.shp", "Dissolve.shp", "Intersect.shp",
                                             "Erase.shp", "SymDiff.shp",  "Simplify.shp"};
    // Maps the button to a method number from 1 to 6: IDC_METHOD_ERASE is 1015, so 1015 - 1012 + 1
    // = 4, and kProposals[3] is Erase.shp. The order of the ids, the names and the engine's method
    // constants must agree.
    overlayMethod_ = id - IDC_METHOD_MERGE + 1;
    CheckRadioButton(IDC_METHOD_MERGE, IDC_METHOD_SIMPLIFY, id);
    // Dissolve takes its fields from the target and intersect from the overlay, so a list filled
    // for one method does not fit the other.
    ComboBox(IDC_FIELDS)->clear();
    const bool fieldOptions = overlayMethod_ == geometry::kMethodDissolve || overlayMethod_ == geometry::kMethodIntersect;
    EnableDlgItem(IDC_FIELDS, fieldOptions);
    EnableDlgItem(IDC_USE_FIELD, fieldOptions);
    // The proposed name is appended without a separator, so the folder text has to end with one.
    const std::string folder = toolcommon::GetPathFolder(QDir::fromNativeSeparators(GetDlgItemText(IDC_TARGET)).toStdString());
    proposedResult_.Propose(*this, IDC_RESULT, QDir::toNativeSeparators(QString::fromStdString(folder + kProposals[overlayMethod_ - 1])));
}

// Fills the field list when the box is ticked, from the table that the current method uses.
// Dissolve reports a missing target, while intersect passes over a missing overlay silently, as
// OnOK checks it later. Unticking leaves the list as it is.
void CConvert::OnFieldOption()
{
    useField_ = IsDlgButtonChecked(IDC_USE_FIELD) != 0;
    if (!useField_)
        return;
    std::error_code ec;
    if (overlayMethod_ == geometry::kMethodDissolve) {
        std::string path = QDir::fromNativeSeparators(GetDlgItemText(IDC_TARGET)).toStdString();
        // A folder has no table of its own, so the first Shape file in it supplies the field
        // names.
        if (!path.empty() && fs::is_directory(path, ec))
            path = geometry::FindFirstShapeFile(path);
        if (!path.empty() && fs::exists(path, ec))
            FillFieldList(path);
        else
            Refuse(QStringLiteral("元ファイルが設定されません!"));
    } else if (overlayMethod_ == geometry::kMethodIntersect) {
        const std::string path = QDir::fromNativeSeparators(GetDlgItemText(IDC_OVERLAY)).toStdString();
        if (!path.empty() && fs::exists(path, ec))
            FillFieldList(path);
    }
}

void CConvert::Refuse(const QString& text, const QString& caption)
{
    platform::MessageBox(text, caption, MB_OK, this);
}

// Works on job_, not on the controls, so OnOK has to store the job first. Overlap with the inputs
// is tested before PrepareResultPlace, which may create folders; a result refused for overlap thus
// leaves nothing behind.
bool CConvert::CheckResult()
{
    const geometry::InputKind targetKind =
        job_.targetIsFolder == 1 ? geometry::InputKind::Folder : geometry::InputKind::File;
    const geometry::InputKind overlayKind = job_.overlayKind == 1 ? geometry::InputKind::Folder
        : job_.overlayKind == 0                                   ? geometry::InputKind::File
                                                                  : geometry::InputKind::None;
    switch (geometry::FindResultOverlap(job_.resultPath, job_.targetPath, targetKind, job_.overlayPath, overlayKind)) {
    case geometry::ResultOverlap::Folder:
        Refuse(QStringLiteral("結果フォルダーが対象フォルダーまたはオーバーレイフォルダーと同じか、その中にあります。別のフォルダーを指定してください。"));
        return false;
    case geometry::ResultOverlap::File:
        Refuse(QStringLiteral("結果ファイルに対象ファイルまたはオーバーレイファイルが指定されています。別のファイルを指定してください。"));
        return false;
    case geometry::ResultOverlap::None:
        break;
    }
    switch (geometry::PrepareResultPlace(job_.resultPath, targetKind)) {
    case geometry::ResultPlace::NeedsShapeFile:
        Refuse(QStringLiteral("保存先ファイルにはShapeタイプを指定が必要！"));
        return false;
    case geometry::ResultPlace::FolderNotCreated:
        Refuse(QStringLiteral("保存ディレクトリを作成できません。"));
        return false;
    case geometry::ResultPlace::Ready:
        break;
    }
    return true;
}

void CConvert::OnOK()
{
    geometry::OverlayJob job;
    job.overlayMethod = overlayMethod_;
    job.fieldName = fieldName_;
    job.useField = useField_;
    job.useMeshPath = useMeshPath_;
    job.targetPath = geometry::AbsoluteToolPath(GetDlgItemText(IDC_TARGET));
    job.overlayPath = geometry::AbsoluteToolPath(GetDlgItemText(IDC_OVERLAY));
    job.resultPath = geometry::AbsoluteToolPath(GetDlgItemText(IDC_RESULT));
    // Both kinds start at -1 for not known; 0 means a file and 1 a folder. An overlay left empty
    // keeps -1, which CheckResult passes on as None.
    job.targetIsFolder = -1;
    job.overlayKind = -1;
    std::error_code ec;

    if (job.targetPath.empty()) {
        Refuse(QStringLiteral("元ファイルが設定されません!"));
        return;
    }
    if (fs::is_directory(job.targetPath, ec)) {
        job.targetFiles = geometry::CollectShapeFiles(job.targetPath);
        job.targetIsFolder = 1;
    } else if (!fs::exists(job.targetPath, ec)) {
        Refuse(QStringLiteral("元ファイルが設定されません!"));
        return;
    } else {
        job.targetIsFolder = 0;
    }

    if (job.overlayPath.empty()) {
        // Dissolve without an overlay works on the target alone and gets mode 1. Simplify may also
        // go without one; the other methods are refused.
        if (overlayMethod_ == geometry::kMethodDissolve) {
            dissolveMode_ = 1;
        } else if (overlayMethod_ != geometry::kMethodSimplify) {
            Refuse(QStringLiteral("オーバーレイファイルが設定されません!"));
            return;
        }
    } else if (fs::is_directory(job.overlayPath, ec)) {
        job.overlayFiles = geometry::CollectShapeFiles(job.overlayPath);
        job.overlayKind = 1;
        // A folder of overlays pairs each target with its own: a union.
        dissolveMode_ = 2;
    } else if (!fs::exists(job.overlayPath, ec)) {
        Refuse(QStringLiteral("オーバーレイファイルが設定されません!"));
        return;
    } else {
        job.overlayKind = 0;
        dissolveMode_ = 2;
    }
    job.dissolveMode = dissolveMode_;
    // Stored before the result is checked, because CheckResult reads job_ and LastJob also reports
    // jobs refused from here on.
    job_ = job;

    if (job.resultPath.empty()) {
        Refuse(QStringLiteral("オーバーレイ先ファイルがありせん！"));
        return;
    }
    if (!CheckResult())
        return;

    // The question is asked only when neither input is a folder. CheckResult must have passed by
    // now: it rules out a result that is also an input, which the deletion below would otherwise
    // destroy.
    if (job.targetIsFolder == 0 && job.overlayKind != 1 && fs::exists(job.resultPath, ec)) {
        if (platform::MessageBox(QStringLiteral("既存ファイルがあります。削除しますか。"), QStringLiteral("ファイル削除の問い合わせ"),
                                 MB_OKCANCEL, this) != IDOK)
            return;
        geometry::DeleteResultFiles(job.resultPath);
    }

    toolcommon::ProgressDlg progress(ProgressDialogTemplate(), this);
    geometry::OverlayOutcome outcome;
    // The engine calls this from the worker, but widgets may be touched only on the GUI thread, so
    // the change is queued there. The text is captured by value because the caller's string may be
    // gone by then.
    const geometry::TitleHandler title = [&progress](const QString& text) {
        QMetaObject::invokeMethod(&progress, [&progress, text] { progress.setWindowTitle(text); }, Qt::QueuedConnection);
    };
    // The outcome is written by the worker and read only after DoModal.
    progress.SetJob(
        [&](toolcommon::JobReporter& reporter) {
            // Capturing by reference works because DoModal keeps this function's locals alive
            // during the run.
            outcome = geometry::RunOverlayJob(job_, reporter, title);
            return 1;
        },
        toolcommon::ToolJobOptions{.keepAwake = true, .failureSetsState = false});
    progress.DoModal();
    // The end message needs both the engine's outcome and the dialog's run state, since the job
    // returns 1 whatever the outcome was.
    platform::MessageBox(geometry::OverlayEndMessage(outcome, progress.RunState()), QStringLiteral("変換結果メセージ"), MB_OK, this);
}

} // namespace intersector
