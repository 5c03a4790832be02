/*
 * Turns classes into their saved text and back, sorts them, finds the class of a value and works
 * out range bounds and ramp colours. The lookups are binary searches, so a list must first go
 * through SortClassItems with the type of its field; the order by No is for display and does not
 * suit them. Bounds pass through the text the list shows, so that computed, displayed and reread
 * bounds are the same numbers. ClassItemText and ParseClassItemText must be given the same tail,
 * since the text names none of its fields.
 */
#include "viewer/style/classify/classify_item.h"

#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "viewer/style/classify/gradient_static.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Text as the files hold it; a character CP932 lacks keeps its UTF-8 bytes.
std::string Cp932Key(std::string_view text)
{
    std::string key;
    if (platform::Utf8ToCp932(text, key))
        return key;
    return std::string(text);
}

std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    // There is at least one item, even for empty text, which is why ParseClassItemText may read
    // items[0] unchecked. Empty items are kept: "a,,b" gives three. The views point into the
    // caller's text and are valid only as long as it is.
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

std::string TailText(const ClassifyItem& item, ClassifyTail field)
{
    char text[24];
    switch (field) {
    case ClassifyTail::Count:
        return std::to_string(item.Count);
    case ClassifyTail::Style:
        return std::to_string(item.Style);
    case ClassifyTail::Size:
        return std::to_string(item.Size);
    case ClassifyTail::Color:
        std::snprintf(text, sizeof text, "0x%06x", static_cast<unsigned>(item.Color));
        return text;
    case ClassifyTail::Color2:
        std::snprintf(text, sizeof text, "0x%06x", static_cast<unsigned>(item.Color2));
        return text;
    case ClassifyTail::Width2:
        return std::to_string(item.Width2);
    case ClassifyTail::OffsetX:
        return std::to_string(item.OffsetX);
    case ClassifyTail::OffsetY:
        return std::to_string(item.OffsetY);
    }
    return {};
}

void ReadTail(ClassifyItem& item, ClassifyTail field, std::string_view text)
{
    switch (field) {
    case ClassifyTail::Count:
        item.Count = platform::LeadingInteger(text);
        break;
    case ClassifyTail::Style:
        item.Style = platform::LeadingInteger(text);
        break;
    case ClassifyTail::Size:
        item.Size = platform::LeadingInteger(text);
        break;
    case ClassifyTail::Color:
        item.Color = platform::LeadingHex(text);
        break;
    case ClassifyTail::Color2:
        item.Color2 = platform::LeadingHex(text);
        break;
    case ClassifyTail::Width2:
        item.Width2 = platform::LeadingInteger(text);
        break;
    case ClassifyTail::OffsetX:
        item.OffsetX = platform::LeadingInteger(text);
        break;
    case ClassifyTail::OffsetY:
        item.OffsetY = platform::LeadingInteger(text);
        break;
    }
}

double RoundedBound(double value, int decimals, int direction)
{
    // A negative number of decimals counts as none.
    const double scale = std::pow(10.0, std::max(0, decimals));
    const double scaled = value * scale;
    // A small tolerance keeps 0.3 from becoming 0.4 through 0.30000000000000004.
    double whole = direction < 0 ? std::floor(scaled + 1e-9) : direction > 0 ? std::ceil(scaled - 1e-9)
                                                                              : std::round(scaled);
    // Going through the text and back gives exactly the number a cell with this bound would be
    // read as, without the stray last bits of the division.
    double bound = platform::LeadingDecimal(RangeBoundText(whole / scale, decimals));
    // Rounding outward must not cut off the value itself, so a bound left on the wrong side moves
    // one more unit of the last decimal: 2.0000000005 rounded up without decimals first gives 2,
    // which lies below it, and then 3.
    if (direction > 0 && bound < value)
        bound = platform::LeadingDecimal(RangeBoundText((whole + 1) / scale, decimals));
    if (direction < 0 && bound > value)
        bound = platform::LeadingDecimal(RangeBoundText((whole - 1) / scale, decimals));
    return bound;
}

} // namespace

std::string BoundedFieldName(std::string_view name)
{
    std::string cp932;
    if (!platform::Utf8ToCp932(name, cp932))
        return std::string(name.substr(0, 11));
    std::size_t end = 0;
    while (end < cp932.size()) {
        const std::size_t width = platform::IsCp932LeadByte(static_cast<unsigned char>(cp932[end])) ? 2 : 1;
        // A two-byte character that would cross the limit is dropped whole: after five of them 10
        // bytes are used, a sixth would end at byte 12, and the name stops at 10.
        if (end + width > 11)
            break;
        end += width;
    }
    std::string utf8;
    platform::Cp932ToUtf8(std::string_view(cp932).substr(0, end), utf8);
    return utf8;
}

std::string RangeNumberFormat(int decimals)
{
    return "%0." + std::to_string(decimals) + "f";
}

std::string RangeBoundText(double value, int decimals)
{
    // The clamp also covers decimals read from a file or field definition; beyond 15 places a
    // double has no reliable digits for ordinary values.
    return platform::FixedText(value, std::clamp(decimals, 0, 15));
}

int CompareClassText(std::string_view a, std::string_view b)
{
    const std::string ka = Cp932Key(a);
    const std::string kb = Cp932Key(b);
    // Unsigned bytes, as the multibyte comparison orders them.
    const std::size_t common = std::min(ka.size(), kb.size());
    // The casts matter where char is signed: lead bytes from 0x81 up would otherwise be negative
    // and sort before ASCII.
    for (std::size_t i = 0; i < common; ++i)
        if (ka[i] != kb[i])
            return static_cast<unsigned char>(ka[i]) < static_cast<unsigned char>(kb[i]) ? -1 : 1;
    // When one text begins with the other, the shorter comes first: "AB" before "ABC".
    return ka.size() == kb.size() ? 0 : ka.size() < kb.size() ? -1 : 1;
}

std::string TrimBlanks(std::string_view text)
{
    // Only the space character counts, so tabs and full-width blanks stay. Text made of spaces
    // alone becomes empty.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

void SortClassItems(std::vector<ClassifyItem>& items, int fieldType)
{
    // Ranges need no case of their own, because they exist for numeric fields and order by their
    // lower bound. The sorts are stable, so classes with equal keys keep their relative order.
    if (IsNumericField(fieldType))
        std::stable_sort(items.begin(), items.end(),
                         [](const ClassifyItem& a, const ClassifyItem& b) { return a.Low < b.Low; });
    else
        std::stable_sort(items.begin(), items.end(),
                         [](const ClassifyItem& a, const ClassifyItem& b) { return CompareClassText(a.Text, b.Text) < 0; });
}

void SortClassItemsByNo(std::vector<ClassifyItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const ClassifyItem& a, const ClassifyItem& b) { return a.No < b.No; });
}

int FindTextClass(const std::vector<ClassifyItem>& items, std::string_view value)
{
    // Only the value looked for is trimmed; a class whose Text has outer blanks is not found. The
    // comparison must be the one SortClassItems uses, or the binary search goes astray.
    const std::string trimmed = TrimBlanks(value);
    const auto found = std::lower_bound(items.begin(), items.end(), trimmed, [](const ClassifyItem& item, const std::string& v) {
        return CompareClassText(item.Text, v) < 0;
    });
    if (found == items.end() || CompareClassText(found->Text, trimmed) != 0)
        return -1;
    return static_cast<int>(found - items.begin());
}

int FindNumberClass(const std::vector<ClassifyItem>& items, double value)
{
    const auto found = std::lower_bound(items.begin(), items.end(), value,
                                        [](const ClassifyItem& item, double v) { return item.Low < v; });
    // The search stops at the first Low not below the value, so equality still has to be checked.
    // It is exact, without tolerance, and NaN matches no class.
    if (found == items.end() || found->Low != value)
        return -1;
    return static_cast<int>(found - items.begin());
}

int FindRangeClass(const std::vector<ClassifyItem>& items, double value)
{
    // The last class starting at or below the value.
    const auto after = std::upper_bound(items.begin(), items.end(), value,
                                        [](double v, const ClassifyItem& item) { return v < item.Low; });
    // The list is empty or the value lies below its first range.
    if (after == items.begin())
        return -1;
    const int index = static_cast<int>(after - items.begin()) - 1;
    const ClassifyItem& item = items[static_cast<std::size_t>(index)];
    const bool last = index + 1 == static_cast<int>(items.size());
    // The upper bound is still checked, because edited bounds can leave gaps between ranges. With
    // ranges 0 to 10 and 10 to 20, the value 10 goes to the second, 20 also to the second because
    // it is the last, and 21 to none.
    if (value < item.High || (last && value == item.High))
        return index;
    return -1;
}

std::vector<double> RangeBounds(double minimum, double maximum, int n, int decimals)
{
    std::vector<double> bounds;
    if (n < 1)
        return bounds;
    // The top is raised by half a unit of the field's last decimal so that the
    // maximum falls inside the last half-open range; a whole half would swamp
    // the span of a field of small decimals and leave the upper classes empty.
    const double top = maximum + 0.5 * std::pow(10.0, -std::max(decimals, 0));
    // For 0 to 10 in five whole-number ranges the top is 10.5 and the width 2.1, which gives the
    // bounds 0, 2, 4, 6, 8 and 11.
    const double width = (top - minimum) / n;
    bounds.push_back(RoundedBound(minimum, decimals, -1));
    // Bounds may repeat but never fall. When the width is less than one unit, as for 0 to 1 in
    // five whole-number ranges, they become 0, 0, 1, 1, 1, 2, and here the ranges between equal
    // bounds take nothing.
    for (int i = 1; i < n; ++i)
        bounds.push_back(std::max(bounds.back(), RoundedBound(minimum + i * width, decimals, 0)));
    bounds.push_back(std::max(bounds.back(), RoundedBound(top, decimals, 1)));
    return bounds;
}

int RangeIndex(const std::vector<double>& bounds, double value)
{
    // No bounds or a single one leave no range, so the result is then -1.
    const int n = static_cast<int>(bounds.size()) - 1;
    for (int j = 0; j < n; ++j)
        if (bounds[j] <= value && value < bounds[j + 1])
            return j;
    // The loop treats each range as open at its top, so the highest bound is still unplaced here
    // and goes to the last range.
    if (n > 0 && value == bounds[n])
        return n - 1;
    return -1;
}

std::string ClassItemText(const ClassifyItem& item, int drawType, std::span<const ClassifyTail> tail)
{
    std::string text = std::to_string(item.No) + ",";
    if (drawType == 1) {
        // The format is the one "%0.Nf" keeps; only its decimals count.
        const int decimals = item.Text.size() > 3 ? platform::LeadingInteger(item.Text.substr(3)) : 0;
        // From "%0.3f" the part after the first three characters is "3f", which reads as three
        // decimals; a Text of three characters or fewer writes whole numbers.
        text += RangeBoundText(item.Low, decimals) + "," + RangeBoundText(item.High, decimals);
    } else {
        text += item.Text;
    }
    for (ClassifyTail field : tail)
        text += "," + TailText(item, field);
    return text;
}

ClassifyItem ParseClassItemText(std::string_view text, const ClassifySettings& settings,
                               std::span<const ClassifyTail> tail)
{
    ClassifyItem item;
    const std::vector<std::string_view> items = SplitAtCommas(text);
    const bool numeric = IsNumericField(settings.FieldType);
    item.No = platform::LeadingInteger(items[0]);
    std::size_t tailStart = 2;
    if (settings.DrawType == 1) {
        // The number format is not part of the text, so it is rebuilt from the layer's settings;
        // these must be filled in before its classes are parsed.
        item.Text = RangeNumberFormat(settings.FieldDecimal);
        if (numeric && items.size() > 1)
            item.Low = platform::LeadingDecimal(items[1]);
        if (numeric && items.size() > 2)
            item.High = platform::LeadingDecimal(items[2]);
        tailStart = 3;
    } else if (items.size() > 1) {
        // The tail has a fixed length, so what lies between it and No is the
        // value, commas and all.
        std::size_t valueEnd = items.size() > 1 + tail.size() ? items.size() - tail.size() : 2;
        // With the five fields of the point tail, "7,a,b,4,0,1,2,3" splits into eight items, so
        // valueEnd is 3, the value is "a,b" and Count is 4. If there are too few items for a full
        // tail, the value is the second item alone.
        std::string value(items[1]);
        for (std::size_t i = 2; i < valueEnd; ++i)
            value += "," + std::string(items[i]);
        item.Text = value;
        if (numeric)
            item.Low = platform::LeadingDecimal(item.Text);
        tailStart = valueEnd;
    }
    for (std::size_t i = 0; i < tail.size() && tailStart + i < items.size(); ++i)
        ReadTail(item, tail[i], items[tailStart + i]);
    return item;
}

std::vector<COLORREF> ClassRampColors(const CGradientStatic& bar, int count)
{
    std::vector<COLORREF> colors;
    double minimum = 0.0;
    double maximum = 0.0;
    bar.GetRange(minimum, maximum);
    // An interval of 0 to 100 with five rows has a step of 25. A single row has no step, which
    // also avoids dividing by zero.
    const double step = count > 1 ? (maximum - minimum) / (count - 1) : 0.0;
    double position = minimum;
    for (int row = 0; row < count; ++row) {
        // The steps may add up past the end; the last row is the maximum.
        if (maximum < position + 0.001)
            position = maximum;
        colors.push_back(bar.GetColor(position));
        position += step;
    }
    return colors;
}
