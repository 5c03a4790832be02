/*
 * Lets the user choose outline and fill of a polygon and shows the result in a sample box. The
 * constructor puts the custom pickers in the place of template controls, and OnInitDialog loads
 * them from the public style members and connects them. From then on a choice is written into the
 * members at once, not at OK, and RedrawSample repaints the sample, whose drawer reads the same
 * members. BrushStyle is the shared index of the name combo and the picture list, so both must
 * keep the same order.
 */
#include "viewer/style/dialogs/polygon_style_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "viewer/style/dialogs/polygon_style_template.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/fill_pattern_strip.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"
#include "viewer/style/pickers/style_pens.h"
#include "viewer/style/pickers/style_picture_list.h"
#include "viewer/style/pickers/style_sample_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>

namespace {

// Picture of one fill for the list, with the same style numbers as DrawPolygonSample: 0 solid, 1
// empty, 2 to 7 hatches, from 8 on pattern cells. The colours are fixed, so the pictures do not
// follow the user's choice.
QPixmap FillPicture(int style)
{
    return MaskedStylePicture(PolygonStyleDlg::PictureWidth, PolygonStyleDlg::PictureHeight,
                              [style](QPainter& painter) {
        painter.setPen(FlatPen(RGB(0, 0, 0), 1));
        if (style == 0) {
            painter.setBrush(SampleColor(0xFFFFF0)); // near white, so the white mask leaves it
        } else if (style == 1) {
            painter.setBrush(Qt::NoBrush);
        } else if (style <= 7) {
            // Hatches are numbered from 0, so style 2 is hatch 0 and style 7 is hatch 5.
            painter.setBrush(QBrush(Qt::black, QtHatchStyle(style - 2)));
        } else {
            // Style 8 is cell 0. A cell that comes back null leaves the outline with no fill.
            const QImage cell = FillPatternCell(style - 8, RGB(0, 0, 0), RGB(255, 255, 255), 1);
            painter.setBrush(cell.isNull() ? QBrush(Qt::NoBrush) : QBrush(cell));
        }
        // With a pen one pixel wide, Qt draws the right and bottom edges one pixel outside the
        // rectangle's size; the -1 keeps them inside the picture.
        painter.drawRect(QRect(0, 0, PolygonStyleDlg::PictureWidth - 1, PolygonStyleDlg::PictureHeight - 1));
    });
}

} // namespace

// Draws the sample rectangle. A brush style of 1, or one outside 0 to 43, leaves the outline
// alone, since the brush starts as NoBrush.
void DrawPolygonSample(QPainter& painter, const QRect& box, int penStyle, int penWidth, COLORREF penColor,
                       int brushStyle, COLORREF brushColor, COLORREF brushBKColor, int brushBKMode)
{
    // The background and composition modes set below must not leak into the caller's painter,
    // hence the save and the restore at the end.
    painter.save();
    painter.setPen(FlatPen(penColor, penWidth, penStyle));
    painter.setBrush(Qt::NoBrush);
    if (brushStyle >= 0 && brushStyle <= 7) {
        if (brushStyle == 0)
            painter.setBrush(SampleColor(brushColor));
        else if (brushStyle >= 2)
            painter.setBrush(QBrush(SampleColor(brushColor), QtHatchStyle(brushStyle - 2)));
        // The background shows in the gaps of a hatch: mode 1 leaves them open, another mode fills
        // them with brushBKColor.
        if (brushBKMode == 1) {
            painter.setBackgroundMode(Qt::TransparentMode);
        } else {
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(SampleColor(brushBKColor));
        }
    } else if (brushStyle >= 8 && brushStyle <= 43) {
        const QImage cell = FillPatternCell(brushStyle - 8, brushColor, brushBKColor, brushBKMode);
        if (!cell.isNull())
            painter.setBrush(QBrush(cell));
        // A bitwise AND with what is already painted: white pixels of the cell leave the ground as
        // it is, black ones turn it black. The mode holds for the outline too, as one drawRect
        // paints both.
        if (brushBKMode == 1)
            painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    }
    // The margin of 5 pixels leaves room for wide pens, which spread to both sides of the edge.
    const QRect inset = box.adjusted(5, 5, -5, -5);
    painter.drawRect(inset.adjusted(0, 0, -1, -1));
    painter.restore();
}

PolygonStyleDlg::PolygonStyleDlg(QWidget* parent) : platform::TemplateDialog(PolygonStyleTemplate(), parent)
{
    m_fillList = new StylePictureList;
    ReplaceDlgItem(IDC_PGON_FILL_LIST, m_fillList);
    m_lineStyle = new CPickerLineStyle;
    ReplaceDlgItem(IDC_PGON_LINE_STYLE, m_lineStyle);
    m_lineWidth = new CPickerLineWidth;
    ReplaceDlgItem(IDC_PGON_LINE_WIDTH, m_lineWidth);
    m_lineColor = new CColorButton;
    ReplaceDlgItem(IDC_PGON_LINE_COLOR, m_lineColor);
    m_foreColor = new CColorButton;
    ReplaceDlgItem(IDC_PGON_FORE_COLOR, m_foreColor);
    m_backColor = new CColorButton;
    ReplaceDlgItem(IDC_PGON_BACK_COLOR, m_backColor);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_PGON_SAMPLE, m_sample);
    // The drawer captures this and not the values, so each repaint uses the members as they are at
    // that moment.
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        DrawPolygonSample(painter, box, PenStyle, PenWidth, PenColor, BrushStyle, BrushColor, BrushBKColor,
                          BrushBKMode);
    });
}

bool PolygonStyleDlg::OnInitDialog()
{
    QComboBox* names = ComboBox(IDC_PGON_NAME_LIST);
    names->clear();
    // The names count from 1 and the styles from 0, so the name ending in 1 is style 0.
    for (int i = 1; i <= FillCount; ++i)
        platform::AddString(names, QStringLiteral("塗りつぶし%1").arg(i));
    names->setCurrentIndex(BrushStyle);

    QList<QPixmap> pictures;
    for (int i = 0; i < FillCount; ++i)
        pictures.append(FillPicture(i));
    QStringList items;
    // The labels are read back from the combo, so a name and its picture share one index in both
    // lists.
    for (int j = 0; j < names->count(); ++j)
        items.append(names->itemText(j));
    m_fillList->SetItems(items, pictures);

    // The controls are loaded before the signals are connected, so loading cannot run the handlers
    // and write half-set values back into the members.
    m_lineStyle->SetLineStyle(PenStyle);
    m_lineWidth->SetLineWidth(PenWidth);
    m_lineColor->SetColor(PenColor);
    m_foreColor->SetColor(BrushColor);
    m_backColor->SetColor(BrushBKColor);
    names->setCurrentIndex(BrushStyle);
    CheckDlgButton(IDC_PGON_TRANSPARENT, BrushBKMode == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);

    connect(m_fillList, &StylePictureList::Picked, this, &PolygonStyleDlg::SetBrushStyle);
    connect(m_fillList, &StylePictureList::KeyMoved, this, &PolygonStyleDlg::SetBrushStyle);
    // activated comes from the user's choice alone, so the setCurrentIndex in SetBrushStyle does
    // not lead back here.
    connect(names, &QComboBox::activated, this, [this](int index) {
        BrushStyle = index;
        RedrawSample();
    });
    // Codes other than CBN_SELENDOK are ignored. Both pickers are read whichever one sent the
    // code; the untouched one returns the value loaded above.
    const auto pickerChosen = [this](int code) {
        if (code != CBN_SELENDOK)
            return;
        PenStyle = m_lineStyle->GetLineStyle();
        PenWidth = m_lineWidth->GetLineWidth();
        RedrawSample();
    };
    connect(m_lineStyle, &CGenericPicker::Notify, this, pickerChosen);
    connect(m_lineWidth, &CGenericPicker::Notify, this, pickerChosen);
    const auto colourChosen = [this] {
        PenColor = m_lineColor->GetColor();
        BrushColor = m_foreColor->GetColor();
        BrushBKColor = m_backColor->GetColor();
        RedrawSample();
    };
    for (CColorButton* button : {m_lineColor, m_foreColor, m_backColor})
        connect(button, &CColorButton::ColourChosen, this, colourChosen);
    connect(CheckBox(IDC_PGON_TRANSPARENT), &QCheckBox::clicked, this, [this](bool checked) {
        // 1 is transparent and 2 is opaque, matching the test for 1 in DrawPolygonSample.
        BrushBKMode = checked ? 1 : 2;
        RedrawSample();
    });
    RedrawSample();
    // By the MFC convention, false says that the focus has been set already; RedrawSample has just
    // given it to the fill list.
    return false;
}

void PolygonStyleDlg::SetBrushStyle(int style)
{
    // An index such as -1, for no row, is dropped, so BrushStyle keeps its last valid value.
    if (style < 0 || style >= FillCount)
        return;
    BrushStyle = style;
    ComboBox(IDC_PGON_NAME_LIST)->setCurrentIndex(style);
    RedrawSample();
}

// Run after each change of a member. It also moves the list to BrushStyle, which matters when the
// choice came from the combo, and returns the focus to the list so that the arrow keys work there.
void PolygonStyleDlg::RedrawSample()
{
    m_sample->update();
    m_fillList->setFocus();
    m_fillList->setCurrentRow(BrushStyle);
}
