#pragma once
// The classes of a classified Shape layer and the rules every user of them
// shares: the layers that draw by them, the dialogs that make and count
// them and the work file that keeps them.
//
// A class is one value of the field (DrawType 0) or one value range of a
// numeric field (DrawType 1). A feature belongs to the class that names its
// value exactly, or to the range with Low <= v < High, the last range being
// closed at its High; a value that no class takes has no class (the layer
// draws it with its own style). Drawing and counting use the same lookups,
// so a feature is drawn in the class the dialog counted it in.
//
// Lists are kept sorted for the lookups: text classes by the CP932 bytes of
// Text, numeric classes by Low.

#include "platform/system/win_types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

class CGradientStatic;

// DBF field types as shapelib numbers them.
inline constexpr int kClassifyString = 0;
inline constexpr int kClassifyInteger = 1;
inline constexpr int kClassifyReal = 2;

struct ClassifyItem {
    int No = 0;         // shown and written order, 1 to n
    std::string Text;   // the value, or for ranges the bounds' number format
    double Low = 0.0;   // numeric value, or the range's lower bound
    double High = 0.0;  // the range's upper bound
    int Count = 0;      // records counted when the list was made
    int Style = 0;      // icon file index, fill style or line style by layer kind
    int Size = 0;       // image index in the icon file, or line width
    COLORREF Color = 0;
    COLORREF Color2 = 0;
    int Width2 = 0;
    int OffsetX = 0;
    int OffsetY = 0;
    std::vector<int> Records; // features of the class in the last drawing; never saved
};

// What every classified layer keeps about its field ("DrawType", "FieldNo",
// "FieldName", "FieldType", "FieldDecimal" in the work file).
struct ClassifySettings {
    int DrawType = 0; // 0 by value, 1 by ranges
    int FieldNo = -1;
    std::string FieldName; // UTF-8; at most 11 bytes in CP932
    int FieldType = 0;
    int FieldDecimal = 0;
};

inline bool IsNumericField(int fieldType)
{
    return fieldType == kClassifyInteger || fieldType == kClassifyReal;
}

// A DBF field name cut to 11 CP932 bytes at a character boundary.
std::string BoundedFieldName(std::string_view name);

// "%0.<decimals>f", the format ranges keep in Text.
std::string RangeNumberFormat(int decimals);
// A bound as the list shows it: `decimals` places, whatever the locale.
std::string RangeBoundText(double value, int decimals);

// Byte order of the CP932 forms (the order of sorted text classes).
int CompareClassText(std::string_view a, std::string_view b);
// Blanks (0x20) off both ends, as values are compared.
std::string TrimBlanks(std::string_view text);

// Numeric fields by Low, others by Text.
void SortClassItems(std::vector<ClassifyItem>& items, int fieldType);
void SortClassItemsByNo(std::vector<ClassifyItem>& items);

// The index of the class of a value in a sorted list, -1 for none.
int FindTextClass(const std::vector<ClassifyItem>& items, std::string_view value);
int FindNumberClass(const std::vector<ClassifyItem>& items, double value);
int FindRangeClass(const std::vector<ClassifyItem>& items, double value);

// The bounds of n equal ranges from minimum to maximum plus half a unit of
// the last decimal (0.5 for whole numbers, 0.0005 for three decimals) as the list
// shows them with `decimals` places (the field's own): the first rounded
// down, the last rounded up, so that the rounded ranges still hold every
// value. n + 1 bounds.
std::vector<double> RangeBounds(double minimum, double maximum, int n, int decimals);
// The range j with bounds[j] <= v < bounds[j + 1], the last closed; -1 for none.
int RangeIndex(const std::vector<double>& bounds, double value);

// The class colours of `count` rows sampled evenly from the bar's interval:
// the first row at its minimum, the last at its maximum (one row: the
// minimum).
std::vector<COLORREF> ClassRampColors(const CGradientStatic& bar, int count);

// The fields after the value part of a class element's text, by layer kind.
enum class ClassifyTail { Count, Style, Size, Color, Color2, Width2, OffsetX, OffsetY };
inline constexpr ClassifyTail kPointClassTail[] = {ClassifyTail::Count, ClassifyTail::Style, ClassifyTail::Size,
                                                  ClassifyTail::OffsetX, ClassifyTail::OffsetY};

// "No,Text,tail..." (DrawType 0) or "No,Low,High,tail..." with the bounds in
// the class's number format (DrawType 1). Colours are "0x%06x".
std::string ClassItemText(const ClassifyItem& item, int drawType, std::span<const ClassifyTail> tail);
// The reverse. A value holding commas is kept whole: the tail is taken from
// the end. Missing items read as 0.
ClassifyItem ParseClassItemText(std::string_view text, const ClassifySettings& settings,
                               std::span<const ClassifyTail> tail);
