#pragma once
// The bitmap page of the point symbol dialog (template 169): one of the 90
// cells of the symbol strip with the colours that replace its black and its
// white.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

class CColorButton;
class StyleSampleBox;
class SymbolListView;

// The names of strip cells 0-89.
const QStringList& StripSymbolNames();

class CPointResDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CPointResDlg(QWidget* parent = nullptr);

    int BitmapPointID = 0;
    COLORREF FrontColor = 0;
    COLORREF BackColor = RGB(255, 255, 255);

    void SelectItem(int index);
    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;

private:
    SymbolListView* m_list = nullptr;
    CColorButton* m_frontColor = nullptr;
    CColorButton* m_backColor = nullptr;
    StyleSampleBox* m_sample = nullptr;
};
