/*
 * Drives two dialogs for text label styles: one sets a single style for the layer, the other
 * styles each record on its own. Both are built from the control tables below, fill their lists
 * with shared helpers and preview through DrawTextSample. The layer dialog works directly on Data
 * and reads its controls once more on OK. The individual dialog keeps its working values as text
 * in the list columns, with m_row as a parsed copy of the current row for the preview. Its OnOK
 * parses those columns back into Data.Entries. The button that leaves for the other mode sets
 * Data.IndividualFont and closes with IDOK.
 */
#include "viewer/shape/labels/text_layer_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/dialog_controls.h"
#include "platform/system/number_text.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/shape/dbf_text.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/style_sample_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Template 157.
constexpr int IDD_TEXT_LAYER = 157;
constexpr int IDC_TL_FIELD = 1006;
constexpr int IDC_TL_FACE = 1007;
constexpr int IDC_TL_SIZE = 1008;
constexpr int IDC_TL_ALIGN = 1010;
constexpr int IDC_TL_BOLD = 1011;
constexpr int IDC_TL_ANGLE = 1012;
constexpr int IDC_TL_ITALIC = 1013;
constexpr int IDC_TL_UNDERLINE = 1014;
constexpr int IDC_TL_STRIKE = 1015;
constexpr int IDC_TL_TRANSPARENT = 1016;
constexpr int IDC_TL_SHADE = 1017;
constexpr int IDC_TL_TEXT_COLOR = 1018;
constexpr int IDC_TL_BK_COLOR = 1019;
constexpr int IDC_TL_SAMPLE = 1020;
constexpr int IDC_TL_OK = 1021;
constexpr int IDC_TL_CANCEL = 1022;
constexpr int IDC_TL_INDIVIDUAL = 1023;
constexpr int IDC_TL_OFFSET_X = 1095;
constexpr int IDC_TL_OFFSET_Y = 1096;
constexpr int IDC_TL_SLOPE = 1098;

// Each row holds id, kind, caption, x, y, width, height and an optional style. The three Custom
// rows only reserve a place: the constructor puts the colour buttons and the sample box there
// under the same ids.
constexpr platform::DialogControl kLayerControls[] = {
    {IDC_STATIC, ControlKind::Static, "フィルド名：", 7, 9, 48, 8},
    {IDC_TL_FIELD, ControlKind::ComboBox, "", 58, 7, 102, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "フォント名：", 7, 26, 48, 8},
    {IDC_TL_FACE, ControlKind::ComboBox, "", 58, 24, 102, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "サイズ：", 7, 43, 48, 8},
    {IDC_TL_SIZE, ControlKind::ComboBox, "", 58, 41, 40, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "フォント色：", 7, 60, 48, 8},
    {IDC_TL_TEXT_COLOR, ControlKind::Custom, "", 58, 58, 36, 14},
    {IDC_STATIC, ControlKind::Static, "背景色：", 100, 60, 28, 8},
    {IDC_TL_BK_COLOR, ControlKind::Custom, "", 128, 58, 32, 14},
    {IDC_STATIC, ControlKind::Static, "回転角度：", 7, 79, 48, 8},
    {IDC_TL_ANGLE, ControlKind::Edit, "", 58, 77, 40, 13},
    {IDC_STATIC, ControlKind::Static, "文字傾斜：", 7, 96, 48, 8},
    {IDC_TL_SLOPE, ControlKind::ComboBox, "", 58, 94, 60, 60, style::DropDownList | style::Sorted},
    {IDC_STATIC, ControlKind::Static, "中心位置：", 7, 113, 48, 8},
    {IDC_TL_ALIGN, ControlKind::ComboBox, "", 58, 111, 60, 100, style::DropDownList},
    {IDC_STATIC, ControlKind::GroupBox, "文字スタイル：", 7, 128, 153, 40},
    {IDC_TL_BOLD, ControlKind::CheckBox, "太字", 14, 140, 40, 10},
    {IDC_TL_ITALIC, ControlKind::CheckBox, "斜体", 62, 140, 40, 10},
    {IDC_TL_UNDERLINE, ControlKind::CheckBox, "下線", 110, 140, 40, 10},
    {IDC_TL_STRIKE, ControlKind::CheckBox, "取消線", 14, 153, 40, 10},
    {IDC_TL_TRANSPARENT, ControlKind::CheckBox, "透明", 62, 153, 40, 10},
    {IDC_TL_SHADE, ControlKind::CheckBox, "陰影", 110, 153, 40, 10},
    {IDC_STATIC, ControlKind::Static, "中心からオフセット：", 7, 174, 80, 8},
    {IDC_STATIC, ControlKind::Static, "X:", 14, 188, 10, 8},
    {IDC_TL_OFFSET_X, ControlKind::Edit, "", 26, 186, 30, 13},
    {IDC_STATIC, ControlKind::Static, "ポイント", 58, 188, 28, 8},
    {IDC_STATIC, ControlKind::Static, "Y:", 88, 188, 10, 8},
    {IDC_TL_OFFSET_Y, ControlKind::Edit, "", 100, 186, 30, 13},
    {IDC_STATIC, ControlKind::Static, "ポイント", 132, 188, 28, 8},
    {IDC_STATIC, ControlKind::Static, "見本：", 7, 204, 30, 8},
    {IDC_TL_SAMPLE, ControlKind::Custom, "", 7, 214, 153, 30, style::Sunken},
    {IDC_TL_INDIVIDUAL, ControlKind::PushButton, "個別設定", 7, 250, 46, 14},
    {IDC_TL_OK, ControlKind::DefPushButton, "OK", 60, 250, 46, 14, style::Group},
    {IDC_TL_CANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 114, 250, 46, 14},
};

constexpr platform::DialogTemplate kLayerTemplate{
    IDD_TEXT_LAYER, "テキスト設定", 167, 269, "MS UI Gothic", 10, kLayerControls,
};

// Template 191.
constexpr int IDD_TEXT_INDIVIDUAL = 191;
constexpr int IDC_TI_LIST = 1114;
constexpr int IDC_TI_FIELD = 1115;
constexpr int IDC_TI_FACE = 1116;
constexpr int IDC_TI_SIZE = 1117;
constexpr int IDC_TI_TEXT_COLOR = 1118;
constexpr int IDC_TI_BK_COLOR = 1119;
constexpr int IDC_TI_ANGLE = 1120;
constexpr int IDC_TI_SLOPE = 1121;
constexpr int IDC_TI_ALIGN = 1122;
// These six ids must stay consecutive and in this order. LoadRow and ConnectControls reach the
// boxes as IDC_TI_BOLD + i and pair them with the list columns kWeight + i.
constexpr int IDC_TI_BOLD = 1123; // 1123..1128: bold, italic, underline, strike-out, transparent, shade
constexpr int IDC_TI_TRANSPARENT = 1127;
constexpr int IDC_TI_OFFSET_X = 1129;
constexpr int IDC_TI_OFFSET_Y = 1130;
constexpr int IDC_TI_SAMPLE = 1131;
constexpr int IDC_TI_ALL = 1168;

// OK and Cancel carry the same ids as in the layer template, so ConnectControls uses IDC_TL_OK and
// IDC_TL_CANCEL for this dialog too.
constexpr platform::DialogControl kIndividualControls[] = {
    {IDC_TI_LIST, ControlKind::ListView, "", 7, 7, 140, 251, style::SingleSel | style::Border},
    {IDC_STATIC, ControlKind::Static, "フィルド名：", 154, 9, 48, 8},
    {IDC_TI_FIELD, ControlKind::ComboBox, "", 204, 7, 100, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "フォント名：", 154, 26, 48, 8},
    {IDC_TI_FACE, ControlKind::ComboBox, "", 204, 24, 100, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "サイズ：", 154, 43, 48, 8},
    {IDC_TI_SIZE, ControlKind::ComboBox, "", 204, 41, 40, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "フォント色：", 154, 60, 48, 8},
    {IDC_TI_TEXT_COLOR, ControlKind::Custom, "", 204, 58, 36, 14},
    {IDC_STATIC, ControlKind::Static, "背景色：", 244, 60, 28, 8},
    {IDC_TI_BK_COLOR, ControlKind::Custom, "", 272, 58, 32, 14},
    {IDC_STATIC, ControlKind::Static, "回転角度：", 154, 79, 48, 8},
    {IDC_TI_ANGLE, ControlKind::Edit, "", 204, 77, 40, 13},
    {IDC_STATIC, ControlKind::Static, "文字傾斜：", 154, 96, 48, 8},
    {IDC_TI_SLOPE, ControlKind::ComboBox, "", 204, 94, 60, 60, style::DropDownList | style::Sorted},
    {IDC_STATIC, ControlKind::Static, "中心位置：", 154, 113, 48, 8},
    {IDC_TI_ALIGN, ControlKind::ComboBox, "", 204, 111, 60, 100, style::DropDownList},
    {IDC_STATIC, ControlKind::GroupBox, "文字スタイル：", 154, 128, 150, 40},
    {1123, ControlKind::CheckBox, "太字", 160, 140, 40, 10},
    {1124, ControlKind::CheckBox, "斜体", 206, 140, 40, 10},
    {1125, ControlKind::CheckBox, "下線", 252, 140, 40, 10},
    {1126, ControlKind::CheckBox, "取消線", 160, 153, 40, 10},
    {1127, ControlKind::CheckBox, "透明", 206, 153, 40, 10},
    {1128, ControlKind::CheckBox, "陰影", 252, 153, 40, 10},
    {IDC_STATIC, ControlKind::Static, "中心からオフセット：", 154, 174, 80, 8},
    {IDC_STATIC, ControlKind::Static, "X:", 160, 188, 10, 8},
    {IDC_TI_OFFSET_X, ControlKind::Edit, "", 172, 186, 30, 13},
    {IDC_STATIC, ControlKind::Static, "ポイント", 204, 188, 28, 8},
    {IDC_STATIC, ControlKind::Static, "Y:", 234, 188, 10, 8},
    {IDC_TI_OFFSET_Y, ControlKind::Edit, "", 246, 186, 30, 13},
    {IDC_STATIC, ControlKind::Static, "ポイント", 278, 188, 28, 8},
    {IDC_STATIC, ControlKind::Static, "見本：", 154, 204, 30, 8},
    {IDC_TI_SAMPLE, ControlKind::Custom, "", 154, 214, 150, 26, style::Sunken},
    {IDC_TI_ALL, ControlKind::PushButton, "一括設定", 154, 244, 46, 14},
    {IDC_TL_OK, ControlKind::DefPushButton, "OK", 206, 244, 46, 14, style::Group},
    {IDC_TL_CANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 258, 244, 46, 14},
};

constexpr platform::DialogTemplate kIndividualTemplate{
    IDD_TEXT_INDIVIDUAL, "テキスト個別フォント設定", 311, 265, "MS UI Gothic", 10, kIndividualControls,
};

// These texts are compared as well as shown: the handlers store 0 when the selected entry equals
// kFixedAngle and 1 otherwise.
const QString kFixedAngle = QStringLiteral("回転角度");
const QString kLineAngle = QStringLiteral("線の角度");

// Pads to at least six lowercase hex digits. A COLORREF keeps red in its low byte, so pure red
// gives 0x0000ff and pure blue 0xff0000. The individual dialog parses this text back with
// LeadingHex.
QString Hex6(COLORREF color)
{
    return QStringLiteral("0x%1").arg(static_cast<uint>(color), 6, 16, QLatin1Char('0'));
}

// A name that is not in the table returns `current`, so a failed lookup never changes the stored
// alignment.
int AlignOfName(const QString& name, int current)
{
    for (const TextAlignRow& row : TextAlignTable)
        if (name == QString::fromUtf8(row.name))
            return row.value;
    return current;
}

// An unlisted value gives an empty string. SelectText then finds no entry and clears the combo,
// and ReadControls takes a cleared combo as a sign to leave Data.Align alone.
QString NameOfAlign(int value)
{
    for (const TextAlignRow& row : TextAlignTable)
        if (row.value == value)
            return QString::fromUtf8(row.name);
    return QString();
}

// Selects the entry equal to `text`; none when it is not listed.
void SelectText(QComboBox* combo, const QString& text)
{
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
}

// Both dialogs call this once, before any selection is made, because SelectText and SlopeIndex
// search the entries added here.
void FillCommonLists(QComboBox* faces, QComboBox* sizes, QComboBox* slopes, QComboBox* aligns)
{
    faces->addItems(TrueTypeFaceNames());
    for (int size : FontSizeList)
        sizes->addItem(QString::number(size));
    // The list is sorted, so the index of a name is its place in the sort,
    // which for these two names is also their meaning.
    platform::AddString(slopes, kFixedAngle);
    platform::AddString(slopes, kLineAngle);
    // Alignment names go in table order, but they are looked up by text in both directions, so
    // reordering the table does no harm.
    for (const TextAlignRow& row : TextAlignTable)
        aligns->addItem(QString::fromUtf8(row.name));
}

// Searches by text because the slope list sorts itself. Any value other than 1 counts as the fixed
// angle.
int SlopeIndex(QComboBox* slopes, int lineSlop)
{
    return slopes->findText(lineSlop == 1 ? kLineAngle : kFixedAngle);
}

} // namespace

// Pairs the alignment code handed to DrawAlignedText with the name shown in the lists. Codes and
// names must each be unique, since the lookups run both ways and stop at the first match: 10 gives
// 左上, and 左上 gives 10 again.
const TextAlignRow TextAlignTable[6] = {
    {10, "左上"}, {8, "右上"}, {30, "中央"}, {6, "中央下"}, {2, "左下"}, {0, "右下"},
};

// A stored size outside this list, such as 13, leaves the size combo without a selection. In the
// layer dialog ReadControls then keeps 13 instead of replacing it.
const int FontSizeList[14] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 26, 36, 48, 72};

// Keeps only families that can be drawn at any size and that the platform does not reserve for its
// own interface.
QStringList TrueTypeFaceNames()
{
    QStringList faces;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isScalable(family) && !QFontDatabase::isPrivateFamily(family))
            faces.append(family);
    return faces;
}

// Paints a framed white box and one line of text anchored at its centre, moved by the offsets. The
// painter state is saved and restored, so the caller's pen and brush survive.
void DrawTextSample(QPainter& painter, const QRect& box, const TextSample& s)
{
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle. Shrinking
    // by 1 keeps a box 100 wide within its columns 0 to 99.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    LOGFONT font;
    font.lfCharSet = 1;
    // A Windows LOGFONT face name has room for 31 characters and a terminator, so longer names are
    // cut.
    font.lfFaceName = s.face.left(31).toStdString();
    // Converts points to pixels. A size of 12 at 96 dpi gives 12 * 96 / 72 = 16, stored as -16.
    // The minus sign asks for character height rather than cell height, as LOGFONT defines it.
    font.lfHeight = -decoration::MulDiv(s.size, painter.device()->logicalDpiY(), 72);
    // Escapement counts tenths of a degree, so 45 becomes 450. The cast drops finer parts: 12.34
    // becomes 123.
    font.lfEscapement = static_cast<LONG>(s.angle * 10);
    font.lfWeight = s.weight;
    font.lfItalic = static_cast<BYTE>(s.italic);
    font.lfUnderline = static_cast<BYTE>(s.underline);
    font.lfStrikeOut = static_cast<BYTE>(s.strikeOut);
    const QFont qfont = QFontOfLogFont(font, painter.device());
    const int x = box.center().x() + s.offsetX;
    const int y = box.center().y() + s.offsetY;
    // Only 2 fills the text background; any other mode leaves it unfilled. The transparent check
    // boxes store 1 when ticked and 2 when cleared.
    const bool opaque = s.bkMode == 2;
    // The shade is four copies in the background colour, each shifted one pixel diagonally, which
    // leaves an outline around the letters.
    if (s.shade != 0) {
        for (const auto& [ox, oy] : {std::pair{1, 1}, {-1, -1}, {-1, 1}, {1, -1}})
            DrawAlignedText(painter, qfont, font.lfEscapement, x + ox, y + oy, s.text, s.align, opaque, s.bkColor,
                            s.bkColor);
    }
    // Must come after the shade copies, which would otherwise cover the text.
    DrawAlignedText(painter, qfont, font.lfEscapement, x, y, s.text, s.align, opaque, s.bkColor, s.textColor);
    painter.restore();
}

// ---- CTextLayerDlg

CTextLayerDlg::CTextLayerDlg(QWidget* parent) : platform::TemplateDialog(kLayerTemplate, parent)
{
    // The real widgets take over the Custom placeholders here, because OnInitDialog already uses
    // the member pointers to set colours and connect signals.
    m_textColor = new CColorButton;
    ReplaceDlgItem(IDC_TL_TEXT_COLOR, m_textColor);
    m_bkColor = new CColorButton;
    ReplaceDlgItem(IDC_TL_BK_COLOR, m_bkColor);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_TL_SAMPLE, m_sample);
    // The drawer reads Data afresh at each paint, so a handler only has to change Data and call
    // Repaint. It captures `this`, so the sample box must not outlive the dialog.
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        TextSample s;
        s.face = QString::fromStdString(Data.Face);
        s.size = Data.Size;
        s.angle = Data.Angle;
        s.weight = Data.Weight;
        s.italic = Data.Italic;
        s.underline = Data.Underline;
        s.strikeOut = Data.StrikeOut;
        s.textColor = Data.TextColor;
        s.bkColor = Data.BKColor;
        s.shade = Data.Shade;
        s.align = Data.Align;
        s.bkMode = Data.BKMode;
        s.offsetX = Data.OffsetX;
        s.offsetY = Data.OffsetY;
        s.text = QStringLiteral("ABcdあい文字");
        DrawTextSample(painter, box, s);
    });
}

// Fills the lists, shows Data in the controls, then connects the handlers. The signals used for
// combos, edits and check boxes fire only on user action, so setting the controls from code does
// not write back into Data.
bool CTextLayerDlg::OnInitDialog()
{
    QComboBox* fields = ComboBox(IDC_TL_FIELD);
    for (const std::string& name : Data.FieldNameList)
        fields->addItem(QString::fromStdString(name));
    // An index outside the list selects nothing. With three fields and FieldNo 5 the combo stays
    // empty, and ReadControls then keeps both FieldNo and FieldName.
    fields->setCurrentIndex(Data.FieldNo >= 0 && Data.FieldNo < fields->count() ? Data.FieldNo : -1);

    QComboBox* faces = ComboBox(IDC_TL_FACE);
    QComboBox* sizes = ComboBox(IDC_TL_SIZE);
    QComboBox* slopes = ComboBox(IDC_TL_SLOPE);
    QComboBox* aligns = ComboBox(IDC_TL_ALIGN);
    FillCommonLists(faces, sizes, slopes, aligns);
    // The default goes into Data itself, so the preview and the result use it even when that face
    // is not in the list and the combo shows nothing.
    if (Data.Face.empty())
        Data.Face = "ＭＳ Ｐゴシック";
    SelectText(faces, QString::fromStdString(Data.Face));
    // The list holds only positive sizes, so the sign is dropped for the search: -12 selects 12.
    // ReadControls then stores 12.
    SelectText(sizes, QString::number(std::abs(Data.Size)));
    SelectText(aligns, NameOfAlign(Data.Align));
    SetDlgItemText(IDC_TL_ANGLE, QString::fromStdString(platform::FixedText(Data.Angle, 0)));
    m_textColor->SetColor(Data.TextColor);
    m_bkColor->SetColor(Data.BKColor);
    // Only a weight of exactly 700 ticks the box. On OK the weight becomes either 700 or 400.
    CheckDlgButton(IDC_TL_BOLD, Data.Weight == 700);
    CheckDlgButton(IDC_TL_ITALIC, Data.Italic == 1);
    CheckDlgButton(IDC_TL_UNDERLINE, Data.Underline == 1);
    CheckDlgButton(IDC_TL_STRIKE, Data.StrikeOut == 1);
    CheckDlgButton(IDC_TL_TRANSPARENT, Data.BKMode == 1);
    CheckDlgButton(IDC_TL_SHADE, Data.Shade == 1);
    slopes->setCurrentIndex(SlopeIndex(slopes, Data.LineSlop));
    SetDlgItemInt(IDC_TL_OFFSET_X, Data.OffsetX);
    SetDlgItemInt(IDC_TL_OFFSET_Y, Data.OffsetY);
    // Without this button the user has no way to set IndividualFont to 0 from this dialog.
    if (Data.IndividualAllowed == 0)
        ShowDlgItem(IDC_TL_INDIVIDUAL, false);

    connect(faces, &QComboBox::activated, this, [this, faces](int) {
        Data.Face = faces->currentText().toStdString();
        Repaint();
    });
    connect(sizes, &QComboBox::activated, this, [this, sizes](int) {
        Data.Size = platform::LeadingInteger(sizes->currentText().toStdString());
        Repaint();
    });
    connect(aligns, &QComboBox::activated, this, [this, aligns](int) {
        Data.Align = AlignOfName(aligns->currentText(), Data.Align);
        Repaint();
    });
    // No repaint here, because LineSlop is not part of the sample that the drawer builds.
    connect(slopes, &QComboBox::activated, this, [this, slopes](int) {
        Data.LineSlop = slopes->currentText() == kFixedAngle ? 0 : 1;
    });
    connect(Edit(IDC_TL_ANGLE), &QLineEdit::textEdited, this, [this](const QString& text) {
        Data.Angle = platform::LeadingDecimal(text.toStdString());
        Repaint();
    });
    connect(Edit(IDC_TL_OFFSET_X), &QLineEdit::textEdited, this, [this](const QString& text) {
        Data.OffsetX = platform::LeadingInteger(text.toStdString());
        Repaint();
    });
    connect(Edit(IDC_TL_OFFSET_Y), &QLineEdit::textEdited, this, [this](const QString& text) {
        Data.OffsetY = platform::LeadingInteger(text.toStdString());
        Repaint();
    });
    // Ties a check box to an int inside Data and the two values it may take. The pointer stays
    // valid because Data lives as long as the dialog.
    const auto check = [this](int id, int* value, int on, int off) {
        // The inner lambda copies `value`, `on` and `off`, since these parameters are gone once
        // `check` has returned.
        connect(CheckBox(id), &QCheckBox::clicked, this, [this, value, on, off](bool checked) {
            *value = checked ? on : off;
            Repaint();
        });
    };
    check(IDC_TL_BOLD, &Data.Weight, 700, 400);
    check(IDC_TL_ITALIC, &Data.Italic, 1, 0);
    check(IDC_TL_UNDERLINE, &Data.Underline, 1, 0);
    check(IDC_TL_STRIKE, &Data.StrikeOut, 1, 0);
    // Unlike the other flags, this one has 2 as its off value, which is the value DrawTextSample
    // tests for an opaque background.
    check(IDC_TL_TRANSPARENT, &Data.BKMode, 1, 2);
    check(IDC_TL_SHADE, &Data.Shade, 1, 0);
    // Serves both colour buttons. It reads both colours whichever button fired, and the unchanged
    // one is simply stored again.
    const auto colourChosen = [this] {
        Data.TextColor = m_textColor->GetColor();
        Data.BKColor = m_bkColor->GetColor();
        Repaint();
    };
    connect(m_textColor, &CColorButton::ColourChosen, this, colourChosen);
    connect(m_bkColor, &CColorButton::ColourChosen, this, colourChosen);
    connect(Button(IDC_TL_OK), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(Button(IDC_TL_CANCEL), &QPushButton::clicked, this, [this] { OnCancel(); });
    // Sets the marker first and then closes through OnOK, so the settings made so far still reach
    // Data and the caller gets IDOK.
    connect(Button(IDC_TL_INDIVIDUAL), &QPushButton::clicked, this, [this] {
        Data.IndividualFont = 0;
        OnOK();
    });
    Repaint();
    return true;
}

// Copies the controls into Data. A combo without a selection leaves its member alone, which
// preserves stored values the lists do not offer; edits, check boxes and colours always overwrite.
void CTextLayerDlg::ReadControls()
{
    QComboBox* fields = ComboBox(IDC_TL_FIELD);
    // This is the only place where a newly chosen field reaches Data, as no handler is connected
    // to the field combo. Name and index are stored together so that they stay in step.
    if (fields->currentIndex() >= 0) {
        Data.FieldName = fields->currentText().toStdString();
        Data.FieldNo = fields->currentIndex();
    }
    if (ComboBox(IDC_TL_FACE)->currentIndex() >= 0)
        Data.Face = ComboBox(IDC_TL_FACE)->currentText().toStdString();
    if (ComboBox(IDC_TL_SIZE)->currentIndex() >= 0)
        Data.Size = platform::LeadingInteger(ComboBox(IDC_TL_SIZE)->currentText().toStdString());
    Data.TextColor = m_textColor->GetColor();
    Data.BKColor = m_bkColor->GetColor();
    if (ComboBox(IDC_TL_ALIGN)->currentIndex() >= 0)
        Data.Align = AlignOfName(ComboBox(IDC_TL_ALIGN)->currentText(), Data.Align);
    Data.Angle = platform::LeadingDecimal(GetDlgItemText(IDC_TL_ANGLE).toStdString());
    Data.Weight = IsDlgButtonChecked(IDC_TL_BOLD) ? 700 : 400;
    Data.Italic = IsDlgButtonChecked(IDC_TL_ITALIC) ? 1 : 0;
    Data.Underline = IsDlgButtonChecked(IDC_TL_UNDERLINE) ? 1 : 0;
    Data.StrikeOut = IsDlgButtonChecked(IDC_TL_STRIKE) ? 1 : 0;
    Data.BKMode = IsDlgButtonChecked(IDC_TL_TRANSPARENT) ? 1 : 2;
    Data.Shade = IsDlgButtonChecked(IDC_TL_SHADE) ? 1 : 0;
    if (ComboBox(IDC_TL_SLOPE)->currentIndex() >= 0)
        Data.LineSlop = ComboBox(IDC_TL_SLOPE)->currentText() == kFixedAngle ? 0 : 1;
    Data.OffsetX = platform::LeadingInteger(GetDlgItemText(IDC_TL_OFFSET_X).toStdString());
    Data.OffsetY = platform::LeadingInteger(GetDlgItemText(IDC_TL_OFFSET_Y).toStdString());
}

// The controls must be read before EndDialog, so that Data is complete when the caller sees IDOK.
void CTextLayerDlg::OnOK()
{
    ReadControls();
    EndDialog(IDOK);
}

// Only schedules a paint. Several calls in a row may end in one redraw, which shows the values
// Data holds at that time.
void CTextLayerDlg::Repaint()
{
    m_sample->update();
}

// ---- CTextIndividualFontDlg

namespace {

// The order is shared by three other places: the titles in OnInitDialog, the texts of EntryColumns
// from kName on, and the check box ids, which run parallel to kWeight through kShade. A new column
// must be added to the titles and EntryColumns at the same position.
enum Column {
    kNo,
    kLabel,
    kName,
    kHeight,
    kAngle,
    kWeight,
    kItalic,
    kUnderline,
    kStrikeout,
    kBKMode,
    kShade,
    kColor,
    kBKColor,
    kSlop,
    kAlign,
    kOffsetX,
    kOffsetY,
    kColumnCount
};

// Returns the 15 texts for kName to kOffsetY; OnInitDialog puts the row number and the label in
// front to make 17. Weight is a 0 or 1 flag here, not a font weight such as 700.
QStringList EntryColumns(const FontData& e)
{
    return {QString::fromStdString(e.Name),
            QString::number(e.Height),
            QString::fromStdString(platform::FixedText(e.Angle, 1)),
            QString::number(e.Weight),
            QString::number(e.Italic),
            QString::number(e.Underline),
            QString::number(e.Strikeout),
            QString::number(e.BKMode),
            QString::number(e.Shade),
            Hex6(e.Color),
            Hex6(e.BKColor),
            QString::number(e.Slop),
            QString::number(e.Align),
            QString::number(e.OffsetX),
            QString::number(e.OffsetY)};
}

int IntOf(const QString& text)
{
    return platform::LeadingInteger(text.trimmed().toStdString());
}

} // namespace

CTextIndividualFontDlg::CTextIndividualFontDlg(QWidget* parent) : platform::TemplateDialog(kIndividualTemplate, parent)
{
    m_textColor = new CColorButton;
    ReplaceDlgItem(IDC_TI_TEXT_COLOR, m_textColor);
    m_bkColor = new CColorButton;
    ReplaceDlgItem(IDC_TI_BK_COLOR, m_bkColor);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_TI_SAMPLE, m_sample);
    // Gives the preview a face when the list is empty, since LoadRow then returns before it fills
    // m_row.
    m_row.face = QStringLiteral("MS UI Gothic");
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        // Works on a copy because m_row keeps weight as the flag from the list, while
        // DrawTextSample expects a font weight: 1 becomes 700 and anything else 0.
        TextSample s = m_row;
        s.weight = m_row.weight == 1 ? 700 : 0;
        DrawTextSample(painter, box, s);
    });
}

// `record` is also the row index in the list, counted from 0. Trimming removes the blanks with
// which DBF files pad character fields to their fixed width.
QString CTextIndividualFontDlg::RecordText(int record, int field) const
{
    return QString::fromStdString(DbfLabelText(Data.Table, record, field)).trimmed();
}

// Builds one row per entry, connects the controls and loads the first row. The rows must exist
// before LoadRow, which takes its values from the list and not from Data.Entries.
bool CTextIndividualFontDlg::OnInitDialog()
{
    QComboBox* fields = ComboBox(IDC_TI_FIELD);
    for (const std::string& name : Data.FieldNameList)
        fields->addItem(QString::fromStdString(name));
    fields->setCurrentIndex(Data.FieldNo >= 0 && Data.FieldNo < fields->count() ? Data.FieldNo : -1);
    FillCommonLists(ComboBox(IDC_TI_FACE), ComboBox(IDC_TI_SIZE), ComboBox(IDC_TI_SLOPE), ComboBox(IDC_TI_ALIGN));

    QTreeWidget* list = ListView(IDC_TI_LIST);
    QStringList titles = {QStringLiteral("No"), QString::fromStdString(Data.FieldName), QStringLiteral("Name")};
    for (const char* title : {"Height", "Angle", "Weight", "Italic", "Underline", "Strikeout", "BKMode", "Shade",
                              "Color", "BKColor", "Slop", "Align", "OffsetX", "OffsetY"})
        titles.append(QString::fromLatin1(title));
    list->setColumnCount(kColumnCount);
    list->setHeaderLabels(titles);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // Stands in when Data.Entries is null, so the dialog opens with an empty list and needs no
    // separate branch.
    const std::vector<FontData> none;
    const std::vector<FontData>& entries = Data.Entries ? *Data.Entries : none;
    QList<QTreeWidgetItem*> rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Row i, DBF record i and entry i belong together, and OnOK relies on this when it writes
        // back by index. The first column shows i + 1, so record 0 appears as 1.
        QStringList texts = {QString::number(i + 1), RecordText(static_cast<int>(i), Data.FieldNo)};
        texts.append(EntryColumns(entries[i]));
        rows.append(new QTreeWidgetItem(texts));
    }
    // The list takes ownership of the items here, so nothing else deletes them.
    list->addTopLevelItems(rows);
    for (int c = 0; c < kColumnCount; ++c)
        list->resizeColumnToContents(c);
    // Lets eventFilter see the arrow keys before the list handles them.
    list->installEventFilter(this);
    connect(list, &QTreeWidget::itemClicked, this, [this, list](QTreeWidgetItem* item) {
        LoadRow(list->indexOfTopLevelItem(item));
        m_sample->update();
    });
    ConnectControls();
    list->setFocus();
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    // Selecting an item from code does not emit itemClicked, so the first row is loaded by hand.
    // On an empty list LoadRow returns at once.
    LoadRow(0);
    m_sample->update();
    // By the Windows dialog convention, false says that the dialog has set the focus itself, here
    // to the list.
    return false;
}

// A row that does not exist gives an empty string.
QString CTextIndividualFontDlg::Column(int row, int column) const
{
    QTreeWidgetItem* item = ListView(IDC_TI_LIST)->topLevelItem(row);
    return item ? item->text(column).trimmed() : QString();
}

// Writes one cell of the current row, which is the value OnOK will read; nothing happens if that
// row does not exist. The repaint is only scheduled, so a handler may still change m_row after
// this call and have it shown.
void CTextIndividualFontDlg::SetColumn(int column, const QString& text)
{
    if (QTreeWidgetItem* item = ListView(IDC_TI_LIST)->topLevelItem(CurrentRow))
        item->setText(column, text);
    m_sample->update();
}

// Parses the cells of a row into m_row, shows them in the controls and makes that row the target
// of later SetColumn calls. A row out of range changes nothing. It does not repaint, so callers
// update m_sample afterwards.
void CTextIndividualFontDlg::LoadRow(int row)
{
    QTreeWidget* list = ListView(IDC_TI_LIST);
    if (row < 0 || row >= list->topLevelItemCount())
        return;
    m_loading = true;
    m_row.text = Column(row, kLabel);
    m_row.face = Column(row, kName);
    SelectText(ComboBox(IDC_TI_FACE), m_row.face);
    m_row.size = IntOf(Column(row, kHeight));
    SelectText(ComboBox(IDC_TI_SIZE), QString::number(m_row.size));
    m_row.angle = platform::LeadingDecimal(Column(row, kAngle).toStdString());
    SetDlgItemText(IDC_TI_ANGLE, Column(row, kAngle));
    // The order must match kWeight to kShade and the check box ids. For i = 4 this is bkMode,
    // column kBKMode and id 1127: a cell of 1 ticks the transparent box, and 2 clears it.
    int* flags[] = {&m_row.weight, &m_row.italic, &m_row.underline, &m_row.strikeOut, &m_row.bkMode, &m_row.shade};
    for (int i = 0; i < 6; ++i) {
        *flags[i] = IntOf(Column(row, kWeight + i));
        CheckDlgButton(IDC_TI_BOLD + i, *flags[i] == 1);
    }
    m_row.textColor = platform::LeadingHex(Column(row, kColor).toStdString());
    m_row.bkColor = platform::LeadingHex(Column(row, kBKColor).toStdString());
    m_textColor->SetColor(m_row.textColor);
    m_bkColor->SetColor(m_row.bkColor);
    // Slope goes only to the combo, since the preview has no use for it and the list cell already
    // holds the value.
    const int slop = IntOf(Column(row, kSlop));
    ComboBox(IDC_TI_SLOPE)->setCurrentIndex(SlopeIndex(ComboBox(IDC_TI_SLOPE), slop));
    m_row.align = IntOf(Column(row, kAlign));
    SelectText(ComboBox(IDC_TI_ALIGN), NameOfAlign(m_row.align));
    m_row.offsetX = IntOf(Column(row, kOffsetX));
    m_row.offsetY = IntOf(Column(row, kOffsetY));
    SetDlgItemText(IDC_TI_OFFSET_X, Column(row, kOffsetX));
    SetDlgItemText(IDC_TI_OFFSET_Y, Column(row, kOffsetY));
    CurrentRow = row;
    m_loading = false;
}

// Most handlers follow one pattern: store the value in m_row for the preview and as text in the
// current row for OnOK. Call this once per dialog, as a second call would make each handler run
// twice.
void CTextIndividualFontDlg::ConnectControls()
{
    QComboBox* fields = ComboBox(IDC_TI_FIELD);
    connect(fields, &QComboBox::activated, this, [this, fields](int) {
        Data.FieldName = fields->currentText().toStdString();
        Data.FieldNo = fields->currentIndex();
        // FieldNo starts as the position in the combo, then gives way to the index of the table
        // field with the same name. If the first combo entry names DBF field 2, FieldNo ends as 2.
        // Without a table or a match the combo position stays.
        if (Data.Table) {
            const int count = DBFGetFieldCount(Data.Table);
            for (int i = 0; i < count; ++i) {
                // The extra byte leaves room for the terminator. Width and decimals are not
                // needed, and shapelib accepts null pointers for them.
                char name[XBASE_FLDNAME_LEN_READ + 1] = {};
                DBFGetFieldInfo(Data.Table, i, name, nullptr, nullptr);
                const QString text = QString::fromStdString(DbfDisplayText(Data.Table, name));
                if (text.compare(fields->currentText(), Qt::CaseInsensitive) == 0) {
                    Data.FieldNo = i;
                    break;
                }
            }
        }
        // Changes the label header and the label of every row; the style columns keep their edits.
        QTreeWidget* list = ListView(IDC_TI_LIST);
        list->headerItem()->setText(kLabel, fields->currentText());
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            list->topLevelItem(r)->setText(kLabel, RecordText(r, Data.FieldNo));
        // The preview shows the label of the current row, so it has to follow the new field as
        // well.
        m_row.text = Column(CurrentRow, kLabel);
        m_sample->update();
    });
    QComboBox* faces = ComboBox(IDC_TI_FACE);
    connect(faces, &QComboBox::activated, this, [this, faces](int) {
        m_row.face = faces->currentText();
        SetColumn(kName, m_row.face);
    });
    QComboBox* sizes = ComboBox(IDC_TI_SIZE);
    connect(sizes, &QComboBox::activated, this, [this, sizes](int) {
        m_row.size = IntOf(sizes->currentText());
        SetColumn(kHeight, sizes->currentText());
    });
    connect(Edit(IDC_TI_ANGLE), &QLineEdit::textEdited, this, [this](const QString& text) {
        // An emptied box is ignored, so the row keeps the last value typed. Deleting 45 with
        // Backspace passes through 4, and 4 stays in the row until a new digit is typed.
        if (text.isEmpty())
            return;
        m_row.angle = platform::LeadingDecimal(text.toStdString());
        SetColumn(kAngle, text);
    });
    for (int i = 0; i < 6; ++i) {
        connect(CheckBox(IDC_TI_BOLD + i), &QCheckBox::clicked, this, [this, i](bool checked) {
            const int id = IDC_TI_BOLD + i;
            // A cleared box stores 0, except the transparent one, which stores 2 as its opaque
            // value.
            const int value = checked ? 1 : (id == IDC_TI_TRANSPARENT ? 2 : 0);
            SetColumn(kWeight + i, QString::number(value));
            int* flags[] = {&m_row.weight, &m_row.italic, &m_row.underline, &m_row.strikeOut, &m_row.bkMode,
                            &m_row.shade};
            *flags[i] = value;
            m_sample->update();
        });
    }
    // Both colour cells are rewritten whichever button fired; the one that did not change gets the
    // same text again.
    const auto colourChosen = [this] {
        m_row.textColor = m_textColor->GetColor();
        m_row.bkColor = m_bkColor->GetColor();
        SetColumn(kColor, Hex6(m_row.textColor));
        SetColumn(kBKColor, Hex6(m_row.bkColor));
    };
    connect(m_textColor, &CColorButton::ColourChosen, this, colourChosen);
    connect(m_bkColor, &CColorButton::ColourChosen, this, colourChosen);
    QComboBox* slopes = ComboBox(IDC_TI_SLOPE);
    connect(slopes, &QComboBox::activated, this, [this, slopes](int) {
        SetColumn(kSlop, QString::number(slopes->currentText() == kFixedAngle ? 0 : 1));
    });
    QComboBox* aligns = ComboBox(IDC_TI_ALIGN);
    connect(aligns, &QComboBox::activated, this, [this, aligns](int) {
        m_row.align = AlignOfName(aligns->currentText(), m_row.align);
        SetColumn(kAlign, QString::number(m_row.align));
    });
    // Connects an offset edit to its column and its m_row member. The inner lambda copies `column`
    // and `value`, as they do not outlive this call, and it ignores an emptied box just as the
    // angle handler does.
    const auto offset = [this](int id, int column, int* value) {
        connect(Edit(id), &QLineEdit::textEdited, this, [this, column, value](const QString& text) {
            if (text.isEmpty())
                return;
            *value = IntOf(text);
            SetColumn(column, text);
        });
    };
    offset(IDC_TI_OFFSET_X, kOffsetX, &m_row.offsetX);
    offset(IDC_TI_OFFSET_Y, kOffsetY, &m_row.offsetY);
    connect(Button(IDC_TL_OK), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(Button(IDC_TL_CANCEL), &QPushButton::clicked, this, [this] { OnCancel(); });
    // Closes without OnOK, so edits made in the list are not copied and Data.Entries keeps the
    // values it had when the dialog opened. The -1 reaches the caller together with IDOK.
    connect(Button(IDC_TI_ALL), &QPushButton::clicked, this, [this] {
        Data.IndividualFont = -1;
        EndDialog(IDOK);
    });
}

// Moves the selection for Up and Down itself, because itemClicked does not fire for keys and the
// controls would keep showing the old row. Other events go to the base class.
bool CTextIndividualFontDlg::eventFilter(QObject* watched, QEvent* event)
{
    QTreeWidget* list = ListView(IDC_TI_LIST);
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int current = list->indexOfTopLevelItem(list->currentItem());
            // Keeps the target within the list: Down on the last of five rows computes 5 and is
            // held at 4. With no current item the index is -1, so either key leads to row 0. The
            // inner max keeps the upper bound at 0 for an empty list, since clamp needs low <=
            // high.
            const int row = std::clamp(current + (key == Qt::Key_Down ? 1 : -1), 0,
                                       std::max(0, list->topLevelItemCount() - 1));
            if (QTreeWidgetItem* item = list->topLevelItem(row))
                list->setCurrentItem(item);
            LoadRow(row);
            m_sample->update();
            // Reports the key as handled; otherwise the list would move the selection a second
            // time.
            return true;
        }
    }
    return platform::TemplateDialog::eventFilter(watched, event);
}

// The only place that changes the entries, so Cancel leaves them as they were. All rows are parsed
// from their cells, not just the edited ones. With null Entries the dialog simply closes with
// IDOK.
void CTextIndividualFontDlg::OnOK()
{
    if (Data.Entries) {
        std::vector<FontData>& entries = *Data.Entries;
        QTreeWidget* list = ListView(IDC_TI_LIST);
        // Taking the smaller count keeps the index valid for both the list and the vector.
        const int rows = std::min(list->topLevelItemCount(), static_cast<int>(entries.size()));
        for (int i = 0; i < rows; ++i) {
            FontData& e = entries[static_cast<size_t>(i)];
            e.Name = Column(i, kName).left(49).toStdString();
            e.Height = IntOf(Column(i, kHeight));
            e.Angle = platform::LeadingDecimal(Column(i, kAngle).toStdString());
            e.Weight = IntOf(Column(i, kWeight));
            e.Italic = IntOf(Column(i, kItalic));
            e.Underline = IntOf(Column(i, kUnderline));
            e.Strikeout = IntOf(Column(i, kStrikeout));
            e.BKMode = IntOf(Column(i, kBKMode));
            e.Shade = IntOf(Column(i, kShade));
            e.Color = platform::LeadingHex(Column(i, kColor).toStdString());
            e.BKColor = platform::LeadingHex(Column(i, kBKColor).toStdString());
            e.Slop = IntOf(Column(i, kSlop));
            e.Align = IntOf(Column(i, kAlign));
            e.OffsetX = IntOf(Column(i, kOffsetX));
            e.OffsetY = IntOf(Column(i, kOffsetY));
        }
    }
    EndDialog(IDOK);
}
