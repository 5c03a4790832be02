/*
 * Gathers what a new map needs to know about its base file in two records, Facts and candidates_,
 * and draws the controls from them. Choosing a file hands both records to DetectBaseFile; taking a
 * candidate or picking a system hands Facts on to be changed. When such a step succeeds,
 * FillInfoList redraws the information list, the candidate text and the Proj4 box. OK closes the
 * dialog only when CheckNewMap accepts Facts or the user agrees to go on without a projection.
 */
#include "viewer/crs/new_map_file_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "platform/desktop/message_box.h"
#include "viewer/crs/dlg_list.h"

#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "ファイルによりマップ作成", 7, 7, 286, 42},
    {IDC_STATIC, ControlKind::Static, "Shape/TIF/ECW/MrSIDファイル名：", 14, 19, 180, 8},
    {CNewMapFileDlg::kFileNameId, ControlKind::Edit, "", 14, 30, 248, 12, style::ReadOnly},
    {CNewMapFileDlg::kBrowseFileId, ControlKind::PushButton, "...", 267, 29, 20, 14},
    {IDC_STATIC, ControlKind::Static, "地理座標系/投影座標系の設定：", 7, 56, 180, 8},
    {CNewMapFileDlg::kCandidatesId, ControlKind::ComboBox, "", 7, 67, 259, 120, style::Sorted},
    {CNewMapFileDlg::kPickCrsId, ControlKind::PushButton, "...", 273, 66, 20, 14},
    {IDC_STATIC, ControlKind::Static, "ファイル、位置、投影情報：", 7, 87, 180, 8},
    {CNewMapFileDlg::kInfoListId, ControlKind::ListBox, "", 7, 98, 286, 100},
    {IDC_STATIC, ControlKind::Static, "Proj4情報：", 7, 202, 100, 8},
    {CNewMapFileDlg::kProj4Id, ControlKind::Edit, "", 7, 212, 286, 28, style::MultiLine},
    {IDOK, ControlKind::DefPushButton, "OK", 185, 246, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 243, 246, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{181, "マップ新規作成", 300, 267, "MS UI Gothic", 9, kControls};

// A list row or box text cannot show the line feed that ends a line.
QString Shown(std::string text)
{
    // Only line ends at the very end go, so "JGD2011\r\n" becomes "JGD2011" while a break inside
    // the text stays.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return QString::fromStdString(text);
}

} // namespace

CNewMapFileDlg::CNewMapFileDlg(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
    OnClicked(kBrowseFileId, [this] { OnBrowseFile(); });
    OnClicked(kPickCrsId, [this] { OnPickCrs(); });
    // Qt emits activated only for a choice made by the user, so filling the box or setting its
    // text from code does not call the handler.
    connect(ComboBox(kCandidatesId), &QComboBox::activated, this, [this](int index) { OnSelchangeCandidate(index); });
}

bool CNewMapFileDlg::OnInitDialog()
{
    // Each opening starts from empty records; anything put into Facts before that is dropped here.
    Facts = NewMapFileFacts{};
    candidates_ = {};
    return true;
}

void CNewMapFileDlg::OnBrowseFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), QStringLiteral("Shape/TIF/ECW/SIDファイル (*.shp *.tif *.ecw *.sid *.jp2)"));
    // A cancelled file dialog returns an empty string, and the file chosen before then stays in
    // force.
    if (!path.isEmpty())
        ChooseBaseFile(path.toStdString());
}

void CNewMapFileDlg::ClearShownFile()
{
    ListBox(kInfoListId)->clear();
    ComboBox(kCandidatesId)->clear();
    ComboBox(kCandidatesId)->setEditText(QString());
    SetDlgItemText(kProj4Id, QString());
}

void CNewMapFileDlg::ChooseBaseFile(const std::string& path)
{
    // Clearing comes before detection, so after a refusal nothing of the previous file is left on
    // show.
    ClearShownFile();
    const std::string refusal = DetectBaseFile(path, &Facts, &candidates_);
    if (!refusal.empty()) {
        SetDlgItemText(kFileNameId, QString());
        platform::MessageBox(QString::fromStdString(refusal), QString(), MB_OK | MB_ICONWARNING, this);
        return;
    }
    SetDlgItemText(kFileNameId, QString::fromStdString(path));
    // The file was not refused but has no base file type, so only its name is shown and there are
    // no facts to list.
    if (Facts.BaseFileType == kBaseFileNone)
        return;
    QComboBox* box = ComboBox(kCandidatesId);
    for (const std::string& item : candidates_.items)
        platform::AddString(box, QString::fromStdString(item));
    // Set after the items, because Qt may make the first item added to an empty combo box current
    // and show its text.
    box->setEditText(Shown(candidates_.text));
    FillInfoList();
}

void CNewMapFileDlg::FillInfoList()
{
    QListWidget* list = ListBox(kInfoListId);
    list->clear();
    SetDlgItemText(kProj4Id, QString());
    for (const std::string& line : NewMapInfoLines(&Facts, &candidates_))
        list->addItem(Shown(line));
    ComboBox(kCandidatesId)->setEditText(Shown(candidates_.text));
    if (!Facts.Proj4.empty())
        SetDlgItemText(kProj4Id, QString::fromStdString(Facts.Proj4));
}

void CNewMapFileDlg::OnPickCrs()
{
    DlgList picker(this);
    if (picker.DoModal() != IDOK)
        return;
    // Reached only after OK in the picker; a cancelled picker leaves Facts and the display as they
    // were.
    ApplyPickedCrs(&Facts, picker.SelectedEpsg, picker.SelectedEntry, picker.SelectedProj4);
    FillInfoList();
}

void CNewMapFileDlg::OnSelchangeCandidate(int index)
{
    QComboBox* box = ComboBox(kCandidatesId);
    if (index < 0 || index >= box->count())
        return;
    // The box is sorted, so its index need not be a position in candidates_.items; the entry is
    // therefore identified by its text.
    const QString entry = box->itemText(index);
    box->setEditText(entry);
    // Stored before FillInfoList runs, since that sets the edit text again from candidates_.text
    // and would otherwise bring back the earlier candidate.
    candidates_.text = entry.toStdString();
    ApplyCandidate(&Facts, candidates_.text);
    FillInfoList();
}

void CNewMapFileDlg::OnOK()
{
    // The decision rests on Facts alone; the texts standing in the controls are not read back.
    const NewMapCheck check = CheckNewMap(Facts);
    switch (check.verdict) {
    case NewMapVerdict::Accept:
        EndDialog(IDOK);
        break;
    case NewMapVerdict::AskNoProjection:
        if (platform::MessageBox("投影情報がありません。\n非投影座標系で継続表示しますか。", "非投影座標系で処理",
                                 MB_YESNO, this)
            == IDYES) {
            // Shape and world-file positions grow northwards with or without a
            // system, so the map stays north up and later layers agree with it.
            Facts.UpPlus = 1;
            EndDialog(IDOK);
        }
        // Any answer but Yes leaves the dialog open, so the user can still choose a system.
        break;
    case NewMapVerdict::Refuse:
        platform::MessageBox(QString::fromStdString(check.message), QString(), MB_OK, this);
        break;
    }
}
