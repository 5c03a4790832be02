/*
 * Drives a dialog that turns zipped land-use XML into palette TIFFs, or swaps the palette of
 * existing TIFFs. The edits hold the paths; OnOK copies them to members, checks them in turn,
 * lists the inputs in m_found and loads the palette into m_converter, then hands over to
 * CreateFromZips or ReplacePalettes according to m_mode. Both workers rely on that preparation,
 * report through the converter's progress callback and return 1 or 0 with the reasons in a list.
 * The work runs inside the button handler, so a cancel reaches the zip loop through processEvents
 * and is passed on in m_runFlag.
 */
#include "apps/tintbox/tintbox_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "tools/common/job_reporter.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/browse_for_folder.h"
#include "tools/common/zip_extract.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

namespace tintbox {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Shared by labels and the group box, which no code here addresses; a control that is read or
// written needs an id of its own.
constexpr int IDC_STATIC = -1;

// Rows end at x = 313 (7 + 306, or 291 + 22 for the browse buttons), which leaves a margin of 7 in
// the 320-wide template; the bottom buttons end at 154 + 14 = 168 of 175. Keep these sums when a
// control is moved or added.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "新規作成・パレット交換", 7, 7, 306, 26},
    {IDC_CREATE_MODE, ControlKind::RadioButton, "XMLから新規作成(ZIP)", 14, 18, 120, 10, style::Group},
    {IDC_REPLACE_MODE, ControlKind::RadioButton, "既存ファイルパレット変更", 150, 18, 130, 10},
    {IDC_STATIC, ControlKind::Static, "元フォルダー：", 7, 42, 90, 8},
    {IDC_SOURCE, ControlKind::Edit, "", 100, 40, 188, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 291, 40, 22, 13},
    {IDC_STATIC, ControlKind::Static, "保存フォルダー：", 7, 60, 90, 8},
    {IDC_SAVE, ControlKind::Edit, "", 100, 58, 188, 13},
    {IDC_BROWSE_SAVE, ControlKind::PushButton, "...", 291, 58, 22, 13},
    {IDC_STATIC, ControlKind::Static, "書込みパレットファイル：", 7, 78, 90, 8},
    {IDC_PALETTE_FILE, ControlKind::Edit, "", 100, 76, 188, 13},
    {IDC_BROWSE_PALETTE, ControlKind::PushButton, "...", 291, 76, 22, 13},
    {IDC_TOTAL_TEXT, ControlKind::Static, "変換状況：", 7, 98, 306, 8},
    {IDC_TOTAL_BAR, ControlKind::Progress, "", 7, 108, 306, 10},
    {IDC_FILE_TEXT, ControlKind::Static, "変換状況：", 7, 124, 306, 8},
    {IDC_FILE_BAR, ControlKind::Progress, "", 7, 134, 306, 10},
    {IDC_EDIT_PALETTE, ControlKind::PushButton, "パレット取得/編集", 7, 154, 90, 14},
    {IDOK, ControlKind::DefPushButton, "作成・変更", 199, 154, 55, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 258, 154, 55, 14},
};
const platform::DialogTemplate kMain{IDD_TINTBOX, "土地利用細分　新規作成・パレット交換", 320, 175, nullptr, 0,
                                     kMainControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Tintboxのﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("バージョン情報 Tintbox"),
    QStringLiteral("Tintbox, Version 1.0"),
};

// A land-use grid of coloured cells beside a palette strip.
const char kIconSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="4" width="8" height="8" fill="#3c9a3c"/><rect x="10" y="4" width="8" height="8" fill="#e8d36a"/>
<rect x="2" y="12" width="8" height="8" fill="#d9534f"/><rect x="10" y="12" width="8" height="8" fill="#3c9a3c"/>
<rect x="2" y="20" width="8" height="8" fill="#4a7fd4"/><rect x="10" y="20" width="8" height="8" fill="#e8d36a"/>
<rect x="2" y="4" width="16" height="24" fill="none" stroke="#333" stroke-width="1"/>
<rect x="22" y="4" width="8" height="6" fill="#d9534f" stroke="#333" stroke-width="1"/>
<rect x="22" y="10" width="8" height="6" fill="#e8d36a" stroke="#333" stroke-width="1"/>
<rect x="22" y="16" width="8" height="6" fill="#3c9a3c" stroke="#333" stroke-width="1"/>
<rect x="22" y="22" width="8" height="6" fill="#4a7fd4" stroke="#333" stroke-width="1"/>
</svg>)svg";

// The result has native separators because it goes straight into an edit. The name is read as
// Latin-1, so pass plain ASCII folder names.
QString DocumentsPath(const char* name)
{
    return QDir::toNativeSeparators(QDir(platform::DocumentsFolder()).filePath(QString::fromLatin1(name)));
}

// Converts a picker's UTF-8 path to the form shown in the edits; ReadEdits turns it back to
// forward slashes.
QString Native(const std::string& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

// The four characters before the ".xml" of a mesh file's name name its
// mesh ("L03-b-14_5339.xml" -> "5339").
QString OutputName(const QString& fileName)
{
    // Four characters are cut whatever they are, so the name must end in a three-letter extension.
    // The clamp matters because QString::left with a negative count returns the whole string: "ab"
    // gives 2 - 4 = -2, clamped to 0, hence an empty stem and ".tif".
    const QString stem = fileName.left(std::max<qsizetype>(0, fileName.size() - 4));
    return stem.right(4) + QStringLiteral(".tif");
}

// The match is case-sensitive and must not be at the start: "L03-META.xml" has it at index 4 and
// counts, while "META.xml" has it at 0 and is treated as a mesh file.
bool IsReferenceSystemFile(const QString& fileName)
{
    return fileName.indexOf(QStringLiteral("META")) > 0;
}

} // namespace

const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

// Wires the mode, browse and palette buttons. OK and Cancel have no entry here because the OnOK
// and OnCancel overrides handle them.
CTintboxDlg::CTintboxDlg(QWidget* parent) : ToolDialog(kMain, tintbox::ProgramIcon(), kAbout, parent)
{
    OnClicked(IDC_CREATE_MODE, [this] { OnCreateMode(); });
    OnClicked(IDC_REPLACE_MODE, [this] { OnReplaceMode(); });
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_SAVE, [this] { OnBrowseSave(); });
    OnClicked(IDC_BROWSE_PALETTE, [this] { OnBrowsePalette(); });
    OnClicked(IDC_EDIT_PALETTE, [this] { OnEditPalette(); });
}

bool CTintboxDlg::OnInitDialog()
{
    // The base runs first, then OnCreateMode brings m_mode, the radio buttons and both folder
    // edits into agreement. The bars' range of 0 to 100 has to match the clamp in SetProgress.
    ToolDialog::OnInitDialog();
    OnCreateMode();
    SetDlgItemText(IDC_PALETTE_FILE, QDir::toNativeSeparators(QDir(platform::ProgramFolder()).filePath("Pal.pal")));
    for (int id : {IDC_TOTAL_BAR, IDC_FILE_BAR})
        Progress(id)->setRange(0, 100);
    return true;
}

// Replaces whatever both folder edits hold, so paths typed before a mode click are lost. The save
// folder set here, R3Tif, is the source folder that OnReplaceMode sets, so the output of one mode
// is the default input of the other.
void CTintboxDlg::OnCreateMode()
{
    m_mode = 1;
    CheckRadioButton(IDC_CREATE_MODE, IDC_REPLACE_MODE, IDC_CREATE_MODE);
    SetDlgItemText(IDC_SOURCE, DocumentsPath("R3Zip"));
    SetDlgItemText(IDC_SAVE, DocumentsPath("R3Tif"));
}

// Source and save defaults differ on purpose: OnOK refuses this mode when both name the same
// folder.
void CTintboxDlg::OnReplaceMode()
{
    m_mode = 2;
    CheckRadioButton(IDC_CREATE_MODE, IDC_REPLACE_MODE, IDC_REPLACE_MODE);
    SetDlgItemText(IDC_SOURCE, DocumentsPath("R3Tif"));
    SetDlgItemText(IDC_SAVE, DocumentsPath("R3Tif2"));
}

// Starts the picker at the folder now in the edit. Only the edit is changed, and only on a
// confirmed choice; m_sourceFolder follows when ReadEdits runs.
void CTintboxDlg::OnBrowseSource()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "変換元フォルターの選択";
    picker.initialFolder = QDir::fromNativeSeparators(GetDlgItemText(IDC_SOURCE)).toStdString();
    std::string folder;
    if (picker.SelectFolder(folder))
        SetDlgItemText(IDC_SOURCE, Native(folder));
}

void CTintboxDlg::OnBrowseSave()
{
    toolcommon::CBrowseForFolder picker;
    picker.owner = this;
    picker.title = "変換先フォルターの選択";
    picker.initialFolder = QDir::fromNativeSeparators(GetDlgItemText(IDC_SAVE)).toStdString();
    std::string folder;
    if (picker.SelectFolder(folder))
        SetDlgItemText(IDC_SAVE, Native(folder));
}

void CTintboxDlg::OnBrowsePalette()
{
    // The filter is a list of label|pattern pairs closed by "||", so a new file type needs both
    // parts. If no file is chosen the edit stays as it was.
    platform::FileDialogRequest request;
    request.defaultExtension = QStringLiteral("Pal");
    request.fileMustExist = true;
    request.filter = "パレットファイル (*.pal)|*.pal|TIFファイル (*.tif)|*.tif|PNGファイル (*.png)|*.png|"
                     "JPGファイル (*.jpg)|*.jpg|BMP File (*.bmp)|*.bmp|全てのファイル(*.*)|*.*||";
    request.initialPath = GetDlgItemText(IDC_PALETTE_FILE);
    if (const auto chosen = platform::RunFileDialog(request, this))
        SetDlgItemText(IDC_PALETTE_FILE, QDir::toNativeSeparators(*chosen));
}

// An empty edit keeps the path of the previous call. The editor works through pointers on this
// dialog's own m_palette and m_palettePath, so what it writes there remains after it closes, but
// the edit takes the path only on IDOK. A run does not use m_palette: OnOK reads the file named in
// the edit, so colours must be saved to that file to count.
void CTintboxDlg::OnEditPalette()
{
    const QString edit = GetDlgItemText(IDC_PALETTE_FILE).trimmed();
    if (!edit.isEmpty())
        m_palettePath = QDir::fromNativeSeparators(edit);
    LoadJascPalette(m_palettePath, m_palette, this);
    CPaletteEditorDlg editor(this);
    editor.m_palette = &m_palette;
    editor.m_palettePath = &m_palettePath;
    if (runEditor(editor) == IDOK)
        SetDlgItemText(IDC_PALETTE_FILE, QDir::toNativeSeparators(m_palettePath));
}

// Brings the paths to forward slashes, since the workers join folder and name with "/". cleanPath
// also drops a trailing slash and resolves "..", so "D:/a/../b/" becomes "D:/b".
void CTintboxDlg::ReadEdits()
{
    m_sourceFolder = QDir::cleanPath(QDir::fromNativeSeparators(GetDlgItemText(IDC_SOURCE).trimmed()));
    m_saveFolder = QDir::cleanPath(QDir::fromNativeSeparators(GetDlgItemText(IDC_SAVE).trimmed()));
    m_paletteFile = QDir::fromNativeSeparators(GetDlgItemText(IDC_PALETTE_FILE).trimmed());
}

void CTintboxDlg::SetProgress(int barId, int textId, int position, const QString& text)
{
    // QProgressBar ignores a value outside its range, so without the clamp a position of 130 would
    // leave the bar where it was instead of filling it.
    Progress(barId)->setValue(std::clamp(position, 0, 100));
    SetDlgItemText(textId, text);
}

// Each check shows one message and ends the run, so the workers start only with a palette file
// that was read and at least one input. The dialog stays open afterwards for another run.
void CTintboxDlg::OnOK()
{
    ReadEdits();
    const QString caption = QStringLiteral("変換結果メセージ");
    if (GetDlgItemText(IDC_SOURCE).trimmed().isEmpty()) {
        platform::MessageBox(QStringLiteral("変換元データパスを設定ください"), caption, MB_OK, this);
        return;
    }
    // Done before the later checks, so the folder exists even if one of them ends the run. The
    // comparison of both folders below needs it too: canonicalFilePath resolves links and relative
    // parts only for paths that exist, and returns an empty string otherwise.
    QDir().mkpath(m_saveFolder);
    if (!QFileInfo(m_paletteFile).isFile()) {
        platform::MessageBox(QStringLiteral("パレットファイルがありません。"), caption, MB_OK, this);
        return;
    }
    // Emptied first so that the list holds this run's matches only; both workers take their input
    // from it.
    m_found.clear();
    toolcommon::ScanSourceFolder(m_sourceFolder.toStdString(), m_mode == 1 ? "zip" : "tif", m_found);
    if (m_found.empty()) {
        platform::MessageBox(m_mode == 1 ? QStringLiteral("変換元フォルターにはzipファイルがありません。")
                                         : QStringLiteral("変換元フォルターにはtifファイルがありません。"),
                             caption, MB_OK, this);
        return;
    }
    // Writing into the source folder would overwrite each source as it is read.
    if (m_mode == 2 && QFileInfo(m_saveFolder).canonicalFilePath() == QFileInfo(m_sourceFolder).canonicalFilePath()) {
        platform::MessageBox(QStringLiteral("保存フォルダーに元フォルダーと別のフォルダーを設定ください。"), caption,
                             MB_OK, this);
        return;
    }
    // The palette file is read anew by every run, so edits made since are used.
    QString error;
    // Must succeed before a worker starts, because both convert through this same m_converter.
    if (!m_converter.ReadJascPalette(m_paletteFile, &error)) {
        platform::MessageBox(error, QStringLiteral("ファイル読み込み"), MB_OK, nullptr);
        return;
    }
    QStringList errors;
    const int result = m_mode == 1 ? CreateFromZips(errors) : ReplacePalettes(errors);
    // OnCancel can run inside CreateFromZips, through processEvents, and leave -1 here; the run
    // then ends without a result box.
    if (m_runFlag == -1)
        return;
    // The list can hold entries although result is 1: a zip entry that was skipped is reported
    // without failing the run, so the success text is then followed by those lines.
    QString text = result == 1 ? QStringLiteral("変換が終了しました。") : QStringLiteral("処理エラー、継続処理ができません。");
    if (!errors.isEmpty())
        text += QStringLiteral("\n") + errors.join(QStringLiteral("\n"));
    platform::MessageBox(text, caption, MB_OK, this);
}

// Unpacks one archive at a time into a numbered folder, takes the reference system from its META
// file, converts its other XML files and deletes the folder. Before a call m_found must be filled
// and the palette loaded into m_converter. The first failure stops the run: with three archives
// and a failure in the second, done stays at 1, the text reads 1/3 and 0 is returned.
int CTintboxDlg::CreateFromZips(QStringList& errors)
{
    ReadEdits();
    // Clears a -1 left by an earlier cancel, which would otherwise keep the loop from starting.
    m_runFlag = 1;
    const std::string base = QDir(platform::DocumentsFolder()).filePath("Chartwise").toStdString();
    toolcommon::PrivateWorkFolder work(base, "TempUnZip");
    m_workFolder = QString::fromStdString(work.Path());
    // Returns before the progress callback is set, so nothing has to be undone on this path.
    if (work.Path().empty()) {
        errors << QStringLiteral("作業フォルダーを作成できません。");
        return 0;
    }
    // The callback holds this dialog's pointer, so it is set for the run only and reset at the
    // end.
    m_converter.progress = [this](int position, const QString& text) {
        SetProgress(IDC_FILE_BAR, IDC_FILE_TEXT, position, text);
    };
    int result = 1;
    const int total = static_cast<int>(m_found.size());
    int done = 0;
    for (int k = 1; k <= total && result == 1 && m_runFlag != -1; ++k) {
        const toolcommon::GsiCode& archive = m_found[static_cast<std::size_t>(k - 1)];
        const std::string archivePath = archive.folder + "/" + archive.name;
        // Named by number, not by archive, so equal archive names from different folders cannot
        // clash.
        const std::string target = work.Path() + "/" + std::to_string(k);
        QDir().mkpath(QString::fromStdString(target));
        const toolcommon::ZipExtraction extraction = toolcommon::ExtractZipEntries(archivePath, target, {});
        const int entries = static_cast<int>(extraction.written.size() + extraction.skipped.size());
        SetProgress(IDC_FILE_BAR, IDC_FILE_TEXT, 100,
                    QStringLiteral("変換状況: %1/%2 %3 解凍中...").arg(entries).arg(entries).arg(
                        QString::fromStdString(archive.name)));
        // Sets result instead of returning, so the clean-up below still runs; the conversion loop
        // breaks at its first turn.
        if (!extraction.opened) {
            errors << QString::fromStdString(archive.name + ": " + extraction.error);
            result = 0;
        }
        // Skipped entries are only reported; result stays as it is and the archive's other files
        // are still converted.
        for (const toolcommon::ZipEntryProblem& problem : extraction.skipped)
            errors << QString::fromStdString(archive.name + ": " + problem.entry + ": " + problem.reason);

        toolcommon::GsiCodeArray xmls;
        toolcommon::ScanSourceFolder(target, "xml", xmls);
        // The archive's own reference system decides, whatever order it was
        // listed in; an archive without one has none.
        m_converter.epsg = -1;
        // A pass of its own before the conversion loop, so epsg is settled before the first mesh
        // is converted. The first match in the list wins.
        for (const toolcommon::GsiCode& xml : xmls)
            if (IsReferenceSystemFile(QString::fromStdString(xml.name))) {
                m_converter.epsg = raster::ReadXmlReferenceSystem(QString::fromStdString(xml.folder + "/" + xml.name));
                break;
            }
        for (const toolcommon::GsiCode& xml : xmls) {
            if (result != 1 || m_runFlag == -1)
                break;
            const QString name = QString::fromStdString(xml.name);
            if (IsReferenceSystemFile(name))
                continue;
            // Outputs land directly in the save folder, without the sub-folders that
            // ReplacePalettes keeps.
            const QString output = QDir(m_saveFolder).filePath(OutputName(name));
            // k counts archives, so the total bar stands still while the meshes of one archive are
            // converted; the converter's callback moves the file bar meanwhile.
            SetProgress(IDC_TOTAL_BAR, IDC_TOTAL_TEXT, toolcommon::ProgressPercent(k, total),
                        QStringLiteral("変換状況: %1/%2 %3 変換中...").arg(k).arg(total).arg(name));
            QString error;
            if (!m_converter.ConvertLandUseXmlToTiff(QString::fromStdString(xml.folder + "/" + xml.name), output,
                                                     &error)) {
                errors << name + QStringLiteral(": ") + error;
                result = 0;
            }
        }
        // Reached after a failure as well, since the loop above breaks rather than returns.
        // Deleting here keeps just one unpacked archive on disk at a time.
        toolcommon::RemoveFolderTree(target);
        if (result == 1)
            ++done;
        // Lets a Cancel click arrive between archives.
        QCoreApplication::processEvents();
    }
    SetDlgItemText(IDC_TOTAL_TEXT, QStringLiteral("変換状況: %1/%2 変換完了").arg(done).arg(total));
    m_converter.progress = nullptr;
    return result;
}

// Unlike CreateFromZips, goes on after a failure: if the second of three files fails, the first
// and third are still handled, one error line is added and 0 is returned. m_found and the
// converter's palette must be ready beforehand.
int CTintboxDlg::ReplacePalettes(QStringList& errors)
{
    m_converter.progress = [this](int position, const QString& text) {
        SetProgress(IDC_FILE_BAR, IDC_FILE_TEXT, position, text);
    };
    // Base for the relative paths: with source D:/in and save folder D:/out, D:/in/a/5339.tif
    // gives a/5339.tif and is written to D:/out/a/5339.tif.
    const QDir source(m_sourceFolder);
    int result = 1;
    const int total = static_cast<int>(m_found.size());
    for (int i = 1; i <= total; ++i) {
        const toolcommon::GsiCode& file = m_found[static_cast<std::size_t>(i - 1)];
        const QString sourcePath = QString::fromStdString(file.folder + "/" + file.name);
        // Sub-folders of the source are mirrored below the save folder.
        const QString target = QDir(m_saveFolder).filePath(source.relativeFilePath(sourcePath));
        QString error;
        const bool ok = m_converter.ReplacePalette(sourcePath, target, &error);
        SetProgress(IDC_TOTAL_BAR, IDC_TOTAL_TEXT, toolcommon::ProgressPercent(i, total),
                    QStringLiteral("変換状況: %1/%2 %3 交換中...").arg(i).arg(total).arg(QDir::toNativeSeparators(sourcePath)));
        // A reported success does not suffice: if the target is not on disk, the file is counted
        // as failed.
        if (ok && !QFileInfo(target).isFile())
            error = QStringLiteral("出力ファイルがありません。");
        if (!error.isEmpty()) {
            errors << QDir::toNativeSeparators(source.relativeFilePath(sourcePath)) + QStringLiteral(": ") + error;
            result = 0;
        }
    }
    m_converter.progress = nullptr;
    return result;
}

// May be called from processEvents in the middle of CreateFromZips. The flag makes that loop stop
// before its next archive, after which the run still returns through this object, so the object
// must outlive the call.
void CTintboxDlg::OnCancel()
{
    m_palette.clear();
    m_runFlag = -1;
    ToolDialog::OnCancel();
}

} // namespace tintbox
