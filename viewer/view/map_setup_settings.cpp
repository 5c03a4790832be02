/*
 * Builds the map settings dialog from a static control table and moves values between the public
 * members and the controls. The constructor swaps in the colour buttons and hooks up the two check
 * boxes, OnInitDialog copies members to controls, and OnOK copies them back before closing. The
 * caller therefore sets the members before showing the dialog and reads them after IDOK. List
 * choices are read back by item text, which ties OnOK to the exact strings the lists were filled
 * with.
 */
#include "viewer/view/map_setup_settings.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/dialog_controls.h"
#include "viewer/style/pickers/color_button.h"

#include <QComboBox>

#include <cstdlib>

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The index of a name is the stored position value: 0 is 左上 and 2 is 右上. Reordering the array
// would change the meaning of positions that callers already hold.
constexpr const char* kCorners[] = {"左上", "左下", "右上", "右下"};
struct UnitRow {
    int code;
    const char* name;
};
// OnInitDialog fills the unit list from these rows and OnOK finds the code again by name, so the
// names must stay distinct.
constexpr UnitRow kUnits[] = {
    {9001, "メートル"}, {9003, "フィート"}, {9012, "ヤード"}, {9035, "マイル"}, {9036, "キロメートル"},
};

constexpr std::uint32_t kList = style::DropDownList;
// In a sorted list the row number says nothing about the position value, which is why corners are
// selected and read by name.
constexpr std::uint32_t kSortedList = style::DropDownList | style::Sorted;

// The numeric ids must agree with the constants in the class, through which the handlers find
// their controls. Captions and frames that no code addresses share IDC_STATIC.
constexpr platform::DialogControl kControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 29, 310, 50, 18},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 107, 311, 50, 17},
    {IDC_STATIC, ControlKind::GroupBox, "ビュー位置範囲：", 7, 3, 189, 48},
    {1109, ControlKind::Static, "左上：", 19, 17, 160, 12},
    {1110, ControlKind::Static, "右下：", 19, 33, 160, 10},
    {IDC_STATIC, ControlKind::GroupBox, "投影位置範囲：", 7, 53, 189, 50},
    {1111, ControlKind::Static, "左上：", 19, 68, 161, 12},
    {1112, ControlKind::Static, "右下：", 19, 83, 161, 10},
    {IDC_STATIC, ControlKind::GroupBox, "コンパス：", 7, 108, 189, 61},
    {IDC_STATIC, ControlKind::Static, "表示：", 25, 118, 23, 11},
    {1101, ControlKind::CheckBox, "", 57, 118, 17, 11},
    {IDC_STATIC, ControlKind::Static, "表示位置：", 18, 135, 38, 12},
    {1118, ControlKind::ComboBox, "", 57, 133, 39, 51, kSortedList},
    {IDC_STATIC, ControlKind::Static, "スタイル：", 105, 135, 30, 10},
    {1059, ControlKind::ComboBox, "", 136, 133, 43, 42, kList},
    {IDC_STATIC, ControlKind::Static, "オフセットX：", 22, 154, 34, 10},
    {1114, ControlKind::Edit, "", 57, 152, 30, 12},
    {IDC_STATIC, ControlKind::Static, "オフセットY：", 105, 154, 29, 8},
    {1115, ControlKind::Edit, "", 136, 152, 37, 12},
    {IDC_STATIC, ControlKind::GroupBox, "スケール：", 7, 174, 189, 60},
    {IDC_STATIC, ControlKind::Static, "表示：", 26, 186, 23, 11},
    {1102, ControlKind::CheckBox, "", 57, 182, 12, 15},
    {IDC_STATIC, ControlKind::Static, "四角枠：", 107, 186, 27, 10},
    {1058, ControlKind::ComboBox, "", 136, 183, 44, 42, kList},
    {IDC_STATIC, ControlKind::Static, "表示位置：", 18, 203, 38, 12},
    {1011, ControlKind::ComboBox, "", 57, 201, 39, 60, kSortedList},
    {IDC_STATIC, ControlKind::Static, "単位：", 111, 203, 23, 11},
    {1057, ControlKind::ComboBox, "", 136, 201, 42, 68, kList},
    {IDC_STATIC, ControlKind::Static, "オフセットX：", 23, 219, 33, 11},
    {1116, ControlKind::Edit, "", 57, 217, 30, 12},
    {IDC_STATIC, ControlKind::Static, "オフセットY：", 105, 219, 29, 8},
    {1117, ControlKind::Edit, "", 136, 217, 37, 12},
    {IDC_STATIC, ControlKind::GroupBox, "マップ背景色：", 7, 239, 56, 29},
    {1099, ControlKind::PushButton, "", 14, 250, 38, 15},
    {IDC_STATIC, ControlKind::GroupBox, "選択線色及び塗り色", 84, 240, 112, 29},
    {1060, ControlKind::PushButton, "", 89, 250, 32, 16},
    {1061, ControlKind::PushButton, "", 139, 250, 34, 16},
    {IDC_STATIC, ControlKind::GroupBox, "新規図形：", 7, 276, 189, 30},
    {IDC_STATIC, ControlKind::Static, "線幅：", 14, 289, 35, 12},
    {1119, ControlKind::Edit, "", 35, 287, 20, 12},
    {IDC_STATIC, ControlKind::Static, "線色：", 62, 289, 21, 12},
    {1062, ControlKind::PushButton, "", 87, 286, 31, 16},
    {IDC_STATIC, ControlKind::Static, "塗り色：", 124, 289, 27, 12},
    {1063, ControlKind::PushButton, "", 151, 286, 34, 16},
};

constexpr platform::DialogTemplate kTemplate {176, "マップ情報/設定", 203, 331, "MS UI Gothic", 10, kControls};

// These are plain push buttons in the template. The constructor replaces each with a CColorButton,
// and Colour() depends on that.
constexpr int kColourButtons[] = {1099, 1060, 1061, 1062, 1063};
// Greyed together while the compass is switched off. The check box itself is left out, or it could
// not be ticked again.
constexpr int kCompassControls[] = {1118, 1059, 1115, 1114};
constexpr int kScaleBarControls[] = {1011, 1058, 1057, 1117, 1116};

// Reads the leading number and drops the rest: "12px" gives 12, and an empty field gives 0.
int Atoi(const QString& text) { return std::atoi(text.toStdString().c_str()); }

// Selects the item whose text is exactly `text`; none when there is none.
void SelectText(QComboBox* box, const QString& text)
{
    if (box)
        box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
}

// An empty result stands for a missing box as well as for a list with nothing selected, and it
// equals none of the names OnOK compares it with.
QString SelectedText(QComboBox* box) { return box && box->currentIndex() >= 0 ? box->currentText() : QString(); }

// The corner's value by its name; `current` when the list names none.
int CornerOf(const QString& text, int current)
{
    // A position of 7, say, selects no row in OnInitDialog; the text read back is then empty, no
    // name matches, and 7 is returned unchanged unless the user picks a corner.
    for (int i = 0; i < 4; ++i) {
        if (text == QString::fromUtf8(kCorners[i]))
            return i;
    }
    return current;
}

} // namespace

CColorButton* CMapSetupSettings::Colour(int id) const
{
    // The cast gives null for a control of another class. Callers use the result directly, so the
    // id must be one of kColourButtons.
    return qobject_cast<CColorButton*>(GetDlgItem(id));
}

CMapSetupSettings::CMapSetupSettings(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
    // Done in the constructor because OnInitDialog already needs the replacements to set their
    // colours.
    for (int id : kColourButtons)
        ReplaceDlgItem(id, new CColorButton);
    OnClicked(kCompassCheck, [this] { OnCompassCheck(); });
    OnClicked(kScaleBarCheck, [this] { OnScaleBarCheck(); });
}

bool CMapSetupSettings::OnInitDialog()
{
    SetDlgItemText(1109, QString::fromStdString(DeviceLeftTopText));
    SetDlgItemText(1110, QString::fromStdString(DeviceRightBottomText));
    SetDlgItemText(1111, QString::fromStdString(WorldLeftTopText));
    SetDlgItemText(1112, QString::fromStdString(WorldRightBottomText));

    CheckDlgButton(kCompassCheck, CompassVisible ? 1 : 0);
    QComboBox* corner = ComboBox(kCompassCorner);
    for (const char* name : kCorners)
        platform::AddString(corner, QString::fromUtf8(name));
    if (CompassPosition >= 0 && CompassPosition < 4)
        SelectText(corner, QString::fromUtf8(kCorners[CompassPosition]));
    else
        corner->setCurrentIndex(-1);
    QComboBox* type = ComboBox(kCompassStyle);
    type->addItem(QString::fromUtf8("三角"));
    type->addItem(QString::fromUtf8("矢印"));
    // Types count from 1 and rows from 0, so type 2 selects row 1. A value other than 1 or 2
    // leaves nothing selected.
    type->setCurrentIndex(CompassType == 1 || CompassType == 2 ? CompassType - 1 : -1);
    SetDlgItemText(kCompassOffsetX, QString::number(CompassOffsetX));
    SetDlgItemText(kCompassOffsetY, QString::number(CompassOffsetY));
    // Brings the dependent controls in line with the check state just loaded, without waiting for
    // a click.
    OnCompassCheck();

    CheckDlgButton(kScaleBarCheck, ScaleBarVisible ? 1 : 0);
    QComboBox* frame = ComboBox(kFrame);
    frame->addItem(QString::fromUtf8("枠あり"));
    frame->addItem(QString::fromUtf8("枠なし"));
    frame->setCurrentIndex(WithoutFrame ? 1 : 0);
    QComboBox* barCorner = ComboBox(kScaleBarCorner);
    for (const char* name : kCorners)
        platform::AddString(barCorner, QString::fromUtf8(name));
    if (ScaleBarPosition >= 0 && ScaleBarPosition < 4)
        SelectText(barCorner, QString::fromUtf8(kCorners[ScaleBarPosition]));
    else
        barCorner->setCurrentIndex(-1);
    QComboBox* unit = ComboBox(kUnit);
    unit->setCurrentIndex(-1);
    // Stays empty when ScaleBarUnit is not in the table. No row is then selected, and unless the
    // user picks one OnOK leaves the stored code as it was.
    QString stored;
    for (const UnitRow& row : kUnits) {
        unit->addItem(QString::fromUtf8(row.name));
        if (row.code == ScaleBarUnit)
            stored = QString::fromUtf8(row.name);
    }
    // By name: the list is sorted, so its rows are not in the table's order.
    unit->setCurrentIndex(stored.isEmpty() ? -1 : unit->findText(stored));
    SetDlgItemText(kScaleBarOffsetX, QString::number(ScaleBarOffsetX));
    SetDlgItemText(kScaleBarOffsetY, QString::number(ScaleBarOffsetY));
    OnScaleBarCheck();

    Colour(kBackground)->SetColor(BackgroundColor);
    Colour(kSelectionLine)->SetColor(SelectionLineColor);
    Colour(kSelectionFill)->SetColor(SelectionFillColor);
    SetDlgItemText(kLineWidth, QString::number(NewFigureLineWidth));
    Colour(kFigureLine)->SetColor(NewFigureLineColor);
    Colour(kFigureFill)->SetColor(NewFigureFillColor);
    return true;
}

void CMapSetupSettings::OnCompassCheck()
{
    // Disabling does not clear the fields, and OnOK still reads them, so corner, style and offsets
    // are kept while the compass is hidden.
    const bool on = IsDlgButtonChecked(kCompassCheck) != 0;
    for (int id : kCompassControls)
        EnableDlgItem(id, on);
}

void CMapSetupSettings::OnScaleBarCheck()
{
    const bool on = IsDlgButtonChecked(kScaleBarCheck) != 0;
    for (int id : kScaleBarControls)
        EnableDlgItem(id, on);
}

void CMapSetupSettings::OnOK()
{
    CompassVisible = IsDlgButtonChecked(kCompassCheck) != 0;
    CompassPosition = CornerOf(SelectedText(ComboBox(kCompassCorner)), CompassPosition);
    // A two-way choice: 三角 gives 1, and any other text, the empty one included, gives 2.
    CompassType = SelectedText(ComboBox(kCompassStyle)) == QString::fromUtf8("三角") ? 1 : 2;
    CompassOffsetX = Atoi(GetDlgItemText(kCompassOffsetX));
    CompassOffsetY = Atoi(GetDlgItemText(kCompassOffsetY));

    ScaleBarVisible = IsDlgButtonChecked(kScaleBarCheck) != 0;
    WithoutFrame = SelectedText(ComboBox(kFrame)) != QString::fromUtf8("枠あり");
    ScaleBarPosition = CornerOf(SelectedText(ComboBox(kScaleBarCorner)), ScaleBarPosition);
    const QString unit = SelectedText(ComboBox(kUnit));
    for (const UnitRow& row : kUnits) {
        if (unit == QString::fromUtf8(row.name)) {
            ScaleBarUnit = row.code;
            break;
        }
    }
    ScaleBarOffsetX = Atoi(GetDlgItemText(kScaleBarOffsetX));
    ScaleBarOffsetY = Atoi(GetDlgItemText(kScaleBarOffsetY));

    BackgroundColor = Colour(kBackground)->GetColor();
    SelectionLineColor = Colour(kSelectionLine)->GetColor();
    SelectionFillColor = Colour(kSelectionFill)->GetColor();
    NewFigureLineWidth = Atoi(GetDlgItemText(kLineWidth));
    NewFigureLineColor = Colour(kFigureLine)->GetColor();
    NewFigureFillColor = Colour(kFigureFill)->GetColor();
    // Comes last because the members must hold the new values by the time the caller learns of
    // IDOK.
    EndDialog(IDOK);
}
