/*
 * Collects the settings of a relief conversion and runs it. The constructor wires the controls and
 * OnInitDialog gives them their starting state. Choosing a source sets sourceKind_, which decides
 * what ChooseSourceFolder scans for and later which job runs, so the source must be set before the
 * folder is scanned. OnOK reads the controls afresh, writes the list of files, asks for consent
 * and hands the settings to the progress dialog. The colour classes are shared by the bar, the
 * colour dialog and the job.
 */
#include "apps/reliefmaker/reliefmaker_dlg.h"

#include "apps/reliefmaker/relief_progress_dlg.h"
#include "apps/reliefmaker/reliefmaker_templates.h"
#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "platform/system/number_text.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/browse_for_folder.h"
#include "tools/raster/colours/color_set_dlg.h"
#include "tools/raster/colours/gradient_bar.h"
#include "tools/raster/dem_sources.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace reliefmaker {

namespace {

const QString kSettingError = QStringLiteral("設定エラー");
const QString kErrorCaption = QStringLiteral("エラーメセージ");

// Only composes a path below the documents folder for display. The folder itself is made by
// ReadFolder when OK is pressed.
QString DefaultFolder(const char* name)
{
    return QDir::toNativeSeparators(platform::DocumentsFolder() + QStringLiteral("/zqMapData/") +
                                    QString::fromUtf8(name));
}

// Turns the text of an edit into the encoded, forward-slash path that the scan and the folder
// picker work with.
std::string Local(const QString& text)
{
    return QFile::encodeName(QDir::fromNativeSeparators(text)).toStdString();
}

} // namespace

CReliefmakerDlg::CReliefmakerDlg(QWidget* parent)
    : ToolDialog(MainDialogTemplate(), reliefmaker::ProgramIcon(), AboutInfo(), parent),
      lists_(std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_CANDIDATES), ListBox(IDC_CHOSEN))),
      colorBar_(new raster::CGradientStatic(this))
{
    ReplaceDlgItem(IDC_COLOR_BAR, colorBar_);
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_DEM, [this] { OnBrowseFolder(IDC_DEM_FOLDER, "DEM保存先フォルターの選択"); });
    OnClicked(IDC_BROWSE_OUTPUT, [this] { OnBrowseFolder(IDC_OUTPUT_FOLDER, "保存先フォルターの選択"); });
    // A typed folder takes the same route as a picked one, so both are scanned and checked alike.
    ScanWhenTyped(IDC_SOURCE_FOLDER, [this] { ChooseSourceFolder(GetDlgItemText(IDC_SOURCE_FOLDER)); });
    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
    OnClicked(IDC_COLOR_SETTINGS, [this] { OnColorSettings(); });
    OnClicked(IDC_SAVE_DEM, [this] { OnSaveDem(); });
    OnClicked(IDC_SEA_LEVEL_ZERO, [this] { seaLevelZero_ = IsDlgButtonChecked(IDC_SEA_LEVEL_ZERO); });
    // The kinds 1, 2 and 6 are the numbers ReliefProgressDlg switches on; 3 to 5 are kept for the
    // CD forms.
    OnClicked(IDC_SOURCE_GSI_DEM, [this] { OnSourceArchive(1, IDC_SOURCE_GSI_DEM, "GSI10MDem", "GSI10M3857ECW"); });
    OnClicked(IDC_SOURCE_SRTM, [this] { OnSourceArchive(2, IDC_SOURCE_SRTM, "SRTM90MDem", "SRTM90M3857ECW"); });
    OnClicked(IDC_SOURCE_CD, [this] { OnSourceElevationCd(); });
    OnClicked(IDC_SOURCE_ALOS, [this] { OnSourceArchive(6, IDC_SOURCE_ALOS, "Alos30MDem", "Alos30M3857ECW"); });
}

CReliefmakerDlg::~CReliefmakerDlg() = default;

bool CReliefmakerDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    OnSourceArchive(1, IDC_SOURCE_GSI_DEM, "GSI10MDem", "GSI10M3857ECW");
    CheckDlgButton(IDC_SAVE_DEM, 0);
    // Reads the box just cleared, so the DEM folder controls start out disabled.
    OnSaveDem();
    CheckDlgButton(IDC_SEA_LEVEL_ZERO, 0);
    seaLevelZero_ = 0;
    sunAzimuth_ = 315.0f;
    sunAltitude_ = 45.0f;
    zFactor_ = 30.0;
    SetDlgItemText(IDC_SUN_AZIMUTH, QStringLiteral("315.0"));
    SetDlgItemText(IDC_SUN_ALTITUDE, QStringLiteral("45.0"));
    SetDlgItemText(IDC_Z_FACTOR, QStringLiteral("30"));
    classFilePath_ = platform::ProgramFolder() + QStringLiteral("/scale.txt");
    // If scale.txt is missing the table stays empty, and UpdateColorBar then returns without
    // touching the bar.
    raster::ReadClassTableFile(classFilePath_, classes_);
    UpdateColorBar();
    return true;
}

// Also undoes what OnSourceElevationCd hid, cleared and disabled. Both folder texts are replaced
// by the defaults of the new source, even where the user has typed something else.
void CReliefmakerDlg::OnSourceArchive(int kind, int radioId, const char* demName, const char* outputName)
{
    sourceKind_ = kind;
    CheckRadioButton(IDC_SOURCE_GSI_DEM, IDC_SOURCE_ALOS, radioId);
    CheckDlgButton(IDC_WEB_MERCATOR, 1);
    ShowDlgItem(IDC_WEB_MERCATOR, true);
    EnableDlgItem(IDC_WEB_MERCATOR, true);
    // Shown but not enabled, so the box stays greyed as the template made it.
    ShowDlgItem(IDC_ECW_OUTPUT, true);
    webMercator_ = 1;
    // No ECW writer here: the box stays off so that a run writes GeoTIFF.
    CheckDlgButton(IDC_ECW_OUTPUT, 0);
    ecwOutput_ = 0;
    ShowDlgItem(IDC_SAVE_DEM, true);
    SetDlgItemText(IDC_DEM_FOLDER, DefaultFolder(demName));
    SetDlgItemText(IDC_OUTPUT_FOLDER, DefaultFolder(outputName));
}

void CReliefmakerDlg::OnSourceElevationCd()
{
    // Kind 3 is provisional: ChooseSourceFolder settles on 3, 4 or 5 by the files it finds.
    sourceKind_ = 3;
    CheckRadioButton(IDC_SOURCE_GSI_DEM, IDC_SOURCE_ALOS, IDC_SOURCE_CD);
    // The boxes are cleared as well as hidden, because OnOK reads their state again whether or not
    // they can be seen.
    for (int id : {IDC_WEB_MERCATOR, IDC_ECW_OUTPUT}) {
        CheckDlgButton(id, 0);
        ShowDlgItem(id, false);
        EnableDlgItem(id, false);
    }
    webMercator_ = 0;
    ecwOutput_ = 0;
    // Hidden, but its state still decides whether elevation files are written.
    ShowDlgItem(IDC_SAVE_DEM, false);
    // While this text is blank ReadFolder leaves demFolder_ empty, so a DEM folder is set only if
    // one is entered.
    SetDlgItemText(IDC_DEM_FOLDER, QString());
    SetDlgItemText(IDC_OUTPUT_FOLDER, DefaultFolder("GSICD50MDEM"));
}

// Keeps the DEM edit, its browse button and its label enabled exactly when the box is ticked. It
// runs on each click and once at start.
void CReliefmakerDlg::OnSaveDem()
{
    saveDem_ = IsDlgButtonChecked(IDC_SAVE_DEM);
    for (int id : {IDC_DEM_FOLDER, IDC_BROWSE_DEM, IDC_DEM_LABEL})
        EnableDlgItem(id, saveDem_ != 0);
}

void CReliefmakerDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "データフォルターの選択";
    picker.initialFolder = Local(GetDlgItemText(IDC_SOURCE_FOLDER));
    std::string chosen;
    if (picker.SelectFolder(chosen))
        ChooseSourceFolder(QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(chosen))));
}

// Common path for picked and typed folders. The old entries are cleared before the scan, and the
// outcome is shown before the archive check, so the user sees the list behind any message about
// damaged files.
void CReliefmakerDlg::ChooseSourceFolder(const QString& folder)
{
    SetDlgItemText(IDC_SOURCE_FOLDER, folder);
    lists_->Clear();
    const std::string local = Local(folder);
    // All three kinds are accepted, since an earlier scan may have left 4 or 5 here; the search
    // then begins again from MEM.
    if (sourceKind_ >= 3 && sourceKind_ <= 5) {
        // The first of the three CD forms found decides the kind.
        sourceKind_ = 3;
        const struct {
            const char* ending;
            int kind;
        } forms[] = {{"MEM", 3}, {"SEM", 4}, {"TEM", 5}};
        for (const auto& form : forms) {
            toolcommon::ScanSourceFolder(local, form.ending, lists_->Codes());
            // With only TEM files in the folder, the MEM and SEM scans leave the codes empty and
            // the third pass sets kind 5. If nothing is found at all, the kind stays 3.
            if (!lists_->Codes().empty()) {
                sourceKind_ = form.kind;
                break;
            }
        }
        lists_->ShowScanResult();
        // Leaves before CheckArchives, which is about zip files only.
        return;
    }
    toolcommon::ScanSourceFolder(local, "zip", lists_->Codes());
    lists_->ShowScanResult();
    CheckArchives(local);
}

// Tests each listed zip and names the damaged ones in ErrorCode.txt inside the source folder. The
// report is opened first, so a folder that cannot be written to gets neither a check nor a
// message.
void CReliefmakerDlg::CheckArchives(const std::string& folder)
{
    const std::string path = folder + "/ErrorCode.txt";
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    int damaged = 0;
    bool failed = false;
    for (const toolcommon::GsiCode& entry : lists_->Codes()) {
        if (!toolcommon::EndsWithNoCase(entry.name, "zip"))
            continue;
        if (!raster::IsZipArchive(entry.folder + "/" + entry.name)) {
            // A failed write only sets the flag; the loop goes on and the flag is looked at after
            // the file is closed.
            failed |= file.write(QByteArray::fromStdString(entry.name) + " 破損！\r\n") < 0;
            ++damaged;
        }
    }
    // Closing flushes what is still buffered, so the error state has to be read after it.
    file.close();
    if (failed || file.error() != QFileDevice::NoError) {
        platform::MessageBox(QStringLiteral("zip確認用ファイル作成できません"), kSettingError, MB_OK, this);
        return;
    }
    // The file was created before the result was known. Removing it means that a report, also one
    // from an earlier scan, does not stay behind when nothing is damaged.
    if (damaged == 0) {
        file.remove();
        return;
    }
    platform::MessageBox(QStringLiteral("リストの中に、破損zipファイル:%1個。\n破損ファイル名を:%2へ出力しました。\n")
                             .arg(damaged)
                             .arg(QDir::toNativeSeparators(file.fileName())),
                         QStringLiteral("メセージ設定"), MB_OKCANCEL, this);
}

// Changes only the text of the given edit. Nothing is created or checked until OK.
void CReliefmakerDlg::OnBrowseFolder(int editId, const char* title)
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = title;
    picker.initialFolder = Local(GetDlgItemText(editId));
    std::string chosen;
    if (picker.SelectFolder(chosen))
        SetDlgItemText(editId, QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(chosen))));
}

void CReliefmakerDlg::OnColorSettings()
{
    raster::CColorSetDlg dlg;
    // The dialog works through pointers to this dialog's own path and table, so both must outlive
    // DoModal.
    dlg.m_classFilePath = &classFilePath_;
    dlg.m_classes = &classes_;
    if (dlg.DoModal() == IDOK)
        UpdateColorBar();
}

// Rebuilds the bar from the class table, which must run from the highest value down: the last
// class gives the minimum and the first the maximum. With classes 500 and 0 the range is 0 to 500
// and the loop adds one band from 0 to 500. A single class gives a range but no band.
void CReliefmakerDlg::UpdateColorBar()
{
    const int n = static_cast<int>(classes_.size());
    if (n < 1)
        return;
    colorBar_->SetRange(classes_[n - 1]->value, classes_[0]->value);
    colorBar_->ClearRanges();
    // The mask keeps the low eight bits of each part, so 255 stays 255 while 256 would become 0.
    const auto colour = [](const raster::ColorClass& c) {
        return RGB(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
    };
    for (int i = n - 1; i >= 1; --i)
        colorBar_->AddRange(classes_[i]->value, classes_[i - 1]->value, colour(*classes_[i]), colour(*classes_[i - 1]));
    colorBar_->update();
}

// Returns whether there was anything to clear, not whether the table is now empty.
bool CReliefmakerDlg::ClearClasses()
{
    if (classes_.empty())
        return false;
    classes_.clear();
    return true;
}

// A text shorter than two characters counts as not given: the result is true but `folder` is
// empty, so callers must test for that. Otherwise the folder is created along with its parents,
// and one that already exists is accepted. `folder` keeps the native separators of the edit.
bool CReliefmakerDlg::ReadFolder(int editId, const QString& failure, QString& folder)
{
    const QString text = GetDlgItemText(editId);
    folder.clear();
    if (text.size() < 2)
        return true;
    if (!QDir().mkpath(QDir::fromNativeSeparators(text))) {
        platform::MessageBox(failure, kErrorCaption, MB_OK, this);
        return false;
    }
    folder = text;
    return true;
}

// The checks run in a fixed order and the first that fails shows its message and returns. Members
// set by then keep their new values, and folders made by then stay on disk. The base class OnOK is
// not called, which is why the dialog stays open.
void CReliefmakerDlg::OnOK()
{
    sourceFolder_ = GetDlgItemText(IDC_SOURCE_FOLDER);
    if (sourceFolder_.isEmpty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), kSettingError, MB_OK, this);
        return;
    }
    saveDem_ = IsDlgButtonChecked(IDC_SAVE_DEM);
    demFolder_.clear();
    // With the box off the DEM edit is not read, so demFolder_ stays empty and the output folder
    // alone has to be given.
    if (saveDem_ && !ReadFolder(IDC_DEM_FOLDER, QStringLiteral("標高保存ディレクトリを作成できません。"), demFolder_))
        return;
    if (!ReadFolder(IDC_OUTPUT_FOLDER, QStringLiteral("彩色陰影起伏図保存ディレクトリを作成できません。"), outputFolder_))
        return;
    // One of the two is enough: a blank output folder passes when elevation files are saved to a
    // folder.
    if (outputFolder_.isEmpty() && demFolder_.isEmpty()) {
        platform::MessageBox(QStringLiteral("標高ファイル保存先/彩色陰影起伏図ファイル保存先を設定ください"), kSettingError,
                             MB_OK, this);
        return;
    }
    webMercator_ = IsDlgButtonChecked(IDC_WEB_MERCATOR);
    ecwOutput_ = IsDlgButtonChecked(IDC_ECW_OUTPUT);
    sunAzimuth_ = static_cast<float>(platform::LeadingDecimal(GetDlgItemText(IDC_SUN_AZIMUTH).toStdString()));
    // Both ends are allowed, so 0 and 360 pass and 360.1 does not. Text without a number, such as
    // abc, reads as 0 and passes too.
    if (sunAzimuth_ < 0.0f || sunAzimuth_ > 360.0f) {
        platform::MessageBox(QStringLiteral("太陽方位の範囲は0.0-360.0に設定ください"), kSettingError, MB_OK, this);
        return;
    }
    sunAltitude_ = static_cast<float>(platform::LeadingDecimal(GetDlgItemText(IDC_SUN_ALTITUDE).toStdString()));
    if (sunAltitude_ < 0.0f || sunAltitude_ > 90.0f) {
        platform::MessageBox(QStringLiteral("太陽高度の範囲は0.0-90.0に設定ください"), kSettingError, MB_OK, this);
        return;
    }
    // The value goes through float although the member is a double, so 0.1 is held as the nearest
    // float. Text that reads as 0 is refused here, unlike for the two angles.
    zFactor_ = static_cast<float>(platform::LeadingDecimal(GetDlgItemText(IDC_Z_FACTOR).toStdString()));
    if (zFactor_ <= 0.0) {
        platform::MessageBox(QStringLiteral("高さ強調係数の範囲は>0.0に設定ください"), kSettingError, MB_OK, this);
        return;
    }
    // The list is sorted and trimmed in this local array; jobFiles_ is replaced only after the
    // user agrees.
    toolcommon::GsiCodeArray work = lists_->ChosenEntries();
    if (work.empty()) {
        platform::MessageBox(QStringLiteral("変換データを選択ください"), kSettingError, MB_OK, this);
        return;
    }
    const int chosen = static_cast<int>(work.size());
    // std::unique removes only neighbours, so equal names must be brought together first. The
    // stable sort keeps equal names in their chosen order, so the earliest chosen one survives.
    std::stable_sort(work.begin(), work.end(),
                     [](const toolcommon::GsiCode& a, const toolcommon::GsiCode& b) { return a.name < b.name; });
    // Only the name counts, not the folder: one/X.zip and two/X.zip are duplicates. Three chosen
    // entries with one such pair leave two, and `duplicates` becomes 1.
    work.erase(std::unique(work.begin(), work.end(),
                           [](const toolcommon::GsiCode& a, const toolcommon::GsiCode& b) { return a.name == b.name; }),
               work.end());
    const int duplicates = chosen - static_cast<int>(work.size());

    // With a blank output edit the list goes to the DEM folder, which the check above has shown to
    // be set.
    const QString listFolder = GetDlgItemText(IDC_OUTPUT_FOLDER).isEmpty() ? demFolder_ : GetDlgItemText(IDC_OUTPUT_FOLDER);
    const QString listPath = QDir::fromNativeSeparators(listFolder) + QStringLiteral("/meshucode.txt");
    QFile list(listPath);
    bool archives = false;
    int damaged = 0;
    int sound = 0;
    bool written = list.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const toolcommon::GsiCode& entry : work) {
        // Stops at once when the list could not be opened, and after the first line that fails to
        // be written.
        if (!written)
            break;
        QByteArray line = QByteArray::fromStdString(entry.name);
        if (toolcommon::EndsWithNoCase(entry.name, "zip")) {
            archives = true;
            if (raster::IsZipArchive(entry.folder + "/" + entry.name)) {
                ++sound;
            } else {
                // A damaged archive is counted and marked in the list but stays in `work`, so it
                // is still handed to the job.
                ++damaged;
                line += " 破損！";
            }
        }
        written = list.write(line + "\r\n") >= 0;
    }
    if (written) {
        // Closing can bring out a write error that buffering had held back, so success is decided
        // again afterwards.
        list.close();
        written = list.error() == QFileDevice::NoError;
    }
    // An uncreatable list means the outputs cannot be written either.
    if (!written) {
        platform::MessageBox(QStringLiteral("変換先ディレクトリを作成できません。/変換先ディレクトリ書き込み禁止。"),
                             kSettingError, MB_OK, this);
        return;
    }

    QString confirm = QStringLiteral("選択したファイル数:%1個、その中に重複ファイル:%2個、変換ファイル数:%3個。\n")
                          .arg(chosen)
                          .arg(duplicates)
                          .arg(work.size());
    // Elevation CD files are not zips, so a run made up of them shows no archive counts.
    if (archives)
        confirm += QStringLiteral("変換ファイルのなかに、破損zipファイル:%1個、正常zipファイル数:%2個。\n").arg(damaged).arg(sound);
    confirm += QStringLiteral("変換ファイル名一覧:%1へ出力しました。\n").arg(QDir::toNativeSeparators(listPath));
    confirm += QStringLiteral("出力パスの既存データへ上書され、続けて変換処理しますか。\n");
    // Refusing leaves jobFiles_ as it was, but meshucode.txt has been written by now.
    if (platform::MessageBox(confirm, QStringLiteral("出力メセージ/設定"), MB_OKCANCEL, this) != IDOK)
        return;
    jobFiles_ = work;

    raster::ReliefJobSettings settings;
    for (const toolcommon::GsiCode& entry : jobFiles_)
        settings.entries.push_back(entry.folder + "/" + entry.name);
    settings.demFolder = QDir::fromNativeSeparators(demFolder_);
    settings.outputFolder = QDir::fromNativeSeparators(outputFolder_);
    settings.workParent = toolcommon::GetUserDataFolder();
    settings.webMercator = webMercator_;
    settings.ecwOutput = ecwOutput_;
    settings.sunAzimuth = sunAzimuth_;
    settings.sunAltitude = sunAltitude_;
    settings.zFactor = zFactor_;
    // Only a pointer is passed, so classes_ must stay alive and unchanged until the job has ended;
    // the modal progress dialog holds this method here until then.
    settings.colorClasses = &classes_;
    ReliefProgressDlg progress(sourceKind_, std::move(settings), this);
    const int result = progress.DoModal();
    // A result other than IDOK gives the general failure text, and the skipped counts are then not
    // reported.
    const QString message = result == IDOK
                                ? raster::ReliefEndMessage(progress.RunState(), progress.Outcome().skippedEntries,
                                                          progress.Outcome().skippedSources)
                                : QStringLiteral("処理エラー、継続処理ができません。");
    platform::MessageBox(message, QStringLiteral("変換結果メセージ"), MB_OK, this);
}

void CReliefmakerDlg::OnCancel()
{
    // The table is emptied before the base class handles the cancel, so Classes() gives no entries
    // afterwards.
    ClearClasses();
    ToolDialog::OnCancel();
}

} // namespace reliefmaker
