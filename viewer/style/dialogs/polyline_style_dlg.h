#pragma once
// The polyline style dialog (template 162): one of the fifteen line styles,
// chosen from a list of pictures or by name, with line style, width and
// colour, and the fill colour, fill width or direction of the styles that
// have them; a sample shows the current settings.
//
// The caller fills the seven public values, runs DoModal and takes them back
// unless it ended with IDCANCEL. Picking a style by a click makes PenStyle
// follow it (the style itself for 0-4, kept for 12, solid otherwise); the
// arrow keys make it follow for 0-4 only; choosing by name changes StyleID
// alone and leaves the option controls as they were.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

class CColorButton;
class CPickerLineStyle;
class CPickerLineWidth;
class StylePictureList;
class StyleSampleBox;

// The names of line styles 0-14.
const QStringList& PolylineStyleNames();

class PolylineStyleDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit PolylineStyleDlg(QWidget* parent = nullptr);

    int StyleID = 0;
    int PenStyle = 0;
    int PenWidth = 1;
    COLORREF PenColor = 0;
    int PenBWidth = 0;
    COLORREF PenBColor = 0;
    int PenOption = 0;

    static constexpr int StyleCount = 15;
    static constexpr int PictureWidth = 40;
    static constexpr int PictureHeight = 32;

    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;

private:
    void UpdateOptionControls();
    void ShowPenStyle();
    void RedrawSample();
    void OnStylePicked(int index);
    void OnStyleKeyMoved(int index);
    void OnPickerNotify(int code);
    void OnColourChosen();
    void OnFillWidthEdited(const QString& text);

    StylePictureList* m_styleList = nullptr;
    CPickerLineStyle* m_lineStyle = nullptr;
    CPickerLineWidth* m_lineWidth = nullptr;
    CColorButton* m_lineColor = nullptr;
    CColorButton* m_fillColor = nullptr;
    StyleSampleBox* m_sample = nullptr;
};
