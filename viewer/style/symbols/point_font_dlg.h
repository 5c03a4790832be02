#pragma once
// The symbol-font page of the point symbol dialog (template 173): a glyph of
// a symbol font with its size, rotation and colour. The map symbol font
// "zqMapFont" offers 68 named glyphs, any other symbol font 223.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <QPoint>

class CColorButton;
class StyleSampleBox;
class SymbolListView;

// The names of the 68 glyphs of zqMapFont.
const QStringList& MapFontGlyphNames();

// Where the sample writes its glyph (top-left corner of the character cell)
// so that the middle of the turned cell lies on the centre (cx, cy).
QPoint GlyphSampleCorner(int cx, int cy, int size, int angle);

class CPointFontDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CPointFontDlg(QWidget* parent = nullptr);

    QString FaceName;
    int GlyphPointID = 0;
    int Size = 16;
    int Angle = 0;
    COLORREF Color = RGB(255, 0, 0);

    int GlyphCount() const { return m_glyphCount; }
    void SelectItem(int index);
    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;

private:
    void BuildGlyphList();
    void Changed();

    SymbolListView* m_list = nullptr;
    CColorButton* m_color = nullptr;
    StyleSampleBox* m_sample = nullptr;
    int m_glyphCount = 68;
};
