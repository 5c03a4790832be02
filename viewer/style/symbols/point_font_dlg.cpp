/*
 * Lets the user choose a glyph of a symbol font with its size, rotation and colour. The public
 * fields hold the choice: OnInitDialog fills the controls from them, the control handlers write
 * them back, and the sample drawer reads them whenever it runs, so a handler only has to store its
 * value and ask for a repaint. The list pictures and the sample both turn a glyph index into
 * character 33 + index, and the two must stay in step.
 */
#include "viewer/style/symbols/point_font_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/style_pens.h"
#include "viewer/style/pickers/style_picture_list.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/symbol_list_view.h"
#include "viewer/style/symbols/point_style_templates.h"

#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace {

const QString kMapFont = QStringLiteral("zqMapFont");
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};

// The size is in pixels, which keeps glyphs in line with the 16-pixel list pictures and the
// arithmetic of GlyphSampleCorner. QFont refuses a pixel size of 0 or less, hence the lower bound
// of 1.
QFont GlyphFont(const QString& face, int size)
{
    QFont font(face);
    font.setPixelSize(std::max(1, size));
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

// Entry i names character 33 + i, so glyph 64 is character 97 and reads 黒四角. BuildGlyphList
// indexes this list unchecked up to its own count of 68, so the two lengths must agree.
const QStringList& MapFontGlyphNames()
{
    static const QStringList names = QStringLiteral(
        "県庁,市役所,町村役場,警察署,官公所,裁判所,税務署,消防署,保健所,郵便局,電報・電話局,工場,発電所,交番,自衛隊,"
        "営林署,測候所,小中学校,高等学校,大学,専門学校,病院,神社,寺院,高塔,記念碑,煙突,電波塔,油田,灯台,城跡,名勝地,"
        "空港,噴火口,温泉,鉱山,重要港,小型港,漁港,滝,銀行,墓地,博物館,図書館,老人ホーム,風車,渡船,渡船（フェリー）,"
        "田んぼ,畑・牧草地,果樹園,はいまつ地,茶畑,広葉樹林,針葉樹林,竹林,荒地,桑畑,白丸,白四角,白三角,白十字,白菱形,"
        "黒白丸,黒四角,黒三角,黒十字,黒菱形")
                                         .split(QLatin1Char(','));
    return names;
}

QPoint GlyphSampleCorner(int cx, int cy, int size, int angle)
{
    // Minus half the diagonal of the cell, as 0.785 is about a quarter of pi: about -11.3 for size
    // 16. Angle 0 then gives about (cx - 8, cy - 8), and angle 90 about (cx - 8, cy + 8), because
    // the turned cell runs upwards from its corner.
    const double r = -size / (2 * std::cos(0.785));
    const double a = (angle + 45) * 3.14 / 180;
    return QPoint(static_cast<int>(cx + r * std::sin(a)), static_cast<int>(cy + r * std::cos(a)));
}

CPointFontDlg::CPointFontDlg(QWidget* parent) : platform::TemplateDialog(PointFontTemplate(), parent)
{
    m_list = new SymbolListView;
    ReplaceDlgItem(IDC_FONT_GLYPHS, m_list);
    m_color = new CColorButton;
    ReplaceDlgItem(IDC_FONT_COLOR, m_color);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_FONT_SAMPLE, m_sample);
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        const int cx = (box.left() + box.right() + 1) / 2;
        const int cy = (box.top() + box.bottom() + 1) / 2;
        painter.setFont(GlyphFont(FaceName, Size));
        painter.setPen(SampleColor(Color));
        // Moving before turning makes the cell's corner the pivot, which is what GlyphSampleCorner
        // assumes.
        painter.translate(GlyphSampleCorner(cx, cy, Size, Angle));
        painter.rotate(-Angle); // counter-clockwise as seen
        // Four times the size leaves room for glyphs larger than their nominal cell.
        painter.drawText(QRect(0, 0, 4 * Size, 4 * Size), Qt::AlignLeft | Qt::AlignTop,
                         QString(QChar(33 + GlyphPointID)));
    });
}

bool CPointFontDlg::OnInitDialog()
{
    if (FaceName.isEmpty())
        FaceName = kMapFont;
    QComboBox* faces = ComboBox(IDC_FONT_NAME);
    QStringList families = QFontDatabase::families(QFontDatabase::Symbol);
    // An installed map font that Qt does not class as a symbol font is still offered, and comes
    // first.
    if (QFontDatabase::families().contains(kMapFont) && !families.contains(kMapFont))
        families.prepend(kMapFont);
    for (const QString& family : families)
        faces->addItem(family);
    // A face that is not in the list gives index -1: the box stays blank and FaceName keeps its
    // value. Size and Angle behave the same way below.
    faces->setCurrentIndex(faces->findText(FaceName));

    QComboBox* sizes = ComboBox(IDC_FONT_SIZE);
    for (int s : kSizes)
        sizes->addItem(QString::number(s));
    sizes->setCurrentIndex(sizes->findText(QString::number(Size)));
    QComboBox* angles = ComboBox(IDC_FONT_ANGLE);
    for (int a = 0; a <= 360; a += 10)
        angles->addItem(QString::number(a));
    angles->setCurrentIndex(angles->findText(QString::number(Angle)));
    m_color->SetColor(Color);
    BuildGlyphList();

    // QComboBox emits activated for user choices only, so setting the current index in code does
    // not come back through these handlers.
    connect(sizes, &QComboBox::activated, this, [this, sizes](int index) {
        Size = sizes->itemText(index).toInt();
        Changed();
    });
    connect(angles, &QComboBox::activated, this, [this, angles](int index) {
        const int angle = angles->itemText(index).toInt();
        if (angle <= 360)
            Angle = angle;
        Changed();
    });
    connect(faces, &QComboBox::activated, this, [this, faces](int index) {
        const QString face = faces->itemText(index);
        if (face == FaceName)
            return;
        // The list is rebuilt for the new face before item 0 is selected. The index restarts at 0
        // because fonts differ in length: glyph 150 of a 223-glyph font has no counterpart among
        // the 68.
        FaceName = face;
        BuildGlyphList();
        GlyphPointID = 0;
        SelectItem(0);
        m_sample->update();
    });
    connect(m_color, &CColorButton::ColourChosen, this, [this] {
        Color = m_color->GetColor();
        Changed();
    });
    const auto choose = [this](int index) {
        GlyphPointID = index;
        m_sample->update();
    };
    connect(m_list, &SymbolListView::Picked, this, choose);
    connect(m_list, &SymbolListView::KeyMoved, this, choose);
    return true;
}

void CPointFontDlg::BuildGlyphList()
{
    // The characters run from 33 to 100 for the map font and from 33 to 255 for the others.
    m_glyphCount = FaceName == kMapFont ? 68 : 223;
    QList<QPixmap> pictures;
    QStringList labels;
    const QFont font = GlyphFont(FaceName, 16);
    for (int i = 0; i < m_glyphCount; ++i) {
        pictures << MaskedStylePicture(16, 16, [&](QPainter& p) {
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, 16, 16), Qt::AlignLeft | Qt::AlignTop, QString(QChar(33 + i)));
        });
        // Map font labels count from 1, the others from 0; the glyph index itself starts at 0 in
        // both cases.
        labels << (m_glyphCount == 68 ? QStringLiteral("%1 %2 ").arg(i + 1).arg(MapFontGlyphNames()[i])
                                      : QStringLiteral("%1 Item ").arg(i));
    }
    m_list->SetItems(labels, pictures);
}

void CPointFontDlg::Changed()
{
    m_sample->update();
    SelectItem(GlyphPointID);
}

void CPointFontDlg::SelectItem(int index)
{
    m_list->SelectItem(index);
}
