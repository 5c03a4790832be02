/*
 * Lays out and paints the scale bar, and stores its settings in the profile and the work file.
 * Draw refreshes the locale's separators, has ComputeLayout turn the scale, unit and resolution
 * into pixel rectangles and label texts, and then paints background, border, bar and labels in
 * that order. ComputeLayout itself paints nothing. The unit's factor and abbreviation are cached
 * beside its code, and SetBarUnit brings the three back in step after a load.
 */
#include "viewer/decorations/scale_bar.h"

#include "platform/system/number_text.h"
#include "platform/system/profile.h"
#include "viewer/canvas/device_context.h"
#include "viewer/decorations/decoration_units.h"

#include <QFont>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

// The first entry must stay first: LookupScaleUnit returns it for codes not in the table. Its
// factor of 1.0 keeps the divisions by the unit length valid.
const std::array<ScaleUnit, 8> ScaleUnitTable = {{
    {0, 1.0, "Unknown", "0"},
    {9001, 1.0, "Meters", "m"},
    {9003, 0.30480061, "Feet", "ft"},
    {9012, 0.914398415, "Yards", "yd"},
    {9013, 0.914398531, "Yards", "yd"},
    {9035, 1609.347219, "Miles", "ml"},
    {9036, 1000.0, "Kilometers", "km"},
    {9102, 0.0175, "Degrees", "0"},
}};

const ScaleUnit& LookupScaleUnit(int code)
{
    for (const ScaleUnit& unit : ScaleUnitTable) {
        if (unit.code == code)
            return unit;
    }
    return ScaleUnitTable[0];
}

// --- LocaleEngine -------------------------------------------------------------

void LocaleEngine::Refresh()
{
    // A default-constructed QLocale is the application's default locale. The separators are kept
    // as UTF-8, so one of them may take several bytes.
    const QLocale locale;
    m_decimal = locale.decimalPoint().toStdString();
    m_thousands = locale.groupSeparator().toStdString();
    m_minus = locale.negativeSign().toStdString();
}

// Returns the bytes written including the terminating null, or 0 on failure, in which case the
// output buffer is untouched.
int LocaleEngine::Format(const char* number, char* out, int outSize) const
{
    if (!number || !out || outSize <= 0)
        return 0;
    std::string text(number);
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    }
    // With no dot, rfind gives npos and the substring is the whole text. A second dot stays in the
    // whole part and is rejected by the digit check, so "1.2.3" fails.
    const std::size_t dot = text.rfind('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return 0;
    for (const std::string* part : {&whole, &fraction}) {
        for (char c : *part) {
            if (c < '0' || c > '9')
                return 0;
        }
    }
    std::string grouped;
    const std::string digits = whole.empty() ? std::string("0") : whole;
    // A separator goes before a digit when the number of digits left, including that one, is a
    // multiple of three: 1234567 gets them at i = 1 and i = 4, as in 1,234,567.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += m_thousands;
        grouped += digits[i];
    }
    std::string result = (negative ? m_minus : std::string()) + grouped;
    if (!fraction.empty())
        result += m_decimal + fraction;
    // The size is counted in bytes after the separators are inserted, with one more for the
    // terminator.
    if (static_cast<int>(result.size()) + 1 > outSize)
        return 0;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return static_cast<int>(result.size()) + 1;
}

// --- CWScaleBar -----------------------------------------------------------------

namespace {

const QString kSection = QStringLiteral("scalebar");
constexpr int kMetres = 9001;

} // namespace

CWScaleBar::CWScaleBar()
{
    decoration::EnsureFontSubstitutes();
    const ScaleUnit& unit = LookupScaleUnit(m_barUnit);
    m_unitFactor = unit.metres;
    m_unitAbbreviation = unit.abbreviation;
}

void CWScaleBar::SetBarUnit(int code)
{
    // An unknown code is kept as it is, so saving writes it back unchanged; just the factor and
    // abbreviation fall back to the table's first entry.
    m_barUnit = code;
    const ScaleUnit& unit = LookupScaleUnit(code);
    m_unitFactor = unit.metres;
    m_unitAbbreviation = unit.abbreviation;
}

// One tick is a centimetre on the device, rounded to whole pixels: 96 / 0.0254 / 100 = 37.8 gives
// 38. Its value is the ground length of that centimetre in the current unit, so 1:25,000 in metres
// gives 250. The value can round to 0, which ComputeLayout has to handle.
void CWScaleBar::GetTickMetrics(int dpiX, int* tickWidth, int* tickValue) const
{
    *tickWidth = static_cast<int>(dpiX / 0.0254 / 100 + 0.5);
    *tickValue = static_cast<int>(m_scale / 100 / m_unitFactor + 0.5);
}

std::string CWScaleBar::LabelNumber(int value) const
{
    return LabelNumber(std::to_string(value));
}

// Falls back to the plain text when locale formatting is off or Format reports failure, so a label
// is never lost.
std::string CWScaleBar::LabelNumber(const std::string& plain) const
{
    if (!m_localeNumbers)
        return plain;
    char formatted[128];
    if (m_numberFormat.Format(plain.c_str(), formatted, static_cast<int>(sizeof formatted)) == 0)
        return plain;
    return formatted;
}

// Works out the whole drawing in device pixels. The box and border are filled in whatever the
// scale; the bar and its labels are added only when the scale is usable. The locale separators
// must already have been refreshed, because the label texts are formatted here.
CWScaleBar::Layout CWScaleBar::ComputeLayout(RECT area, int dpiX, int dpiY) const
{
    using decoration::Scaled;
    Layout layout;
    // The box grows with the number of tics: four of them at 96 dpi make it 4 x 40 + 70 = 230
    // pixels wide.
    const int width = Scaled(40, dpiY) * m_numberTics + Scaled(70, dpiY);
    const int height = Scaled(40, dpiY);
    const int ox = Scaled(m_offsetX, dpiX);
    const int oy = Scaled(m_offsetY, dpiY);
    const int leftMargin = Scaled(m_leftMargin, dpiX);
    const int rightMargin = Scaled(m_rightMargin, dpiX);
    const int barHeight = Scaled(m_barHeight, dpiX);

    // Corners the dialog never offers sit bottom right.
    RECT& box = layout.box;
    box = decoration::PlaceInCorner(area, m_position, 3, ox, oy, width, height);

    // Zero is the value that paints the background; other values leave the map visible behind the
    // bar.
    layout.fill = m_background == 0;
    const int e = m_borderWidth;
    layout.border = m_borderVisible != 0 && e > 0;
    // A pen is centred on its line, so the rectangle is moved inwards by about half the width to
    // keep the stroke inside the box. For width 3 each side moves by 1.
    layout.borderRect = RECT {box.left + e / 2, box.top + e / 2, box.right - (e - 1) / 2, box.bottom - (e - 1) / 2};
    // Also keeps zero and negative scales away from the logarithm below.
    if (m_scale < 1e-7)
        return layout;

    layout.bar = true;
    GetTickMetrics(dpiX, &layout.tickWidth, &layout.tickValue);
    // A unit longer than a centimetre of ground would label every tick 0
    // (kilometres at 1:25,000): this drawing counts in metres instead, and
    // the stored unit stays for the scales where it reads.
    std::string abbreviation = m_unitAbbreviation;
    // Only units longer than a metre switch to metres. Feet and yards are shorter, so when they
    // round to 0 the finer units below take over directly.
    if (layout.tickValue == 0 && m_unitFactor > 1.0) {
        const ScaleUnit& metres = LookupScaleUnit(kMetres);
        layout.tickValue = static_cast<int>(m_scale / 100 / metres.metres + 0.5);
        abbreviation = metres.abbreviation;
    }
    // Closer in than about 1:50 (the zoom tools go far below the scale
    // dialog's floor) even metres round to 0: centimetres, then millimetres,
    // and past those decimals of a millimetre.
    static const struct {
        double metres;
        const char* abbreviation;
    } kFiner[] = {{0.01, "cm"}, {0.001, "mm"}};
    // Stops at the first unit that gives a whole number. At 1:20 in metres the value 0.2 rounds to
    // 0, and centimetres give 20. If both fail, the abbreviation is left at mm, which the decimal
    // case relies on.
    for (const auto& finer : kFiner) {
        if (layout.tickValue != 0)
            break;
        layout.tickValue = static_cast<int>(m_scale / 100 / finer.metres + 0.5);
        abbreviation = finer.abbreviation;
    }
    int decimals = 0;
    double tickLength = layout.tickValue;
    if (layout.tickValue == 0) {
        tickLength = m_scale / 100 / 0.001;
        // Enough decimals for the first significant digit and one more. At a scale of 0.04 a tick
        // is 0.4 mm; the negated logarithm is about 0.4, rounded up to 1, plus 1 makes two
        // decimals.
        decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(tickLength))) + 1, 1, 9);
    }
    const int tw = layout.tickWidth;
    // Centres the bar in what the margins leave of the box.
    layout.x0 = box.left + leftMargin + (width - m_numberTics * tw - rightMargin - leftMargin) / 2;
    layout.y0 = box.top + (height - barHeight) / 2 + Scaled(-5, dpiX);
    layout.barHeight = barHeight;
    // Each segment reaches one pixel into the next, so neighbours share an edge column instead of
    // showing a double line. DrawBar repeats this arithmetic, so the two have to change together.
    for (int k = 0; k < m_numberTics; ++k)
        layout.segments.push_back(
            RECT {layout.x0 + k * tw, layout.y0, layout.x0 + (k + 1) * tw + 1, layout.y0 + barHeight});

    const int y1 = layout.y0 + barHeight + 1;
    // There is one label more than there are tics, because the zero stands at the bar's left end.
    layout.labels.push_back(Label {"0", layout.x0, y1});
    for (int i = 1; i <= m_numberTics; ++i) {
        std::string text = decimals == 0 ? LabelNumber(i * layout.tickValue)
                                         : LabelNumber(platform::FixedText(i * tickLength, decimals));
        int x = layout.x0 + i * tw;
        if (i == m_numberTics) {
            text += " " + abbreviation;
            // Labels are centred on x, so the added unit would pull the number off its tick. Half
            // the estimated width of the unit and its space, at 7 pixels a character, is added
            // back: for "km" at 96 dpi, 21 / 2 gives 10.
            x += (Scaled(7, dpiY) * (static_cast<int>(abbreviation.size()) + 1)) / 2;
        }
        layout.labels.push_back(Label {text.substr(0, 127), x, y1});
    }
    layout.fontHeight = Scaled(m_fontSize, dpiY);
    // One point (1/72 inch) in device pixels: 1 at 96 dpi, 4 at 300 dpi.
    layout.halo = decoration::MulDiv(1, dpiY, 72);
    return layout;
}

void CWScaleBar::Draw(DeviceContext* dc, RECT area)
{
    if (!dc)
        return;
    QPainter* painter = dc->Painter();
    if (!painter)
        return;
    // Must come before ComputeLayout, which formats the labels with these separators; a change of
    // locale thus shows at the next drawing. Without a bar there are no numbers to format.
    if (m_scale >= 1e-7)
        m_numberFormat.Refresh();
    const Layout layout = ComputeLayout(area, decoration::DpiX(dc), decoration::DpiY(dc));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const RECT& box = layout.box;
    if (layout.fill)
        painter->fillRect(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top),
                          ColorFromRef(m_backgroundColor));
    if (layout.border) {
        QPen pen(ColorFromRef(m_borderColor), m_borderWidth, QtPenStyle(m_borderPenStyle));
        // Mitred joins keep the corners of a wide border square.
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const RECT& r = layout.borderRect;
        painter->drawRect(decoration::OutlineRect(r.left, r.top, r.right, r.bottom));
    }
    if (layout.bar) {
        DrawBar(*painter, layout.x0, layout.y0, m_numberTics, layout.tickWidth, layout.barHeight, m_barColor,
                m_alternateColor, m_outline, m_outlineColor, m_barStyle);
        for (const Label& label : layout.labels)
            DrawLabel(*painter, label.text, label.x, label.y, layout.fontHeight, layout.halo);
    }
    painter->restore();
}

void CWScaleBar::DrawBar(QPainter& painter, int x0, int y0, int count, int tickWidth, int height,
                         COLORREF barColor, COLORREF alternate, int outline, COLORREF outlineColor, int style) const
{
    painter.save();
    const QColor first = ColorFromRef(barColor);
    const QColor second = ColorFromRef(alternate);
    const bool outlined = outline != 0 || style == 2;
    // Without an outline the pen takes the fill colour, so a segment covers the same pixels with
    // or without one.
    const QColor firstPen = outlined ? ColorFromRef(outlineColor) : first;
    const QColor secondPen = outlined ? ColorFromRef(outlineColor) : second;
    auto rect = [&](int left, int top, int right, int bottom, const QColor& fill, const QColor& pen) {
        painter.setPen(QPen(pen, 1));
        painter.setBrush(fill);
        painter.drawRect(decoration::OutlineRect(left, top, right, bottom));
    };
    // The two halves share the middle row, which the lower one paints last. With height 7 the
    // upper covers rows 0 to 3 and the lower rows 3 to 6.
    const int mid = y0 + height / 2;
    for (int k = 0; k < count; ++k) {
        const int left = x0 + k * tickWidth;
        const int right = x0 + (k + 1) * tickWidth + 1;
        const bool even = k % 2 == 0;
        switch (style) {
        // Two rows with opposite colours, swapped at each tick, form a checkerboard.
        case 1:
            rect(left, y0, right, mid + 1, even ? first : second, even ? firstPen : secondPen);
            rect(left, mid, right, y0 + height, even ? second : first, even ? secondPen : firstPen);
            break;
        // Even ticks are two blocks of the first colour, so the outline shows as a line through
        // the middle; odd ticks are one block of the second. This is why style 2 is outlined
        // whatever the flag says.
        case 2:
            if (even) {
                rect(left, y0, right, mid + 1, first, firstPen);
                rect(left, mid, right, y0 + height, first, firstPen);
            } else {
                rect(left, y0, right, y0 + height, second, secondPen);
            }
            break;
        default:
            rect(left, y0, right, y0 + height, even ? first : second, even ? firstPen : secondPen);
            break;
        }
    }
    painter.restore();
}

void CWScaleBar::DrawLabel(QPainter& painter, const std::string& text, int x, int y, int fontHeight, int halo) const
{
    painter.save();
    QFont font(QStringLiteral("Arial"));
    // Qt accepts only pixel sizes above 0, and a stored font size of 0 is possible.
    font.setPixelSize(fontHeight > 0 ? fontHeight : 1);
    font.setBold(true);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    decoration::DrawHaloText(painter, QString::fromStdString(text), x, y, halo, m_textColor, true);
    painter.restore();
}

// --- Profile and work file --------------------------------------------------

void CWScaleBar::LoadProfile()
{
    // The current value is the default, so a missing key leaves its setting alone.
    auto integer = [](const char* key, int current) {
        return platform::GetProfileInt(kSection, QString::fromLatin1(key), current);
    };
    m_background = integer("Background", m_background);
    m_borderVisible = integer("BorderVisible", m_borderVisible);
    m_numberTics = integer("NumberTics", m_numberTics);
    m_barUnit = integer("BarUnit", m_barUnit);
    m_position = integer("Position", m_position);
    m_offsetX = integer("OffsetX", m_offsetX);
    m_offsetY = integer("OffsetY", m_offsetY);
    m_fontSize = integer("FontSize", m_fontSize);
    const QString color = platform::GetProfileString(kSection, QStringLiteral("BarColor"),
                                                     QString::fromStdString(platform::HexPrefixedText(m_barColor)));
    m_barColor = platform::LeadingHex(color.toStdString());
    // Assigning m_barUnit above does not touch the cached factor and abbreviation; this call
    // reloads them for the new code.
    SetBarUnit(m_barUnit);
}

// Margins, bar height, border width, bar style and the other colours are not stored here or in the
// work file.
void CWScaleBar::SaveProfile() const
{
    auto integer = [](const char* key, int value) {
        platform::WriteProfileInt(kSection, QString::fromLatin1(key), value);
    };
    integer("Background", m_background);
    integer("BorderVisible", m_borderVisible);
    integer("NumberTics", m_numberTics);
    integer("BarUnit", m_barUnit);
    integer("Position", m_position);
    integer("OffsetX", m_offsetX);
    integer("OffsetY", m_offsetY);
    integer("FontSize", m_fontSize);
    platform::WriteProfileString(kSection, QStringLiteral("BarColor"),
                                 QString::fromStdString(platform::HexPrefixedText(m_barColor)));
}

void CWScaleBar::ReadXml(CXmlNode element)
{
    auto integer = [&](const char* key) { return platform::LeadingInteger(element.RequiredChildText(key)); };
    m_background = integer("Background");
    m_borderVisible = integer("BorderVisible");
    // Lengths the drawing scales for a printer, and the tics it draws one
    // by one, within what that can take.
    constexpr int kMaxLength = 10000;
    // ComputeLayout creates a rectangle and a label per tic, so this bound also limits the memory
    // and time of a drawing.
    m_numberTics = std::clamp(integer("NumberTics"), 0, 1000);
    m_barUnit = integer("BarUnit");
    m_position = integer("Position");
    m_offsetX = std::clamp(integer("OffsetX"), -kMaxLength, kMaxLength);
    m_offsetY = std::clamp(integer("OffsetY"), -kMaxLength, kMaxLength);
    m_fontSize = std::clamp(integer("FontSize"), 0, kMaxLength);
    m_barColor = platform::LeadingHex(element.RequiredChildText("BarColor"));
    // Reached only after each required child has been read, so an incomplete element does not
    // replace the stored profile.
    SaveProfile();
    SetBarUnit(m_barUnit);
}

void CWScaleBar::WriteXml(CXml* document, CXmlNode parent) const
{
    if (!document || parent.IsNull())
        throw XmlElementMissing("ScaleBar");
    CXmlNode bar = parent.AppendElement("ScaleBar");
    // The children carry the names ReadXml requires; leaving one out would make the written file
    // fail to load.
    for (const auto& [key, value] :
         {std::pair {"Background", m_background}, std::pair {"BorderVisible", m_borderVisible},
          std::pair {"NumberTics", m_numberTics}, std::pair {"BarUnit", m_barUnit},
          std::pair {"Position", m_position}, std::pair {"OffsetX", m_offsetX}, std::pair {"OffsetY", m_offsetY},
          std::pair {"FontSize", m_fontSize}})
        bar.AppendTextElement(key, std::to_string(value));
    bar.AppendTextElement("BarColor", platform::HexPrefixedText(m_barColor));
}
