/*
 * Turns what the user types or picks on two dialog pages into a ReprojectJob and runs it behind a
 * modal progress dialog. Each page keeps a PageData in which a coordinate system is a pair: the
 * entry shown in the field and the definition that belongs to it. ShowSystem changes field, entry
 * and definition together, and ReadSystemField relies on that to tell an untouched field from a
 * newly typed code. On OK the main dialog calls the visible page, which rereads its fields, stops
 * at the first failed check or declined question, and builds the job last. The replaceable pickers
 * are shared by both pages.
 */
#include "apps/reprojector/reprojector_dlg.h"

#include "apps/reprojector/reprojector_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/tab_control.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/ui/browse_for_folder.h"
#include "tools/common/ui/caption_reporter.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/image_conv.h"
#include "viewer/crs/dlg_list.h"
#include "viewer/crs/new_map_detection.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace reprojector {

namespace {

constexpr const char* kProgramName = "Reprojector";
constexpr const char* kFileFilter = "shapeファイル (*.shp)|*.shp|tifファイル (*.tif)|*.tif|全てのファイル(*.*)|*.*||";

// Holds the replacement picker, empty until SetCrsPicker fills it. Being a function-local static,
// it is constructed on first use, so it can be set before any dialog exists.
CrsPicker& CurrentCrsPicker()
{
    static CrsPicker picker;
    return picker;
}

FolderPicker& CurrentFolderPicker()
{
    static FolderPicker picker;
    return picker;
}

bool PickCrs(QWidget* owner, std::string& entry, std::string& definition)
{
    // The replacement is looked up at each pick, so setting or clearing it takes effect at the
    // next one.
    if (CurrentCrsPicker())
        return CurrentCrsPicker()(owner, entry, definition);
    DlgList picker(owner, PickerBuild::Reprojector);
    if (picker.DoModal() != IDOK)
        return false;
    entry = picker.SelectedEntry;
    definition = picker.SelectedProj4;
    return true;
}

std::string PickFolder(QWidget* owner, const char* title)
{
    if (CurrentFolderPicker())
        return CurrentFolderPicker()(owner, title);
    toolcommon::CBrowseForFolder browse;
    browse.owner = owner;
    browse.title = title;
    // Starts empty, and an empty result means to both callers that nothing was chosen, so they
    // keep their present folder.
    std::string path;
    browse.SelectFolder(path);
    return path;
}

// The last three characters in lower case, used as the file type: "Roads.SHP" gives "shp", while
// "map.tiff" gives "iff", which matches none of the types ConvertFile accepts. A shorter text is
// taken whole, because substr would throw on the wrapped-around start position.
std::string LowerTail(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Shows `shown` in the text control `id` and keeps it and its definition
// as the field's system.
void ShowSystem(platform::TemplateDialog& page, int id, const std::string& shown, const std::string& shownDefinition,
                std::string& entry, std::string& definition)
{
    page.SetDlgItemText(id, Text(shown));
    // Must be exactly the text put in the field: ReadSystemField compares the two, and a
    // difference would send the entry through the list lookup again.
    entry = shown;
    definition = shownDefinition;
}

// Picks a coordinate system into the text control `id` and its definition.
void PickCrsInto(platform::TemplateDialog& dialog, int id, std::string& entry, std::string& definition)
{
    // Picked into temporaries, so a cancelled picker leaves the field and its stored pair as they
    // were.
    std::string picked, pickedDefinition;
    if (PickCrs(&dialog, picked, pickedDefinition))
        ShowSystem(dialog, id, picked, pickedDefinition, entry, definition);
}

// Both coordinate-system fields of a page read before a job; a field that
// names no system is refused, as a job would otherwise copy the data
// unconverted.
bool ReadSystemFields(platform::TemplateDialog& page, int sourceId, int targetId, PageData& data)
{
    // The entries refer to the page's own PageData, so a code resolved in the loop below is stored
    // there directly. The source comes first and is therefore the one reported when both fields
    // are wrong.
    const struct {
        int id;
        std::string& entry;
        std::string& definition;
        const char* label;
    } fields[] = {
        {sourceId, data.sourceEntry, data.sourceDefinition, "変換元地理座標系 / 投影系"},
        {targetId, data.targetEntry, data.targetDefinition, "変換先地理座標系 / 投影系"},
    };
    for (const auto& field : fields) {
        if (ReadSystemField(page, field.id, field.entry, field.definition))
            continue;
        // Trimmed only to choose and word the message: a field holding nothing but blanks is
        // reported as not filled in.
        const QString typed = page.GetDlgItemText(field.id).trimmed();
        const QString label = QString::fromUtf8(field.label);
        const QString text =
            typed.isEmpty()
                ? label + QStringLiteral("を選んでください。EPSGコードを入力するか、「...」ボタンで選びます。")
                : label + QStringLiteral("「") + typed
                      + QStringLiteral("」は座標系の一覧にありません。EPSGコードを入力するか、「...」ボタンで選んでください。");
        platform::MessageBox(text, QString::fromUtf8(kProgramName), MB_OK, &page);
        return false;
    }
    return true;
}

// A typed code is read on leaving the field; one that names no system is
// refused when the job is asked for.
void WatchSystemFields(platform::TemplateDialog& page, int sourceId, int targetId, PageData& data)
{
    // The handlers outlive this call and keep references to page and data, so both must live as
    // long as the edit controls. Here data is a member of the page itself. The result is ignored
    // on purpose: an unknown code stays visible until ReadSystemFields refuses it.
    toolcommon::ReadWhenTyped(page.Edit(sourceId), [&page, sourceId, &data] {
        ReadSystemField(page, sourceId, data.sourceEntry, data.sourceDefinition);
    });
    toolcommon::ReadWhenTyped(page.Edit(targetId), [&page, targetId, &data] {
        ReadSystemField(page, targetId, data.targetEntry, data.targetDefinition);
    });
}

using JobFunction = int (*)(const reprojection::ReprojectJob&, toolcommon::JobReporter&);

// Blocks until the progress dialog closes, then reports the outcome from its run state. The job's
// own return value goes to the dialog and not to the caller.
void RunJob(QWidget* owner, const platform::DialogTemplate& dialog, JobFunction function,
            const reprojection::ReprojectJob& job)
{
    toolcommon::ProgressDlg progress(dialog, owner);
    // The job is captured by value, while progress is captured by reference, which holds because
    // it outlives the DoModal call that runs the function.
    progress.SetJob([function, job, &progress](toolcommon::JobReporter& reporter) {
        toolcommon::CaptionReporter withCaption(reporter, &progress, reprojection::kCaptionId);
        return function(job, withCaption);
    });
    progress.DoModal();
    platform::MessageBox(ResultText(progress.RunState()), QStringLiteral("変換結果メセージ"), MB_OK, owner);
}

// The texts of a page's two coordinate-system fields; false (after the
// message) for a pair without a direct step.
bool ReadSystems(QWidget* owner, PageData& data, const QString& sourceText, const QString& targetText,
                 reprojection::CoordinateSystems& systems)
{
    systems = reprojection::ReadCoordinateSystems(sourceText.toStdString(), targetText.toStdString(),
                                                  data.sourceDefinition, data.targetDefinition);
    // Stored before the refusal is tested, so the page data describe the last pair tried even when
    // no job follows.
    data.mode = systems.mode;
    data.sourceEpsg = reprojection::EpsgCodeOfText(sourceText.toStdString());
    data.targetEpsg = systems.targetEpsg;
    if (systems.refused) {
        platform::MessageBox(QString::fromUtf8(reprojection::kNoDirectStep), QString::fromUtf8(kProgramName), MB_OK,
                             owner);
        return false;
    }
    return true;
}

} // namespace

void SetCrsPicker(CrsPicker picker)
{
    CurrentCrsPicker() = std::move(picker);
}

void SetFolderPicker(FolderPicker picker)
{
    CurrentFolderPicker() = std::move(picker);
}

// Has two ways to succeed: the text is still the stored entry, or the list knows it as a code.
// With "4326 WGS 84" stored, that same text returns at once, while a typed "4326" is looked up and
// replaced by its listed entry, so the next read takes the short way.
bool ReadSystemField(platform::TemplateDialog& page, int id, std::string& entry, std::string& definition)
{
    const std::string text = page.GetDlgItemText(id).toStdString();
    // The empty test matters because entry is empty until a system is set; without it an untouched
    // field would pass with no definition. An equal text needs no lookup, so a detected entry is
    // accepted even if the list words it differently.
    if (!text.empty() && text == entry)
        return true;
    // Looked up into temporaries, so a failed lookup cannot disturb the stored pair.
    std::string listed, listedDefinition;
    if (!PickerEntryOfTypedCode(ToolPickerListPath(), text, &listed, &listedDefinition))
        return false;
    ShowSystem(page, id, listed, listedDefinition, entry, definition);
    return true;
}

QString ResultText(int runState)
{
    switch (runState) {
    // Running is the success case: this is asked after the progress dialog has closed, when the
    // state is still Running unless a failure or a cancel replaced it.
    case toolcommon::kRunStateRunning: return QStringLiteral("変換がおわりました");
    case toolcommon::kRunStateFailed: return QStringLiteral("処理エラー、継続処理ができません。");
    default: return QStringLiteral("ユーザーキャンセルしました");
    }
}

// ---- file page

CConvert::CConvert(QWidget* parent) : platform::TemplateDialog(FilePageTemplate(), parent) {}

bool CConvert::OnInitDialog()
{
    // Taken once at start and passed along with each job, so a later change of the process's
    // current directory has no effect on where the grid files are looked for.
    data.startFolder = QDir::currentPath().toStdString();
    OnClicked(IDC_BROWSE_SOURCE_FILE, [this] { OnBrowseSourceFile(); });
    OnClicked(IDC_PICK_SOURCE_CRS, [this] { OnPickSourceCrs(); });
    OnClicked(IDC_BROWSE_TARGET_FILE, [this] { OnBrowseTargetFile(); });
    OnClicked(IDC_PICK_TARGET_CRS, [this] { OnPickTargetCrs(); });
    WatchSystemFields(*this, IDC_SOURCE_CRS, IDC_TARGET_CRS, data);
    // A typed source counts as a picked one; the same one again keeps the
    // systems the user has set since.
    toolcommon::ReadWhenTypedFile(Edit(IDC_SOURCE_FILE), [this](const QString& typed) {
        if (typed.toStdString() != data.source)
            TakeSource(typed.toStdString());
    });
    return true;
}

void CConvert::OnBrowseSourceFile()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = kFileFilter;
    request.fileMustExist = true;
    const std::optional<QString> path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    TakeSource(path->toStdString());
}

// Common path for a browsed and a typed source: stores it, offers a target name, then looks for
// the system the file itself names.
void CConvert::TakeSource(const std::string& path)
{
    data.source = path;
    SetDlgItemText(IDC_SOURCE_FILE, Text(path));
    const std::string proposal = reprojection::ProposeTarget(path);
    // The stored target follows the field only when the proposal was accepted; otherwise both keep
    // what the user entered.
    if (proposedTarget_.Propose(*this, IDC_TARGET_FILE, Text(proposal)))
        data.target = proposal;
    // Reads data.source, so it has to come after the assignment above.
    TakeSourceSystem();
}

void CConvert::TakeSourceSystem()
{
    // The system the file names itself (a Shape file's .prj, a GeoTIFF's
    // keys), as the picker would give it; a file that names none leaves
    // the field as the user set it.
    NewMapFileFacts facts;
    CandidateBox box;
    // A non-empty return counts as a failed detection. That, a code of zero or less, and code 1901
    // each leave the source field alone.
    if (!DetectBaseFile(data.source, &facts, &box).empty() || facts.EPSG <= 0 || facts.EPSG == 1901)
        return;
    // A projected system (ProjModel 1) goes by its projection name, any other by the name of its
    // geographic system.
    const std::string name = facts.ProjModel == 1 ? facts.ProjName : facts.GcsName;
    // The entry as the picker lists it: the code, a blank and the name.
    const std::string entry = !box.text.empty() ? box.text : std::to_string(facts.EPSG) + " " + name;
    ShowSystem(*this, IDC_SOURCE_CRS, entry, facts.Proj4, data.sourceEntry, data.sourceDefinition);
}

void CConvert::OnBrowseTargetFile()
{
    platform::FileDialogRequest request;
    // A new name is allowed here. Whether the file exists already is asked in ConvertFile, which
    // covers typed targets as well.
    request.open = false;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = kFileFilter;
    const std::optional<QString> path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    data.target = path->toStdString();
    SetDlgItemText(IDC_TARGET_FILE, *path);
}

void CConvert::OnPickSourceCrs()
{
    PickCrsInto(*this, IDC_SOURCE_CRS, data.sourceEntry, data.sourceDefinition);
}

void CConvert::OnPickTargetCrs()
{
    PickCrsInto(*this, IDC_TARGET_CRS, data.targetEntry, data.targetDefinition);
}

bool CConvert::HasGeoreference(const std::string& path)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    // Only success or failure is wanted: the corners are thrown away, so a size of 1 by 1 pixel is
    // enough for the call.
    return conversion::ImageConv::ReadWorldFile(path, 1, 1, left, top, right, bottom);
}

bool CConvert::ConvertFile()
{
    // The fields are the authority at this point, since a typed target reaches data nowhere else.
    data.source = GetDlgItemText(IDC_SOURCE_FILE).toStdString();
    data.target = GetDlgItemText(IDC_TARGET_FILE).toStdString();
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined is reported as a
    // missing source, just like an empty one.
    if (!std::filesystem::is_regular_file(data.source, ec)) {
        platform::MessageBox(QStringLiteral("変換元ファイルがありません!"), QStringLiteral("エラーメセージ"), MB_OK, this);
        return false;
    }
    // An output that is its source is refused before any question about
    // replacing it.
    const bool shapes = reprojection::IsShapePath(data.source) && reprojection::IsShapePath(data.target);
    if (const std::string same =
            shapes ? toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(data.target),
                                                    toolcommon::ShapeSetFiles(data.source))
                   : (toolcommon::IsSameFile(data.target, data.source) ? data.target : std::string());
        !same.empty()) {
        platform::MessageBox(toolcommon::OutputIsSourceMessage(same), QStringLiteral("エラーメセージ"), MB_OK, this);
        return false;
    }
    // The old target stays until the new one is complete.
    if (std::filesystem::exists(data.target, ec) &&
        platform::MessageBox(QStringLiteral("変換先ファイルがあります、上書きよろしいでしょうか"),
                             QStringLiteral("上書き選択"), MB_YESNO, this) != IDYES)
        return false;

    reprojection::CoordinateSystems systems;
    // The order matters: ReadSystemFields may rewrite a typed code to its listed entry, and the
    // field texts for ReadSystems are fetched only after that has succeeded.
    if (!ReadSystemFields(*this, IDC_SOURCE_CRS, IDC_TARGET_CRS, data)
        || !ReadSystems(this, data, GetDlgItemText(IDC_SOURCE_CRS), GetDlgItemText(IDC_TARGET_CRS), systems))
        return false;

    const std::string sourceTail = LowerTail(data.source);
    // An image can be converted only if its position is known, so it needs georeferencing; a Shape
    // file carries its coordinates itself and skips that test.
    if (sourceTail == "png" || sourceTail == "tif" || sourceTail == "jpg" || sourceTail == "bmp") {
        if (!HasGeoreference(data.source)) {
            platform::MessageBox(QStringLiteral("ファイル ") + Text(data.source) + QStringLiteral(" 座標位置情報がありません."),
                                 QStringLiteral("エラーメセージ"), MB_OK, this);
            return false;
        }
    } else if (sourceTail != "shp") {
        platform::MessageBox(QStringLiteral("変換元ファイルを確認ください。Shape/TIFFのファイルが必要です。"),
                             QString::fromUtf8(kProgramName), MB_OK, this);
        return false;
    }
    const std::string targetTail = LowerTail(data.target);
    // Narrower than the source check: a png, jpg or bmp may be read, but the target has to end in
    // shp or tif.
    if (targetTail != "shp" && targetTail != "tif") {
        platform::MessageBox(QStringLiteral("変換先ファイルを確認ください。Shape/TIFFのファイルが必要です。"),
                             QString::fromUtf8(kProgramName), MB_OK, this);
        return false;
    }

    reprojection::ReprojectJob job;
    job.systems = systems;
    job.source = data.source;
    job.target = data.target;
    job.startFolder = data.startFolder;
    // The top-level window is the owner, so the progress dialog and the result message block the
    // whole tool and not just this page.
    RunJob(window(), ProgressDialogTemplate(), &reprojection::RunFileJob, job);
    // True says only that a job was run; a failed or cancelled one has already been reported by
    // RunJob.
    return true;
}

// ---- folder page

CConvert2::CConvert2(QWidget* parent) : platform::TemplateDialog(FolderPageTemplate(), parent) {}

bool CConvert2::OnInitDialog()
{
    data.startFolder = QDir::currentPath().toStdString();
    OnClicked(IDC_BROWSE_SOURCE_FOLDER, [this] { OnBrowseSourceFolder(); });
    OnClicked(IDC_PICK_FOLDER_SOURCE_CRS, [this] { OnPickSourceCrs(); });
    OnClicked(IDC_BROWSE_TARGET_FOLDER, [this] { OnBrowseTargetFolder(); });
    OnClicked(IDC_PICK_FOLDER_TARGET_CRS, [this] { OnPickTargetCrs(); });
    // Nothing is detected from a source folder, so on this page both systems come only from the
    // picker or a typed code.
    WatchSystemFields(*this, IDC_FOLDER_SOURCE_CRS, IDC_FOLDER_TARGET_CRS, data);
    return true;
}

void CConvert2::OnBrowseSourceFolder()
{
    const std::string folder = PickFolder(this, "変換元フォルターの選択");
    if (folder.empty())
        return;
    data.source = folder;
    SetDlgItemText(IDC_SOURCE_FOLDER, Text(folder));
}

void CConvert2::OnBrowseTargetFolder()
{
    const std::string folder = PickFolder(this, "変換先フォルターの選択");
    if (folder.empty())
        return;
    data.target = folder;
    SetDlgItemText(IDC_TARGET_FOLDER, Text(folder));
}

void CConvert2::OnPickSourceCrs()
{
    PickCrsInto(*this, IDC_FOLDER_SOURCE_CRS, data.sourceEntry, data.sourceDefinition);
}

void CConvert2::OnPickTargetCrs()
{
    PickCrsInto(*this, IDC_FOLDER_TARGET_CRS, data.targetEntry, data.targetDefinition);
}

// Everything that can refuse the job is checked before the user is asked, and the deletion comes
// just before the run. Keep new checks above the question, or a refusal could leave the user with
// an emptied target and no conversion.
bool CConvert2::ConvertFolder()
{
    data.source = GetDlgItemText(IDC_SOURCE_FOLDER).toStdString();
    data.target = GetDlgItemText(IDC_TARGET_FOLDER).toStdString();
    // The target is emptied: it must not reach the source or beyond itself.
    const std::string refusal = reprojection::CheckFolderTarget(data.source, data.target);
    if (!refusal.empty()) {
        platform::MessageBox(Text(refusal), QStringLiteral("設定エラー"), MB_OK, this);
        return false;
    }
    // Checked before anything is deleted.
    reprojection::CoordinateSystems systems;
    if (!ReadSystemFields(*this, IDC_FOLDER_SOURCE_CRS, IDC_FOLDER_TARGET_CRS, data)
        || !ReadSystems(this, data, GetDlgItemText(IDC_FOLDER_SOURCE_CRS), GetDlgItemText(IDC_FOLDER_TARGET_CRS),
                        systems))
        return false;
    // A grid file that cannot be read would otherwise come to light only after the old results
    // were gone.
    if (!reprojection::GridFileReadable(systems.mode, data.startFolder)) {
        platform::MessageBox(conversion::GridFileErrorText(reprojection::GridPath(systems.mode, data.startFolder)),
                             QStringLiteral("エラーメセージ"), MB_OK, this);
        return false;
    }
    // Anything but a clear Yes, including closing the message, leaves the target folder untouched.
    if (platform::MessageBox(QStringLiteral("変換先フォルターの既存ファイルが全部削除されます、よろしいでしょうか"),
                             QStringLiteral("削除選択"), MB_YESNO, this) != IDYES)
        return false;
    // The job is not started on a folder that could not be cleared, as old files could then mix
    // with the new ones.
    if (!reprojection::DeleteTargetFolder(data.target)) {
        platform::MessageBox(QStringLiteral("変換先フォルターが削除できません。"), QStringLiteral("エラーメセージ"), MB_OK,
                             this);
        return false;
    }

    reprojection::ReprojectJob job;
    job.systems = systems;
    job.source = data.source;
    job.target = data.target;
    job.startFolder = data.startFolder;
    RunJob(window(), FolderProgressDialogTemplate(), &reprojection::ConvertFolderJob, job);
    return true;
}

// ---- main dialog

CSetup::CSetup(QWidget* parent) : toolcommon::ToolDialog(MainDialogTemplate(), reprojector::ProgramIcon(), AboutInfo(), parent)
{
}

bool CSetup::OnInitDialog()
{
    toolcommon::ToolDialog::OnInitDialog();
    platform::TabControl* tab = Tab(IDC_TAB);
    tab->InsertItem(0, QStringLiteral("ファイル変換"));
    tab->InsertItem(1, QStringLiteral("フォルター一括変換"));
    // Both pages get this dialog as their Qt parent, which deletes them; the raw pointers are for
    // access only.
    filePage_ = new CConvert(this);
    folderPage_ = new CConvert2(this);
    filePage_->Create(this);
    folderPage_->Create(this);
    // Asked for after the tabs are inserted, so that the area takes their height into account.
    const QRect area = tab->DisplayRect();
    filePage_->setGeometry(area);
    folderPage_->setGeometry(area);
    tab->SetCurSel(0);
    // Called directly because the signal is connected only below, so SetCurSel does not bring up
    // the first page by itself.
    ShowPage(0);
    connect(tab, &platform::TabControl::selectionChanged, this, [this](int index) {
        if (index != currentPage_)
            ShowPage(index);
    });
    return true;
}

// Needs both pages to exist, so it may be called only once OnInitDialog has created them. It
// switches the pages without moving the tab selection; currentPage_ is what OnOK goes by.
void CSetup::ShowPage(int page)
{
    filePage_->setVisible(page == 0);
    folderPage_->setVisible(page == 1);
    currentPage_ = page;
}

// Does not call the base class, so the dialog remains open after a conversion. The pages' results
// can be ignored because each refusal, and each outcome of a job, has been shown already.
void CSetup::OnOK()
{
    if (currentPage_ == 0)
        filePage_->ConvertFile();
    else
        folderPage_->ConvertFolder();
}

} // namespace reprojector
