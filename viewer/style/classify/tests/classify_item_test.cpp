/*
 * Checks the plain functions behind a classification: the one-line text of a class and its
 * parsing, the search for the class of a value, the rounded bounds of ranges, and the order and
 * length limits of names. The tests run tables of cases and print the case name on failure. They
 * need neither a table file nor a dialog, since they work on items built in memory.
 */
#include "viewer/style/classify/classify_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Members not passed here keep the defaults of ClassifyItem, and the expected texts count on these
// being zero: "東京都" with only No, Count and Style set ends in ",14,2,0,0,0".
ClassifyItem Item(std::string text, double low = 0, double high = 0)
{
    ClassifyItem item;
    item.Text = std::move(text);
    item.Low = low;
    item.High = high;
    return item;
}

// The order is the order in the text after the value. "4,x,0,0,0,0x0000ff,3,0xabcdef" therefore
// reads as count 0, style 0, size 0, first colour, second width 3, second colour.
constexpr ClassifyTail kPolylineTail[] = {ClassifyTail::Count,  ClassifyTail::Style,  ClassifyTail::Size,
                                         ClassifyTail::Color,  ClassifyTail::Width2, ClassifyTail::Color2};

} // namespace

TEST(ClassifyItem, ElementTextRoundTrips)
{
    ClassifyItem range;
    range.No = 2;
    // A range holds its number format as Text, and the element text does not contain it. The
    // parser has to rebuild it from the decimals in the settings for the round trip to hold.
    range.Text = RangeNumberFormat(1);
    range.Low = 5.0;
    range.High = 7.5;
    range.Count = 40;
    range.Style = 3;
    range.Size = 1;
    range.OffsetY = -4;
    ClassifyItem value = Item("東京都");
    value.No = 3;
    value.Count = 14;
    value.Style = 2;
    // The value itself contains the separator, so the tail must be counted from the right. In
    // "1,a,b,c,5,0,0,9,0" the last five parts are the tail, the first is the number, and "a,b,c"
    // remains as the text.
    ClassifyItem comma = Item("a,b,c");
    comma.No = 1;
    comma.Count = 5;
    comma.OffsetX = 9;
    ClassifyItem coloured = Item("x");
    coloured.No = 4;
    coloured.Color = 0x0000FF;
    coloured.Color2 = 0xABCDEF;
    coloured.Width2 = 3;
    static const struct {
        const char* name;
        ClassifyItem item;
        ClassifySettings settings;
        std::span<const ClassifyTail> tail;
        const char* text;
    } cases[] = {
        {"range with one decimal", range, {1, 0, "v", kClassifyReal, 1}, kPointClassTail, "2,5.0,7.5,40,3,1,0,-4"},
        {"text value", value, {0, 0, "v", kClassifyString, 0}, kPointClassTail, "3,東京都,14,2,0,0,0"},
        {"a value holding commas stays whole", comma, {0, 0, "v", kClassifyString, 0}, kPointClassTail, "1,a,b,c,5,0,0,9,0"},
        {"colours in hexadecimal", coloured, {0, 0, "v", kClassifyString, 0}, kPolylineTail,
         "4,x,0,0,0,0x0000ff,3,0xabcdef"},
    };
    // Each case goes both ways, item to text and text to item, so a change to one direction alone
    // fails here.
    for (const auto& c : cases) {
        EXPECT_EQ(ClassItemText(c.item, c.settings.DrawType, c.tail), c.text) << c.name;
        const ClassifyItem back = ParseClassItemText(c.text, c.settings, c.tail);
        EXPECT_EQ(back.No, c.item.No) << c.name;
        EXPECT_EQ(back.Text, c.item.Text) << c.name;
        EXPECT_EQ(back.Low, c.item.Low) << c.name;
        EXPECT_EQ(back.High, c.item.High) << c.name;
        EXPECT_EQ(back.Count, c.item.Count) << c.name;
        EXPECT_EQ(back.Style, c.item.Style) << c.name;
        EXPECT_EQ(back.Size, c.item.Size) << c.name;
        EXPECT_EQ(back.Color, c.item.Color) << c.name;
        EXPECT_EQ(back.Color2, c.item.Color2) << c.name;
        EXPECT_EQ(back.Width2, c.item.Width2) << c.name;
        EXPECT_EQ(back.OffsetX, c.item.OffsetX) << c.name;
        EXPECT_EQ(back.OffsetY, c.item.OffsetY) << c.name;
    }
    // Numeric values take Low from their text; a short text reads as zeros.
    const ClassifyItem number = ParseClassItemText("1,12.5,3", {0, 0, "v", kClassifyReal, 0}, kPointClassTail);
    EXPECT_EQ(number.Low, 12.5);
    EXPECT_EQ(number.Count, 3);
    EXPECT_EQ(number.Style, 0);
}

TEST(ClassifyItem, ValuesMatchExactlyAndRangesAreHalfOpen)
{
    // Added out of order on purpose of the check: the expected indexes count in the sorted lists,
    // where A is 0 and C is 1, and likewise 10 is 0 and 20 is 1.
    std::vector<ClassifyItem> texts{Item("C"), Item("A")};
    SortClassItems(texts, kClassifyString);
    std::vector<ClassifyItem> numbers{Item("20", 20), Item("10", 10)};
    SortClassItems(numbers, kClassifyInteger);
    // The two ranges share the bound 10, which belongs to the second. The top of the last range
    // still counts as inside, so 20 gives class 1 while 21 gives -1.
    const std::vector<ClassifyItem> ranges{Item("", 0, 10), Item("", 10, 20)};
    static const struct {
        const char* name;
        int (*find)(const std::vector<ClassifyItem>&);
        int expected;
    } cases[] = {
        {"text A", [](const std::vector<ClassifyItem>& l) { return FindTextClass(l, "A"); }, 0},
        {"text between blanks", [](const std::vector<ClassifyItem>& l) { return FindTextClass(l, "  A "); }, 0},
        {"text B named by no class", [](const std::vector<ClassifyItem>& l) { return FindTextClass(l, "B"); }, -1},
        {"text D above all", [](const std::vector<ClassifyItem>& l) { return FindTextClass(l, "D"); }, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.find(texts), c.expected) << c.name;
    static const struct {
        const char* name;
        double value;
        int byValue;
        int byRange;
    } numeric[] = {
        {"5", 5, -1, 0},        {"10", 10, 0, 1},          {"15", 15, -1, 1},     {"20", 20, 1, 1},
        {"-3 below all", -3, -1, -1}, {"21 above all", 21, -1, -1}, {"9.999", 9.999, -1, 0},
    };
    for (const auto& c : numeric) {
        EXPECT_EQ(FindNumberClass(numbers, c.value), c.byValue) << c.name;
        EXPECT_EQ(FindRangeClass(ranges, c.value), c.byRange) << c.name;
    }
}

TEST(ClassifyItem, RangeBoundsAsShownHoldEveryValue)
{
    // The expected bounds come from adding half a unit of the last decimal to the maximum,
    // splitting evenly and rounding each bound. For 0..9 in 5 whole ranges the top is 9.5 and the
    // step 1.9, so 1.9, 3.8, 5.7, 7.6, 9.5 become 2, 4, 6, 8, 10. An empty table gives 0, 0.17,
    // 0.33, 0.5 and so 0, 0, 0, 1.
    static const struct {
        const char* name;
        double minimum;
        double maximum;
        int n;
        int decimals;
        std::vector<double> bounds;
    } cases[] = {
        {"0..9 in 5 whole ranges up to 9.5", 0, 9, 5, 0, {0, 2, 4, 6, 8, 10}},
        {"0..9 with one decimal up to 9.05", 0, 9, 5, 1, {0, 1.8, 3.6, 5.4, 7.2, 9.1}},
        {"top rounded up, not down", 0.04, 9.46, 2, 0, {0, 5, 10}},
        {"small real span up to 0.305", 0.1, 0.3, 2, 2, {0.1, 0.2, 0.31}},
        {"areas of three decimals up to 0.2415", 0.042, 0.241, 5, 3, {0.042, 0.082, 0.122, 0.162, 0.202, 0.242}},
        {"empty table", 0, 0, 3, 0, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const std::vector<double> bounds = RangeBounds(c.minimum, c.maximum, c.n, c.decimals);
        ASSERT_EQ(bounds.size(), c.bounds.size()) << c.name;
        for (std::size_t i = 0; i < bounds.size(); ++i)
            EXPECT_DOUBLE_EQ(bounds[i], c.bounds[i]) << c.name << " bound " << i;
        // Rounding may move the outer bounds, but never past the data: 0.04 becomes 0 and 9.46
        // ends below 10.
        EXPECT_GE(RangeIndex(bounds, c.minimum), 0) << c.name;
        EXPECT_GE(RangeIndex(bounds, c.maximum), 0) << c.name << ": the maximum has a class";
    }
    const std::vector<double> bounds = RangeBounds(0, 9, 5, 1);
    EXPECT_EQ(RangeIndex(bounds, 1.8), 1) << "an inner bound starts the next class";
}

TEST(ClassifyItem, TextClassesSortByCp932BytesAndNamesKeepElevenBytes)
{
    // Case counts in the byte order: "B" is 0x42 and "a" is 0x61, so the capital comes first.
    std::vector<ClassifyItem> items{Item("a"), Item("あ"), Item("B"), Item("ｱ")};
    SortClassItems(items, kClassifyString);
    // ASCII, then double-byte hiragana (0x82A0), then half-width katakana (0xB1).
    EXPECT_EQ(items[0].Text, "B");
    EXPECT_EQ(items[1].Text, "a");
    EXPECT_EQ(items[2].Text, "あ") << "0x82A0 before half-width 0xB1";
    EXPECT_EQ(items[3].Text, "ｱ");

    // The limit is 11 bytes in CP932, not 11 characters. Six hiragana take 12 bytes, and cutting
    // at 11 would split the sixth, so 10 bytes remain. With a leading "A" the same five fill the
    // 11 bytes exactly.
    EXPECT_EQ(BoundedFieldName("ABCDEFGHIJKLMN"), "ABCDEFGHIJK");
    EXPECT_EQ(BoundedFieldName("あいうえおか"), "あいうえお") << "5 double-byte characters, no half character";
    EXPECT_EQ(BoundedFieldName("Aあいうえおか"), "Aあいうえお");
    EXPECT_EQ(RangeNumberFormat(2), "%0.2f");
}
