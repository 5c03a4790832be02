#pragma once
// The graphic scale drawn over the map: a box in one corner holding a bar of
// NumberTics alternating segments, one centimetre of the output device each,
// with the ground distance under each segment end and the unit abbreviation
// after the last number. The numbers are whole multiples of the ground
// length of one centimetre in the bar unit, rounded; the bar never picks
// round values. Where a unit longer than a metre would round that length to
// 0 (kilometres at 1:25,000) the drawing counts in metres; the stored unit
// is kept. Below about 1:50 metres round to 0 too: the drawing counts in
// centimetres, then millimetres, then decimals of a millimetre, so that the
// ticks never all read 0.
//
// Sizes and offsets are 96-dpi pixels scaled at each drawing to the target
// device; the stored values never change. Before each drawing the view hands
// the bar the scale denominator (SetScale). Settings: constructor defaults,
// the profile section "scalebar", then each opened work file's "ScaleBar"
// element (which also becomes the profile's). ReadXml throws
// XmlElementMissing at the first missing child; the values read before it
// stay, and the unit lookup and the profile write are skipped.
// User-interface thread only.

#include "platform/formats/xml.h"
#include "platform/system/win_types.h"

#include <array>
#include <string>
#include <vector>

class DeviceContext;
class QPainter;

// One unit of measure by its EPSG code.
struct ScaleUnit {
    int code;
    double metres; // per unit
    const char* name;
    const char* abbreviation;
};
extern const std::array<ScaleUnit, 8> ScaleUnitTable;
// The first row with the code; the "Unknown" row (metres) for any other.
const ScaleUnit& LookupScaleUnit(int code);

// The user's number format (decimal and thousands separators, grouping of
// three), as QLocale() gives it.
class LocaleEngine {
public:
    LocaleEngine() { Refresh(); }
    virtual ~LocaleEngine() = default;

    void Refresh();
    // `number` ("-1234.5") with the user's separators, keeping as many
    // decimals as it has, into out (terminated). The characters written
    // with the terminator; 0 when it is not a number or does not fit.
    int Format(const char* number, char* out, int outSize) const;

private:
    std::string m_decimal;
    std::string m_thousands;
    std::string m_minus;
};

class CWScaleBar {
public:
    struct Label {
        std::string text;
        int x = 0; // centre of the text
        int y = 0; // top of the text
    };
    // One drawing in device pixels.
    struct Layout {
        RECT box;
        bool fill = false;
        bool border = false;
        RECT borderRect; // outline of width borderWidth
        bool bar = false; // false below the smallest scale: box and border only
        int tickWidth = 0;
        int tickValue = 0;
        int x0 = 0;
        int y0 = 0;
        int barHeight = 0;
        std::vector<RECT> segments;
        std::vector<Label> labels;
        int fontHeight = 0; // character height of the labels
        int halo = 0;
    };

    CWScaleBar();
    virtual ~CWScaleBar() = default;

    void SetScale(double scale) { m_scale = scale; }
    double GetScale() const { return m_scale; }
    // Draws inside `area` (device pixels of dc) with dc's painter.
    void Draw(DeviceContext* dc, RECT area);
    // What Draw draws on a device of that resolution. A Position outside 0
    // to 3 is placed as the default corner (bottom right).
    Layout ComputeLayout(RECT area, int dpiX, int dpiY) const;
    // Device pixels per centimetre, and the ground length of one centimetre
    // in the bar unit rounded half up.
    void GetTickMetrics(int dpiX, int* tickWidth, int* tickValue) const;
    void DrawBar(QPainter& painter, int x0, int y0, int count, int tickWidth, int height, COLORREF barColor,
                 COLORREF alternate, int outline, COLORREF outlineColor, int style) const;
    void DrawLabel(QPainter& painter, const std::string& text, int x, int y, int fontHeight, int halo) const;

    void SetBarUnit(int code);
    int GetBarUnit() const { return m_barUnit; }
    const std::string& GetUnitAbbreviation() const { return m_unitAbbreviation; }
    double GetUnitFactor() const { return m_unitFactor; }
    int GetBackground() const { return m_background; }
    void SetBackground(int value) { m_background = value; }
    int GetBorderVisible() const { return m_borderVisible; }
    void SetBorderVisible(int value) { m_borderVisible = value; }
    int GetPosition() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    void GetOffset(int& x, int& y) const
    {
        x = m_offsetX;
        y = m_offsetY;
    }
    void SetOffset(int x, int y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    int GetNumberTics() const { return m_numberTics; }
    void SetNumberTics(int count) { m_numberTics = count < 1 ? 1 : count; }
    int GetBarHeight() const { return m_barHeight; }
    void SetBarHeight(int height) { m_barHeight = height < 1 ? 1 : height; }
    int GetFontSize() const { return m_fontSize; }
    void SetFontSize(int size) { m_fontSize = size; }
    COLORREF GetBarColor() const { return m_barColor; }
    void SetBarColor(COLORREF color) { m_barColor = color; }
    COLORREF GetAlternateColor() const { return m_alternateColor; }
    void SetAlternateColor(COLORREF color) { m_alternateColor = color; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }
    COLORREF GetBorderColor() const { return m_borderColor; }
    void SetBorderColor(COLORREF color) { m_borderColor = color; }
    COLORREF GetTextColor() const { return m_textColor; }
    void SetTextColor(COLORREF color) { m_textColor = color; }
    COLORREF GetOutlineColor() const { return m_outlineColor; }
    void SetOutlineColor(COLORREF color) { m_outlineColor = color; }
    int GetOutline() const { return m_outline; }
    void SetOutline(int value) { m_outline = value; }
    int GetBorderPenStyle() const { return m_borderPenStyle; }
    void SetBorderPenStyle(int style) { m_borderPenStyle = style; }
    int GetBorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width) { m_borderWidth = width; }
    int GetBarStyle() const { return m_barStyle; }
    void SetBarStyle(int style) { m_barStyle = style; }
    int GetLocaleNumbers() const { return m_localeNumbers; }
    void SetLocaleNumbers(int value) { m_localeNumbers = value; }
    int GetLeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(int value) { m_leftMargin = value; }
    int GetRightMargin() const { return m_rightMargin; }
    void SetRightMargin(int value) { m_rightMargin = value; }

    void LoadProfile();
    void SaveProfile() const;
    // `element` is the "ScaleBar" element (null throws like a missing child).
    void ReadXml(CXmlNode element);
    void WriteXml(CXml* document, CXmlNode parent) const;

private:
    std::string LabelNumber(int value) const;
    std::string LabelNumber(const std::string& plain) const; // "0.05" and the like

    COLORREF m_backgroundColor = 0xFFFFFF;
    COLORREF m_borderColor = 0;
    COLORREF m_textColor = 0;
    COLORREF m_barColor = 0xFF0000;
    COLORREF m_alternateColor = 0xFFFFFF;
    int m_borderPenStyle = 0;
    int m_borderVisible = 1;
    int m_borderWidth = 1;
    int m_barHeight = 5;
    COLORREF m_outlineColor = 0;
    int m_outline = 1;
    int m_barUnit = 9036;
    std::string m_unitAbbreviation;
    double m_unitFactor = 1000.0;
    double m_scale = 0.0;
    int m_numberTics = 2;
    int m_barStyle = 0;
    int m_background = 0;
    int m_localeNumbers = 0;
    int m_leftMargin = 0;
    int m_rightMargin = 20;
    int m_position = 3;
    int m_offsetX = 10;
    int m_offsetY = 25;
    int m_fontSize = 12;
    LocaleEngine m_numberFormat;
};
