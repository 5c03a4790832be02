/*
 * Lets the user pick a shape file and an output folder, and choose which fields of its attribute
 * table give up to two subfolder names and the file name. Choosing a shape file fills the three
 * lists and sets defaults. Choosing a folder, selecting in a list or clicking a box rebuilds the
 * example path from the table's first record. The public index, name and use members hold the
 * state; Settings copies them out for the caller.
 */
#include "viewer/view/view_clip_set_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/file_dialog.h"
#include "viewer/dialogs/folder_browser.h"

#include "platform/formats/dbf_code_page.h"
#include "platform/system/ends_with.h"
#include "platform/system/handles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

namespace {

using platform::ControlKind;
namespace style = platform::style;
using C = CViewClipSetDlg;

// The constructor and the handlers look controls up by these ids, so a row with its own id cannot
// be removed alone; the IDC_STATIC rows are only captions and frames. Positions are x, y, width,
// height: the file edit starts at 14 and is 188 wide, ending at 202, just before its button at
// 206.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "保存範囲ファイル(オブジェクトパーツ四角範囲使用)：", 7, 4, 225, 34},
    // Only the buttons set the file and the folder.
    {C::kShapeEditId, ControlKind::Edit, "", 14, 17, 188, 14, style::ReadOnly},
    {C::kShapeButtonId, ControlKind::PushButton, "...", 206, 17, 20, 14},
    {IDC_STATIC, ControlKind::GroupBox, "保存先名前：", 7, 42, 225, 146},
    {IDC_STATIC, ControlKind::Static, "保存先フォルター：", 14, 55, 80, 8},
    {C::kFolderEditId, ControlKind::Edit, "", 14, 66, 188, 14, style::ReadOnly},
    {C::kFolderButtonId, ControlKind::PushButton, "...", 206, 66, 20, 14},
    {IDC_STATIC, ControlKind::Static, "保存先のパス名：", 14, 86, 80, 8},
    {C::kFolderList1Id, ControlKind::ComboBox, "", 14, 97, 150, 80},
    {C::kUseFolder1Id, ControlKind::CheckBox, "パス使用", 172, 99, 50, 10},
    {IDC_STATIC, ControlKind::Static, "保存先のパス名：", 14, 114, 80, 8},
    {C::kFolderList2Id, ControlKind::ComboBox, "", 14, 125, 150, 80},
    {C::kUseFolder2Id, ControlKind::CheckBox, "パス使用", 172, 127, 50, 10},
    {IDC_STATIC, ControlKind::Static, "保存先の名前：", 14, 142, 80, 8},
    {C::kNameListId, ControlKind::ComboBox, "", 14, 153, 150, 80},
    {IDC_STATIC, ControlKind::Static, "設定文字列/保存ファイル名（1番目例）：", 14, 170, 150, 8},
    {C::kExampleId, ControlKind::Static, "", 14, 179, 212, 8},
    {IDOK, ControlKind::DefPushButton, "OK", 120, 194, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 182, 194, 50, 14},
};

constexpr platform::DialogTemplate kTemplate {
    192, "画面一括合成設定", 239, 214, "MS UI Gothic", 10, kControls,
};

// A cancelled dialog gives nullopt rather than an empty string, so the caller can tell it from a
// choice and keep its old path.
std::optional<std::string> AskShapeFile(const std::string& current)
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("shp");
    // Labels and patterns alternate between the bars, and a double bar ends the list.
    request.filter = "shape(*.shp)|*.shp|全て(*.*)|*.*||";
    request.initialPath = QString::fromStdString(current);
    const std::optional<QString> chosen = platform::RunFileDialog(request);
    if (!chosen)
        return std::nullopt;
    return chosen->toStdString();
}

std::optional<std::string> AskFolder(const std::string& start)
{
    std::string path;
    // Only a result of 1 counts as a choice. With no folder set yet, browsing starts in the
    // current directory.
    if (CFolderBrowser::Browse(nullptr, start.empty() ? QDir::currentPath().toStdString() : start, &path) != 1)
        return std::nullopt;
    return path;
}

} // namespace

// The two choosers are ordinary members preset to the real dialogs, so a caller can replace them
// before a button is pressed.
CViewClipSetDlg::CViewClipSetDlg(QWidget* parent)
    : TemplateDialog(kTemplate, parent), ChooseShapeFile(AskShapeFile), ChooseFolder(AskFolder)
{
    OnClicked(kShapeButtonId, [this] { OnShapeButton(); });
    OnClicked(kFolderButtonId, [this] { OnFolderButton(); });
    connect(CheckBox(kUseFolder1Id), &QCheckBox::clicked, this, [this] {
        // The flag is flipped, not read from the box, so the two must agree beforehand;
        // OnInitDialog and LoadFields see to that. Qt emits clicked for user clicks but not for
        // setChecked.
        UseFolderField1 = UseFolderField1 ? 0 : 1;
        // RefreshExample sets the index to -1 while the box is off, so it has to be taken from the
        // list again when the box is turned on.
        FolderFieldIndex1 = ComboBox(kFolderList1Id)->currentIndex();
        RefreshExample();
    });
    connect(CheckBox(kUseFolder2Id), &QCheckBox::clicked, this, [this] {
        UseFolderField2 = UseFolderField2 ? 0 : 1;
        FolderFieldIndex2 = ComboBox(kFolderList2Id)->currentIndex();
        RefreshExample();
    });
    // Selections count; text typed into the edit fields does not.
    connect(ComboBox(kFolderList1Id), &QComboBox::activated, this, [this](int index) {
        // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so
        // filling the lists in LoadFields does not come through here.
        FolderFieldIndex1 = index;
        FolderFieldName1 = ComboBox(kFolderList1Id)->itemText(index).toStdString();
        RefreshExample();
    });
    connect(ComboBox(kFolderList2Id), &QComboBox::activated, this, [this](int index) {
        FolderFieldIndex2 = index;
        FolderFieldName2 = ComboBox(kFolderList2Id)->itemText(index).toStdString();
        RefreshExample();
    });
    connect(ComboBox(kNameListId), &QComboBox::activated, this, [this](int index) {
        NameFieldIndex = index;
        RefreshExample();
    });
}

bool CViewClipSetDlg::OnInitDialog()
{
    CheckDlgButton(kUseFolder1Id, UseFolderField1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    CheckDlgButton(kUseFolder2Id, UseFolderField2 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    return true;
}

void CViewClipSetDlg::OnShapeButton()
{
    const std::optional<std::string> chosen = ChooseShapeFile ? ChooseShapeFile(ShapeFilePath) : std::nullopt;
    if (!chosen)
        return;
    // The path must be stored before LoadFields runs, since that opens the table through this
    // member. A cancelled choice returns earlier and leaves path and lists alone.
    ShapeFilePath = *chosen;
    SetDlgItemText(kShapeEditId, QString::fromStdString(ShapeFilePath));
    LoadFields();
}

void CViewClipSetDlg::LoadFields()
{
    // The order matters below: 0 and 1 are the folder lists, 2 is the name list.
    QComboBox* lists[] = {ComboBox(kFolderList1Id), ComboBox(kFolderList2Id), ComboBox(kNameListId)};
    for (QComboBox* list : lists)
        list->clear();
    std::vector<std::string> names;
    {
        // The keeper closes the table at the end of this block; the names are kept as strings and
        // outlive it.
        platform::DbfKeeper dbf(DBFOpen(ShapeFilePath.c_str(), "rb"));
        names = platform::DbfFieldNames(dbf.get());
    }
    for (const std::string& name : names) {
        for (QComboBox* list : lists)
            list->addItem(QString::fromStdString(name));
    }
    // Index, name, flag and box change together here and in pick, so that the flag and its box
    // never disagree after loading.
    const auto clear = [this](int box, int* index, std::string* name, int* use) {
        *index = -1;
        *use = 0;
        name->clear();
        CheckDlgButton(box, platform::BST_UNCHECKED);
    };
    const auto pick = [this](int box, QComboBox* list, int at, int* index, std::string* name, int* use) {
        list->setCurrentIndex(at);
        *index = at;
        *name = list->itemText(at).toStdString();
        *use = 1;
        CheckDlgButton(box, platform::BST_CHECKED);
    };
    if (names.empty()) {
        clear(kUseFolder1Id, &FolderFieldIndex1, &FolderFieldName1, &UseFolderField1);
        clear(kUseFolder2Id, &FolderFieldIndex2, &FolderFieldName2, &UseFolderField2);
        return;
    }
    // Defaults by position: with the fields PREF, AREA and CODE, the first folder takes PREF, the
    // second AREA and the file name PREF. With a single field the second folder is switched off.
    pick(kUseFolder1Id, lists[0], 0, &FolderFieldIndex1, &FolderFieldName1, &UseFolderField1);
    if (names.size() >= 2)
        pick(kUseFolder2Id, lists[1], 1, &FolderFieldIndex2, &FolderFieldName2, &UseFolderField2);
    else
        clear(kUseFolder2Id, &FolderFieldIndex2, &FolderFieldName2, &UseFolderField2);
    lists[2]->setCurrentIndex(0);
    NameFieldIndex = 0;
    NameFieldName = names.front();
}

void CViewClipSetDlg::OnFolderButton()
{
    const std::optional<std::string> chosen = ChooseFolder ? ChooseFolder(OutputFolder) : std::nullopt;
    if (!chosen)
        return;
    OutputFolder = *chosen;
    SetDlgItemText(kFolderEditId, QString::fromStdString(OutputFolder));
    RefreshExample();
}

std::string CViewClipSetDlg::ValueOfFirstRecord(int field) const
{
    // The table is opened anew for each value and closed on return, so no handle stays open
    // between refreshes. A table that cannot be opened, or has no records, gives an empty string.
    platform::DbfKeeper dbf(DBFOpen(ShapeFilePath.c_str(), "rb"));
    if (!dbf || DBFGetRecordCount(dbf.get()) < 1)
        return {};
    return FieldValue(dbf.get(), 0, field);
}

void CViewClipSetDlg::RefreshExample()
{
    // Without a folder or a name field there is nothing to show, and the text already on screen
    // stays.
    if (OutputFolder.empty() || NameFieldName.empty())
        return;
    std::string text = OutputFolder + "\\";
    // Besides adding to the path, this resets the index of an unused folder to -1, so a refresh
    // also changes members.
    const auto folder = [&](int use, int* index) {
        if (!use) {
            *index = -1;
            return;
        }
        const std::string value = ValueOfFirstRecord(*index);
        if (!value.empty())
            text += value + "\\";
    };
    folder(UseFolderField1, &FolderFieldIndex1);
    folder(UseFolderField2, &FolderFieldIndex2);
    const std::string name = ValueOfFirstRecord(NameFieldIndex);
    if (!name.empty())
        text += name + ".tif";
    SetDlgItemText(kExampleId, QString::fromStdString(text));
}

void CViewClipSetDlg::OnOK()
{
    // The suffix test ignores case: MESH becomes MESH.tif, while A.TIF stays as it is. It comes
    // before EndDialog so that the caller finds the finished name once DoModal returns.
    if (!platform::EndsWithNoCase(NameFieldName, ".tif"))
        NameFieldName += ".tif";
    EndDialog(IDOK);
}

ViewClipSettings CViewClipSetDlg::Settings() const
{
    ViewClipSettings settings;
    settings.ShapeFilePath = ShapeFilePath;
    settings.OutputFolder = OutputFolder;
    // The flag decides, not the stored index, so a folder that is switched off is reported as -1
    // even if its index still holds a field.
    settings.FolderFieldIndex1 = UseFolderField1 ? FolderFieldIndex1 : -1;
    settings.FolderFieldIndex2 = UseFolderField2 ? FolderFieldIndex2 : -1;
    settings.NameFieldName = NameFieldName;
    settings.NameFieldIndex = NameFieldIndex;
    return settings;
}
