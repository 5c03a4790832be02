#pragma once
// The point symbol dialog (template 174): four tabs, one page per symbol kind
// (markers, symbol-font glyphs, strip bitmaps, icon files). The tab selected
// when OK is pressed decides the PointType; only that page's values are
// copied back, so choices made on other pages are dropped.
//
// A PointType outside 1..4 opens with no page; OK then does nothing until a
// tab is chosen.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

class CIconLayerDlg;
class CPointFontDlg;
class CPointMakerDlg;
class CPointResDlg;

class CPointStyle : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CPointStyle(QWidget* parent = nullptr);

    int PointType = 1;
    int MarkerPointID = 0;
    int MarkerLineWidth = 1;
    int MarkerSize = 5;
    COLORREF MarkerLineColor = 0;
    COLORREF MarkerFillColor = RGB(255, 255, 255);
    int GlyphPointID = 64;
    QString GlyphFace;
    int GlyphSize = 16;
    int GlyphAngle = 0;
    COLORREF GlyphColor = RGB(255, 0, 0);
    int BitmapPointID = 0;
    COLORREF BitmapFrontColor = 0;
    COLORREF BitmapBackColor = RGB(255, 255, 255);
    int IconFileIndex = 0;
    int IconPointID = 0;
    int IconGroupIndex = 0;
    QString IconPath;
    QString IconFileName;
    int IconOffsetX = 0;
    int IconOffsetY = 0;

    int CurrentTab = -1;

    CPointMakerDlg* MarkerPage() const { return m_marker; }
    CPointFontDlg* FontPage() const { return m_font; }
    CPointResDlg* BitmapPage() const { return m_bitmap; }
    CIconLayerDlg* IconPage() const { return m_icon; }
    // Shows the page of `tab` as if the user had chosen it.
    void ChooseTab(int tab);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowPage(int tab);

    CPointMakerDlg* m_marker = nullptr;
    CPointFontDlg* m_font = nullptr;
    CPointResDlg* m_bitmap = nullptr;
    CIconLayerDlg* m_icon = nullptr;
};
