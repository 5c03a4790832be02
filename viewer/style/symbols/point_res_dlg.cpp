/*
 * Lets the user choose a cell of the symbol strip and the two colours it is drawn in. The list
 * shows the cells without the chosen colours, while the sample asks SymbolStripCell for a
 * recoloured cell each time it draws. The cell index doubles as list row and as position in
 * StripSymbolNames, so the three orders must match.
 */
#include "viewer/style/symbols/point_res_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/symbol_list_view.h"
#include "viewer/style/symbols/point_style_templates.h"
#include "viewer/style/symbols/symbol_strip.h"

#include <QComboBox>
#include <QPainter>

// A name does not identify a cell: 消防署 stands at both 8 and 64. The number in front of the label
// tells them apart, as "9 消防署" and "65 消防署".
const QStringList& StripSymbolNames()
{
    static const QStringList names = QStringLiteral(
        "県庁,市役所,町村役場,官公所,裁判所,税務署,営林署,測候所,消防署,保健所,警察署,交番,郵便局,小中学校,"
        "高等学校,大学,病院,神社,寺院,博物館,図書館,自衛隊,工場,発電所,老人ホーム,三角点,水準点,電子基準点,"
        "渡船（フェリー）,渡船,高塔,記念碑,煙突,電波塔,油田,灯台,風車,城跡,名勝地,噴火口,温泉,鉱山,採石地,重要港,"
        "小型港,漁港,坑口,墓地,指示点,銀行,倉庫,標高点,起重機,鳥居,検察庁,材料置場,電報・電話局,ガソリンスタント,"
        "教会,デパート,ホテル,空港,公民館,山頂,消防署,消防分署,石段,滝,駐車場,庭木,灯篭,保育園,幼稚園,福祉施設,"
        "路傍祠,黒丸,黒四角,田んぼ,畑・牧草地,果樹園,桑畑,茶畑,その他の樹林,広葉樹林,針葉樹林,はいまつ地,竹林,"
        "笹地,ヤシ科樹林,荒地")
                                         .split(QLatin1Char(','));
    return names;
}

CPointResDlg::CPointResDlg(QWidget* parent) : platform::TemplateDialog(PointResTemplate(), parent)
{
    m_list = new SymbolListView;
    ReplaceDlgItem(IDC_RES_LIST, m_list);
    m_frontColor = new CColorButton;
    ReplaceDlgItem(IDC_RES_FRONT_COLOR, m_frontColor);
    m_backColor = new CColorButton;
    ReplaceDlgItem(IDC_RES_BACK_COLOR, m_backColor);
    m_sample = new StyleSampleBox;
    ReplaceDlgItem(IDC_RES_SAMPLE, m_sample);
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        // BitmapPointID comes from the caller unchecked, so an index outside the strip, like a
        // cell that yields no image, leaves the sample empty.
        if (BitmapPointID < 0 || BitmapPointID >= kSymbolStripCells)
            return;
        const QImage cell = SymbolStripCell(BitmapPointID, FrontColor, BackColor);
        if (cell.isNull())
            return;
        const int cx = (box.left() + box.right() + 1) / 2;
        const int cy = (box.top() + box.bottom() + 1) / 2;
        // The offset of 8 centres a cell of 16 x 16.
        painter.drawImage(cx - 8, cy - 8, cell);
    });
}

bool CPointResDlg::OnInitDialog()
{
    QComboBox* names = ComboBox(IDC_RES_NAME);
    names->addItem(QStringLiteral("IDB_BM16P256C"));
    names->setCurrentIndex(0);
    QList<QPixmap> pictures;
    QStringList labels;
    for (int i = 0; i < kSymbolStripCells; ++i) {
        const QImage cell = SymbolStripCell(i);
        // A cell without an image still adds an empty picture, which keeps the row number equal to
        // the cell index.
        pictures << (cell.isNull() ? QPixmap() : QPixmap::fromImage(cell));
        // value() gives an empty name past the end of the list, where operator[] would be out of
        // bounds.
        labels << QStringLiteral("%1 %2 ").arg(i + 1).arg(StripSymbolNames().value(i));
    }
    m_list->SetItems(labels, pictures);
    m_frontColor->SetColor(FrontColor);
    m_backColor->SetColor(BackColor);
    for (CColorButton* button : {m_frontColor, m_backColor})
        connect(button, &CColorButton::ColourChosen, this, [this] {
            // One handler serves both buttons and reads both colours, which relies on the SetColor
            // calls above having loaded them.
            FrontColor = m_frontColor->GetColor();
            BackColor = m_backColor->GetColor();
            m_sample->update();
            SelectItem(BitmapPointID);
        });
    const auto choose = [this](int index) {
        BitmapPointID = index;
        m_sample->update();
    };
    connect(m_list, &SymbolListView::Picked, this, choose);
    connect(m_list, &SymbolListView::KeyMoved, this, choose);
    return true;
}

void CPointResDlg::SelectItem(int index)
{
    m_list->SelectItem(index);
}
