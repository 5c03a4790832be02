/*
 * Lets the user set up a line style and shows the result as it changes. The constructor puts
 * picker widgets in place of the template's custom entries, and OnInitDialog loads them from the
 * public fields before it connects their signals. From then on the handlers write the fields and
 * call RedrawSample, and the sample's drawer reads those same fields. The fields are therefore the
 * shared state: they must be set before the dialog is initialised and hold the result once it
 * ends.
 */
#include "viewer/style/dialogs/polyline_style_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "platform/system/number_text.h"
#include "viewer/style/dialogs/polyline_style_template.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"
#include "viewer/style/pickers/style_picture_list.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/style_segment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

// The position in the list is the StyleID, so the order must match what DrawStyleSegment draws for
// each number and the count must match StyleCount. The list is built on the first call and shared
// afterwards.
const QStringList& PolylineStyleNames()
{
    static const QStringList names = {
        QStringLiteral("実線"),     QStringLiteral("破線"),     QStringLiteral("点線"),
        QStringLiteral("1点線"),    QStringLiteral("2点線"),    QStringLiteral("鉄道"),
        QStringLiteral("索道・私鉄"), QStringLiteral("鉄道駅"),   QStringLiteral("高速道路"),
        QStringLiteral("一般道路"), QStringLiteral("崖"),       QStringLiteral("防波堤"),
        QStringLiteral("境界"),     QStringLiteral("矢印"),     QStringLiteral("波線"),
    };
    return names;
}

// The fields still have their defaults at this point, because the caller fills them after
// construction. That is why the widgets are only created here and get their values in
// OnInitDialog.
PolylineStyleDlg::PolylineStyleDlg(QWidget* parent) : platform::TemplateDialog(PolylineStyleTemplate(), parent)
{
    m_styleList = new StylePictureList;
    ReplaceDlgItem(IDC_POLYLINE_STYLE_LIST, m_styleList);
    m_lineStyle = new CPickerLineStyle;
    ReplaceDlgItem(IDC_POLYLINE_LINE_STYLE, m_lineStyle);
    m_lineWidth = new CPickerLineWidth;
    ReplaceDlgItem(IDC_POLYLINE_LINE_WIDTH, m_lineWidth);
    m_lineColor = new CColorButton;
    ReplaceDlgItem(IDC_POLYLINE_LINE_COLOR, m_lineColor);
    m_fillColor = new CColorButton;
    ReplaceDlgItem(IDC_POLYLINE_FILL_COLOR, m_fillColor);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_POLYLINE_SAMPLE, m_sample);

    // The drawer captures the dialog and reads its fields at paint time, so a repaint is enough to
    // show a changed setting.
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        const int left = box.left();
        // QRect::right() is the last pixel inside, hence the + 1. For a box from 0 with width 100
        // the line runs from 5 to 95.
        const int right = box.right() + 1;
        const int middle = (box.top() + box.bottom() + 1) / 2;
        DrawStyleSegment(&painter, StyleID, left + 5, middle, right - 5, middle, PenStyle, PenWidth, PenColor,
                         PenBWidth, PenBColor, PenOption);
    });
}

bool PolylineStyleDlg::OnInitDialog()
{
    QComboBox* names = ComboBox(IDC_POLYLINE_NAME_LIST);
    names->clear();
    for (const QString& name : PolylineStyleNames())
        platform::AddString(names, name);
    names->setCurrentIndex(StyleID);

    QList<QPixmap> pictures;
    // Styles 0-4 are drawn with their own pen style and the others with a solid pen. The line lies
    // at y = 16, half the picture height, with pen width 3 and a yellow fill of width 4 for the
    // styles that use one.
    for (int i = 0; i < StyleCount; ++i) {
        pictures.append(MaskedStylePicture(PictureWidth, PictureHeight, [i](QPainter& painter) {
            DrawStyleSegment(&painter, i, 0, 16, 38, 16, i <= 4 ? i : 0, 3, RGB(0, 0, 0), 4, RGB(255, 255, 0), 0);
        }));
    }
    QStringList items;
    for (int j = 0; j < names->count(); ++j)
        items.append(names->itemText(j));
    m_styleList->SetItems(items, pictures);

    // For styles 0-4 the pen style is the style itself, so a differing value from the caller is
    // replaced: StyleID 3 with PenStyle 0 opens with PenStyle 3.
    if (StyleID <= 4)
        PenStyle = StyleID;
    m_lineStyle->SetLineStyle(PenStyle);
    m_lineWidth->SetLineWidth(PenWidth);
    m_lineColor->SetColor(PenColor);
    m_fillColor->SetColor(PenBColor);
    UpdateOptionControls();
    ComboBox(IDC_POLYLINE_DIRECTION)->setCurrentIndex(PenOption);
    SetDlgItemInt(IDC_POLYLINE_FILL_WIDTH, PenBWidth);

    // The signals are connected after the controls are loaded, so writing the fill width above
    // does not run OnFillWidthEdited.
    connect(m_styleList, &StylePictureList::Picked, this, &PolylineStyleDlg::OnStylePicked);
    connect(m_styleList, &StylePictureList::KeyMoved, this, &PolylineStyleDlg::OnStyleKeyMoved);
    // QComboBox::activated reports a user's choice and not setCurrentIndex, so the handlers that
    // set the name list from code do not come back here.
    connect(names, &QComboBox::activated, this, [this](int index) {
        StyleID = index;
        RedrawSample();
    });
    connect(ComboBox(IDC_POLYLINE_DIRECTION), &QComboBox::activated, this, [this](int index) {
        PenOption = index;
        RedrawSample();
    });
    connect(m_lineStyle, &CGenericPicker::Notify, this, &PolylineStyleDlg::OnPickerNotify);
    connect(m_lineWidth, &CGenericPicker::Notify, this, &PolylineStyleDlg::OnPickerNotify);
    connect(m_lineColor, &CColorButton::ColourChosen, this, &PolylineStyleDlg::OnColourChosen);
    connect(m_fillColor, &CColorButton::ColourChosen, this, &PolylineStyleDlg::OnColourChosen);
    connect(Edit(IDC_POLYLINE_FILL_WIDTH), &QLineEdit::textChanged, this, &PolylineStyleDlg::OnFillWidthEdited);
    RedrawSample();
    return false;
}

// Shows the options that the current StyleID uses and hides the rest together with their labels.
// StyleID must be set before the call.
void PolylineStyleDlg::UpdateOptionControls()
{
    const bool fillColor = StyleID == 7 || StyleID == 8 || StyleID == 9 || StyleID == 12;
    const bool fillWidth = StyleID == 7 || StyleID == 12;
    const bool direction = StyleID == 10 || StyleID == 11 || StyleID == 13;
    // Style 12 is the one whose pen style the user may choose freely.
    EnableDlgItem(IDC_POLYLINE_LINE_STYLE, StyleID == 12);
    ShowDlgItem(IDC_POLYLINE_FILL_COLOR, fillColor);
    ShowDlgItem(IDC_POLYLINE_FILL_COLOR_LABEL, fillColor);
    ShowDlgItem(IDC_POLYLINE_FILL_WIDTH, fillWidth);
    ShowDlgItem(IDC_POLYLINE_FILL_WIDTH_LABEL, fillWidth);
    ShowDlgItem(IDC_POLYLINE_DIRECTION, direction);
    ShowDlgItem(IDC_POLYLINE_DIRECTION_LABEL, direction);
    if (!direction)
        return;
    SetDlgItemText(IDC_POLYLINE_DIRECTION_LABEL, QStringLiteral("方向："));
    QComboBox* list = ComboBox(IDC_POLYLINE_DIRECTION);
    // The entries depend on the style, two sides for 10 and 11 and five arrow positions for 13, so
    // the list is refilled on each call that shows it.
    list->clear();
    const QStringList sides = {QStringLiteral("上"), QStringLiteral("下")};
    const QStringList arrows = {QStringLiteral("左側"), QStringLiteral("右側"), QStringLiteral("両側"),
                                QStringLiteral("中左"), QStringLiteral("中右")};
    for (const QString& entry : StyleID == 13 ? arrows : sides)
        platform::AddString(list, entry);
    list->setCurrentIndex(PenOption);
}

// Asks for a repaint of the sample, then moves the focus to the picture list and selects the row
// of StyleID, so that the list also follows a style chosen by name.
void PolylineStyleDlg::RedrawSample()
{
    m_sample->update();
    m_styleList->setFocus();
    m_styleList->setCurrentRow(StyleID);
}

// StyleID is stored first because UpdateOptionControls and RedrawSample read it. With dash-dot (3)
// set, a click on 9 makes PenStyle 0, while a click on 12 leaves it at 3.
void PolylineStyleDlg::OnStylePicked(int index)
{
    if (index < 0 || index >= StyleCount)
        return;
    StyleID = index;
    ComboBox(IDC_POLYLINE_NAME_LIST)->setCurrentIndex(index);
    if (StyleID <= 4)
        PenStyle = StyleID;
    else if (StyleID != 12)
        PenStyle = 0;
    m_lineStyle->SetLineStyle(PenStyle);
    UpdateOptionControls();
    RedrawSample();
}

// Beyond style 4 the last pen style stays: moving down from 1 to 4 and on to 7 ends with PenStyle
// 4, where a click on 7 would give 0.
void PolylineStyleDlg::OnStyleKeyMoved(int index)
{
    if (index < 0 || index >= StyleCount)
        return;
    StyleID = index;
    ComboBox(IDC_POLYLINE_NAME_LIST)->setCurrentIndex(index);
    if (StyleID <= 4)
        PenStyle = StyleID;
    m_lineStyle->SetLineStyle(PenStyle);
    UpdateOptionControls();
    RedrawSample();
}

// Both pickers report here without saying which one changed, so both are read. The one that was
// not touched still holds the value loaded or set earlier. Codes other than a completed choice are
// ignored.
void PolylineStyleDlg::OnPickerNotify(int code)
{
    if (code != CBN_SELENDOK)
        return;
    PenStyle = m_lineStyle->GetLineStyle();
    PenWidth = m_lineWidth->GetLineWidth();
    RedrawSample();
}

void PolylineStyleDlg::OnColourChosen()
{
    PenColor = m_lineColor->GetColor();
    PenBColor = m_fillColor->GetColor();
    RedrawSample();
}

// Text that is not a positive whole number leaves the last good width in place: after 5, the texts
// "0", "-3" and "abc" keep 5, while "  12 " gives 12.
void PolylineStyleDlg::OnFillWidthEdited(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok && value > 0)
        PenBWidth = value;
    RedrawSample();
}
