/*
 * Draws the eight marker shapes and lets the user choose one with its size, outline and fill.
 * DrawMarkerShape serves both the list pictures and the sample, so a change to a shape shows in
 * both. The public fields are the state: OnInitDialog loads the controls from them, the handlers
 * store into them, and the sample drawer reads them when it runs.
 */
#include "viewer/style/symbols/point_maker_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/style_pens.h"
#include "viewer/style/pickers/style_picture_list.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/symbol_list_view.h"
#include "viewer/style/symbols/point_style_templates.h"

#include <QComboBox>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

constexpr double kDegree = 3.1415926 / 180.0;

// A point at factor x r from (x, y). As y grows downwards, angles run clockwise on screen: 0 is
// right, 90 is down and 270 is up. The casts drop the fraction, so corners can land up to a pixel
// off.
QPoint Vertex(int x, int y, double r, double degrees, double factor = 1.0)
{
    return QPoint(static_cast<int>(x + factor * r * std::cos(degrees * kDegree)),
                  static_cast<int>(y + factor * r * std::sin(degrees * kDegree)));
}

// Used as radii by the sample: size 5 gives a circle 10 pixels across.
const int kSizes[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};

} // namespace

const QStringList& MarkerNames()
{
    static const QStringList names = {QStringLiteral("円"),   QStringLiteral("三角"),   QStringLiteral("四角"),
                                      QStringLiteral("星"),   QStringLiteral("逆三角"), QStringLiteral("菱型"),
                                      QStringLiteral("井型"), QStringLiteral("×型")};
    return names;
}

void DrawMarkerShape(QPainter& painter, int x, int y, int r, int shape)
{
    QPolygon polygon;
    switch (shape) {
    case 0:
        painter.drawEllipse(QRect(x - r, y - r, 2 * r, 2 * r));
        return;
    // The corner at 270 degrees makes this triangle point up; case 4 has one at 90 and points
    // down.
    case 1:
        for (double a : {30.0, 150.0, 270.0})
            polygon << Vertex(x, y, r, a);
        break;
    // The radius reaches the corners, not the sides: r = 8 about (8, 8) gives corners at 2 and 13
    // on both axes.
    case 2:
        for (double a : {45.0, 135.0, 225.0, 315.0})
            polygon << Vertex(x, y, r, a);
        break;
    case 3:
        // Odd k are the five tips and even k the notches between them, at 0.38 of the radius. k =
        // 7 falls on 18 + 252 = 270 degrees, so one tip points straight up.
        for (int k = 0; k < 10; ++k)
            polygon << Vertex(x, y, r, 18 + 36 * k, k % 2 ? 1.0 : 1 / 2.63);
        break;
    case 4:
        for (double a : {330.0, 210.0, 90.0})
            polygon << Vertex(x, y, r, a);
        break;
    case 5:
        for (double a : {270.0, 0.0, 90.0, 180.0})
            polygon << Vertex(x, y, r, a);
        break;
    case 6:
    case 7: {
        // Both crosses have four groups of three points: an arm corner, the inner notch and the
        // corner of the next arm. Starting at 22.5 puts the notches at 45, 135 and so on, which
        // gives an upright cross; starting at 67.5 puts them on the axes and the arms on the
        // diagonals. The factor 0.54 keeps the arm sides nearly parallel, since 0.54 x cos 45 and
        // sin 22.5 are both about 0.38.
        const double start = shape == 6 ? 22.5 : 67.5;
        for (int k = 0; k < 12; ++k) {
            const double a = start + 90 * (k / 3) + 22.5 * (k % 3);
            polygon << Vertex(x, y, r, a, k % 3 == 1 ? 0.54 : 1.0);
        }
        break;
    }
    default:
        return;
    }
    painter.drawPolygon(polygon);
}

CPointMakerDlg::CPointMakerDlg(QWidget* parent) : platform::TemplateDialog(PointMakerTemplate(), parent)
{
    m_list = new SymbolListView;
    ReplaceDlgItem(IDC_MAKER_LIST, m_list);
    m_lineColor = new CColorButton;
    ReplaceDlgItem(IDC_MAKER_LINE_COLOR, m_lineColor);
    m_fillColor = new CColorButton;
    ReplaceDlgItem(IDC_MAKER_FILL_COLOR, m_fillColor);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_MAKER_SAMPLE, m_sample);
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        painter.setPen(QPen(SampleColor(LineColor), LineWidth));
        painter.setBrush(SampleColor(FillColor));
        // QRect's right and bottom are the last pixels inside, so the 1 is added before halving: a
        // box from 0 to 99 has its centre at 50.
        const QPoint centre((box.left() + box.right() + 1) / 2, (box.top() + box.bottom() + 1) / 2);
        DrawMarkerShape(painter, centre.x(), centre.y(), MarkerSize, MarkerPointID);
    });
}

bool CPointMakerDlg::OnInitDialog()
{
    QComboBox* widths = ComboBox(IDC_MAKER_LINE_WIDTH);
    for (int w = 1; w <= 10; ++w)
        widths->addItem(QString::number(w));
    widths->setCurrentIndex(widths->findText(QString::number(LineWidth)));
    QComboBox* sizes = ComboBox(IDC_MAKER_SIZE);
    for (int s : kSizes)
        sizes->addItem(QString::number(s));
    sizes->setCurrentIndex(sizes->findText(QString::number(MarkerSize)));
    // Both buttons must hold the field colours before the user picks one, because the shared
    // handler below reads both back; an unset button would overwrite the other colour.
    m_lineColor->SetColor(LineColor);
    m_fillColor->SetColor(FillColor);

    QList<QPixmap> pictures;
    QStringList labels;
    for (int i = 0; i < MarkerNames().size(); ++i) {
        // Radius 8 about (8, 8) fills the 16 x 16 picture whatever MarkerSize is.
        pictures << MaskedStylePicture(16, 16, [i](QPainter& p) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::NoBrush);
            DrawMarkerShape(p, 8, 8, 8, i);
        });
        labels << QStringLiteral("%1 %2 ").arg(i + 1).arg(MarkerNames()[i]);
    }
    m_list->SetItems(labels, pictures);

    connect(widths, &QComboBox::activated, this, [this, widths](int index) {
        LineWidth = widths->itemText(index).toInt();
        Changed();
    });
    connect(sizes, &QComboBox::activated, this, [this, sizes](int index) {
        MarkerSize = sizes->itemText(index).toInt();
        Changed();
    });
    for (CColorButton* button : {m_lineColor, m_fillColor})
        connect(button, &CColorButton::ColourChosen, this, [this] {
            LineColor = m_lineColor->GetColor();
            FillColor = m_fillColor->GetColor();
            Changed();
        });
    // A pick in the list needs a repaint of the sample only; Changed, for the other controls, also
    // selects the current marker in the list again.
    const auto choose = [this](int index) {
        MarkerPointID = index;
        m_sample->update();
    };
    connect(m_list, &SymbolListView::Picked, this, choose);
    connect(m_list, &SymbolListView::KeyMoved, this, choose);
    return true;
}

void CPointMakerDlg::Changed()
{
    m_sample->update();
    SelectItem(MarkerPointID);
}

void CPointMakerDlg::SelectItem(int index)
{
    m_list->SelectItem(index);
}
