/*
 * Gathers the four symbol pages under one tab control and moves their values in and out.
 * OnInitDialog copies the fields of this dialog to the pages and then creates them, ShowPage
 * switches between them, and OnOK copies back from the current one. CurrentTab links these steps:
 * it is the page index, one less than PointType, and -1 while no page is shown. The tab texts, the
 * page array and the switch cases all depend on the same page order.
 */
#include "viewer/style/symbols/point_style.h"

#include "platform/desktop/dialog_controls.h"
#include "platform/desktop/tab_control.h"
#include "viewer/style/symbols/icon_layer_dlg.h"
#include "viewer/style/symbols/point_font_dlg.h"
#include "viewer/style/symbols/point_maker_dlg.h"
#include "viewer/style/symbols/point_res_dlg.h"
#include "viewer/style/symbols/point_style_templates.h"

CPointStyle::CPointStyle(QWidget* parent) : platform::TemplateDialog(PointStyleTemplate(), parent)
{
    m_marker = new CPointMakerDlg(this);
    m_font = new CPointFontDlg(this);
    m_bitmap = new CPointResDlg(this);
    m_icon = new CIconLayerDlg(this);
    for (QWidget* page : std::initializer_list<QWidget*>{m_marker, m_font, m_bitmap, m_icon})
        page->hide();
}

bool CPointStyle::OnInitDialog()
{
    platform::TabControl* tab = Tab(IDC_POINT_TAB);
    for (const char* text : {"マーカー", "シンボルフォント", "ビットマップ", "アイコンファイル"})
        tab->InsertItem(tab->GetItemCount(), QString::fromUtf8(text));

    // All four pages get their values, not just the one for PointType, so a tab the user turns to
    // later also starts from the caller's settings. This has to come before Create, as the pages
    // fill their controls from these fields in their own OnInitDialog.
    m_marker->LineWidth = MarkerLineWidth;
    m_marker->MarkerPointID = MarkerPointID;
    m_marker->MarkerSize = MarkerSize;
    m_marker->LineColor = MarkerLineColor;
    m_marker->FillColor = MarkerFillColor;
    m_font->FaceName = GlyphFace;
    m_font->GlyphPointID = GlyphPointID;
    m_font->Size = GlyphSize;
    m_font->Angle = GlyphAngle;
    m_font->Color = GlyphColor;
    m_bitmap->BitmapPointID = BitmapPointID;
    m_bitmap->FrontColor = BitmapFrontColor;
    m_bitmap->BackColor = BitmapBackColor;
    m_icon->IconFileIndex = 0;
    m_icon->IconPointID = IconPointID;
    m_icon->IconGroupIndex = IconGroupIndex;
    m_icon->IconPath = IconPath;
    m_icon->IconFileName = IconFileName;
    m_icon->IconOffsetX = IconOffsetX;
    m_icon->IconOffsetY = IconOffsetY;

    const QRect area = tab->DisplayRect();
    for (platform::TemplateDialog* page :
         std::initializer_list<platform::TemplateDialog*>{m_marker, m_font, m_bitmap, m_icon}) {
        page->Create(this);
        page->setGeometry(area);
        page->hide();
    }
    // The caller's IconFileIndex is not handed to the page, which starts from 0; the index the
    // page holds after its creation is taken over here.
    IconFileIndex = m_icon->IconFileIndex;

    connect(tab, &platform::TabControl::selectionChanged, this, [this](int index) {
        // The pages check nothing, so a change of tab always succeeds.
        if (index != CurrentTab)
            ShowPage(index);
    });

    // PointType 3 gives tab 2, while 0 or 5 gives -1 and leaves every page hidden. CurrentTab is
    // set before SetCurSel so that a selection signal raised by that call finds no change and does
    // not show the page a second time.
    CurrentTab = PointType >= 1 && PointType <= 4 ? PointType - 1 : -1;
    if (CurrentTab >= 0) {
        tab->SetCurSel(CurrentTab);
        ShowPage(CurrentTab);
    }
    return false;
}

void CPointStyle::ShowPage(int tab)
{
    CurrentTab = tab;
    QWidget* const pages[] = {m_marker, m_font, m_bitmap, m_icon};
    for (int i = 0; i < 4; ++i)
        pages[i]->setVisible(i == tab);
    // Each page shows its own choice when it comes up, not only the first.
    switch (tab) {
    case 0:
        m_marker->SelectItem(m_marker->MarkerPointID);
        break;
    case 1:
        m_font->SelectItem(m_font->GlyphPointID);
        break;
    case 2:
        m_bitmap->SelectItem(m_bitmap->BitmapPointID);
        break;
    case 3:
        m_icon->SelectItem(IconFileIndex);
        break;
    }
}

// If SetCurSel raises the selection signal, the handler has already shown the page and updated
// CurrentTab, and the test skips a second ShowPage; if it does not, the page is shown here.
void CPointStyle::ChooseTab(int tab)
{
    Tab(IDC_POINT_TAB)->SetCurSel(tab);
    if (tab != CurrentTab)
        ShowPage(tab);
}

void CPointStyle::OnOK()
{
    switch (CurrentTab) {
    case 0:
        MarkerLineWidth = m_marker->LineWidth;
        MarkerPointID = m_marker->MarkerPointID;
        MarkerSize = m_marker->MarkerSize;
        MarkerLineColor = m_marker->LineColor;
        MarkerFillColor = m_marker->FillColor;
        break;
    case 1:
        GlyphFace = m_font->FaceName;
        GlyphPointID = m_font->GlyphPointID;
        GlyphSize = m_font->Size;
        GlyphAngle = m_font->Angle;
        GlyphColor = m_font->Color;
        break;
    case 2:
        BitmapPointID = m_bitmap->BitmapPointID;
        BitmapFrontColor = m_bitmap->FrontColor;
        BitmapBackColor = m_bitmap->BackColor;
        break;
    case 3:
        // Apply comes before the copies, so that whatever it settles in the page's fields is what
        // gets read.
        m_icon->Apply();
        IconFileIndex = m_icon->IconFileIndex;
        IconPointID = m_icon->IconPointID;
        IconGroupIndex = m_icon->IconGroupIndex;
        IconPath = m_icon->IconPath;
        IconFileName = m_icon->IconFileName;
        IconOffsetX = m_icon->IconOffsetX;
        IconOffsetY = m_icon->IconOffsetY;
        break;
    default:
        return; // no page: stay open
    }
    // Reverses the mapping of OnInitDialog: tab 0 is stored as type 1 and tab 3 as type 4.
    PointType = CurrentTab + 1;
    EndDialog(IDOK);
}
