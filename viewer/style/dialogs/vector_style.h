#pragma once
// The drawing settings that every vector layer carries (VectorStyle) and the
// symbol settings of the point layers (PointStyle). The layers hold them as
// members, draw with them and write them into their "Layer" element; the
// style dialogs edit a copy and hand it back on OK. The records have no
// behaviour of their own beyond the defaults of each layer kind and the rule
// that derives a polygon brush from its fill style.
//
// Colours are COLORREF (0x00BBGGRR). Sizes are pixels at 96 dots per inch,
// scaled to the output device when drawn. Pen styles and background modes
// keep the platform numbering: pen 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot; background 1 transparent, 2 opaque.

#include "platform/system/win_types.h"

#include <string>

// Brush styles of LOGBRUSH::lbStyle.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_HOLLOW = 1;
inline constexpr UINT BS_HATCHED = 2;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    LONG lbHatch = 0;
    friend bool operator==(const LOGBRUSH&, const LOGBRUSH&) = default;
};

// The font record as the work file and the label settings keep it. The face
// name is UTF-8 here; the files hold it as written.
struct LOGFONT {
    LONG lfHeight = 0; // negative: character height in pixels
    LONG lfWidth = 0;
    LONG lfEscapement = 0; // tenths of a degree, counter-clockwise
    LONG lfOrientation = 0;
    LONG lfWeight = 0; // 400 normal, 700 bold
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    std::string lfFaceName;
    friend bool operator==(const LOGFONT&, const LOGFONT&) = default;
};

struct VectorStyle {
    // Polylines: line style 0..14. Polygons keep their fill style 0..43 here
    // (work-file key "BrushStyle").
    int StyleID = 0;
    int PenStyle = 0;
    int PenWidth = 1;      // points: marker outline ("LineWidth")
    COLORREF PenColor = 0; // points: marker outline ("LineColor")
    COLORREF PenBColor = 0; // fill colour of the two-colour line styles
    int PenOption = 0;      // side or arrow placement of some line styles
    int PenBWidth = 0;      // fill width of line styles 7 and 12
    LOGBRUSH Brush;         // lbColor is "BrushColor"; points: marker fill
    COLORREF FrontColor = 0;   // strip symbols: replaces black
    COLORREF BrushBKColor = 0; // hatch background; strip symbols: replaces white
    int BrushBKMode = TRANSPARENT;
    COLORREF TextColor = 0; // labels and symbol-font glyphs
    int Align = 0;          // text layers: alignment; glyphs: rotation in degrees
    COLORREF BKColor = 0;
    int BKMode = TRANSPARENT;
    BYTE Shade = 0;
    int LineSlop = 0; // text layers only
    int OffsetX = 0;
    int OffsetY = 0;
    BYTE GlyphBase = 33; // character code of glyph 0 of a symbol font
    LOGFONT Font;
    friend bool operator==(const VectorStyle&, const VectorStyle&) = default;
};

// Symbol kinds of PointStyle::PointType.
enum class PointSymbolKind : int {
    Marker = 1,
    FontGlyph = 2,
    StripBitmap = 3,
    IconFile = 4,
    PictureFile = 5, // drawn by the layers that override the picture pass
};

struct PointStyle {
    int PointType = static_cast<int>(PointSymbolKind::Marker);
    // One symbol per kind, each written as "PointID" while its kind is chosen,
    // so switching kinds keeps the others' choice.
    int MarkerPointID = 0; // marker shape 0..7
    int MarkerSize = 5;     // marker radius in pixels
    int GlyphPointID = 64; // glyph index; drawn as GlyphBase + GlyphPointID
    int BitmapPointID = 0; // 16 x 16 cell 0..89 of the symbol strip
    int IconPointID = 0;   // image index within the icon file (its icon group for a program file)
    int IconGroupIndex = 0; // program files: position of the icon group among the file's groups
    std::string IconPath;     // folder the icon was chosen from; empty for a single file
    std::string IconFileName; // full path of the icon file
    int IconOffsetX = 0;
    int IconOffsetY = 0;
    friend bool operator==(const PointStyle&, const PointStyle&) = default;
};

// The defaults the layer constructors set. Fields a layer kind does not use
// keep the record's zero values.
VectorStyle PointLayerStyle();
VectorStyle PolygonLayerStyle();
VectorStyle PolylineLayerStyle();
// The icon paths lie in the program's "icon16" folder.
PointStyle PointLayerSymbol();

// A polygon's brush from its fill style (StyleID): 0 solid, 1 hollow, any
// other style hatched; the hatch is always the style minus 2 (styles 2..7
// are the six hatches, 8..43 the pattern cells, drawn by the layer).
void ApplyFillStyle(VectorStyle& style);
