#pragma once
// The text layer's two style dialogs: CTextLayerDlg (template 157) edits the
// one layer font and the label field; CTextIndividualFontDlg (template 191)
// edits one font per table record as rows of text, written into the entries
// only on OK. Both paint a live sample of the font.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <shapefil.h>

#include <QStringList>

#include <string>
#include <vector>

struct FontData;
class CColorButton;
class StyleSampleBox;
class QPainter;

// The alignment choices ("中心位置：") and the sizes ("サイズ：") offered.
struct TextAlignRow {
    int value;
    const char* name;
};
extern const TextAlignRow TextAlignTable[6];
extern const int FontSizeList[14];
// The TrueType families installed, in the order the font database lists them.
QStringList TrueTypeFaceNames();

// The font sample of both dialogs: "size" in points, the text at the centre
// of `box` moved by the offsets.
struct TextSample {
    QString face;
    int size = 10;
    double angle = 0.0;
    int weight = 0;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int shade = 0;
    int align = 30;
    int bkMode = 1;
    int offsetX = 0;
    int offsetY = 0;
    QString text;
};
void DrawTextSample(QPainter& painter, const QRect& box, const TextSample& sample);

struct TextLayerSettings {
    int IndividualFont = -1;
    std::vector<std::string> FieldNameList;
    std::string FieldName;
    int FieldNo = 0;
    std::string Face = "MS UI Gothic";
    int Size = 10;
    double Angle = 0.0;
    int Weight = 0;
    int Italic = 0;
    int Underline = 0;
    int StrikeOut = 0;
    COLORREF TextColor = 0x000000;
    COLORREF BKColor = 0xFFFFFF;
    int Shade = 1;
    int Align = 30;
    int BKMode = 1;
    int LineSlop = 0;
    int OffsetX = 0;
    int OffsetY = 0;
    int IndividualAllowed = 1;
};

class CTextLayerDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CTextLayerDlg(QWidget* parent = nullptr);

    TextLayerSettings Data;

    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ReadControls();
    void Repaint();

    CColorButton* m_textColor = nullptr;
    CColorButton* m_bkColor = nullptr;
    StyleSampleBox* m_sample = nullptr;
};

struct TextIndividualFontSettings {
    DBFHandle Table = nullptr;
    std::vector<std::string> FieldNameList;
    std::string FieldName;
    int FieldNo = 0;
    int IndividualFont = 1;
    std::vector<FontData>* Entries = nullptr; // one per record, edited on OK
};

class CTextIndividualFontDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CTextIndividualFontDlg(QWidget* parent = nullptr);

    TextIndividualFontSettings Data;
    int CurrentRow = 0;

    StyleSampleBox* Sample() const { return m_sample; }
    // Shows row `row` in the controls; a row that does not exist changes nothing.
    void LoadRow(int row);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetColumn(int column, const QString& text);
    QString Column(int row, int column) const;
    QString RecordText(int record, int field) const;
    void ConnectControls();

    TextSample m_row;
    CColorButton* m_textColor = nullptr;
    CColorButton* m_bkColor = nullptr;
    StyleSampleBox* m_sample = nullptr;
    bool m_loading = false;
};
