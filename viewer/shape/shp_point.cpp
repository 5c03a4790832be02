/*
 * Draws a layer of point records as one of four kinds of symbol (marker, font character, bitmap
 * cell or icon), edits and stores that symbol, and finds the point under the mouse.
 * Symbol.PointType selects the kind, and the drawing, legend, selection, style editing and XML
 * code each switch on it, so a new kind needs a case in every one of them. The looks are shared
 * between Style (pens, colours, font) and Symbol (numbers, sizes, icon files). Hit testing asks
 * the base class for candidate records, then checks their coordinates itself and marks the nearest
 * one.
 */
#include "viewer/shape/shp_point.h"

#include "platform/system/number_text.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/layer/work_file_context.h"
#include "viewer/style/dialogs/style_editing.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace {

// A local static is built at its first use, so an editor can be registered at any point of
// start-up. It is empty until SetPointStyleEditor fills it, and EditStyle then answers FALSE.
PointStyleEditor& StyleEditor()
{
    static PointStyleEditor editor;
    return editor;
}

// False for an empty path and also for a folder, so the icon code below loads only from an actual
// file.
bool FileExists(const std::string& path)
{
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

} // namespace

void SetPointStyleEditor(PointStyleEditor editor)
{
    StyleEditor() = std::move(editor);
}

CShpPoint::CShpPoint()
{
    Index = 101;
    LayerKind = 101;
    LegendImage = 0;
    Name = "Shape Point";
    ShapeType = SHPT_POINT;
    // These defaults cover all four kinds. Reading XML or editing replaces only the fields of the
    // chosen kind, so the others keep what is set here.
    Style = PointLayerStyle();
    Symbol = PointLayerSymbol();
    // The folder names are joined without a separator, so both GetProgramFolder and
    // GetMapDataFolder have to end with one.
    const std::string program = GetProgramFolder();
    PictureFileName = program + "photo/Boat.png";
    PictureFolder = program + "photo";
    FileName = "JapanCityP";
    SavePath = GetMapDataFolder() + "JapanMap";
}

CShpPoint::~CShpPoint()
{
    IconGroup.Clear();
}

BOOL CShpPoint::Open(const std::string& path)
{
    return OpenLayerData(path);
}

int CShpPoint::Draw(CDrawCtrl* view)
{
    if (!view)
        return 1;
    // Must come first: it sets OutputDC and the device scale for the printer or the back buffer.
    const bool printing = SetDrawTarget(view);
    BeginPointDraw();
    switch (Symbol.PointType) {
    case 1:
        DrawMarkers();
        break;
    case 2:
        DrawFontSymbols();
        break;
    case 3:
        DrawBitmapSymbols();
        break;
    case 4:
        DrawIconFiles();
        break;
    default:
        break;
    }
    // On the screen the symbols have gone to the back buffer and appear only with this copy; when
    // printing they went straight to the printer's device. An unknown PointType draws nothing, but
    // the buffer is still shown.
    if (!printing)
        view->BlitBuffer();
    EndPointDraw();
    return 1;
}

// Draws one sample of the symbol in the legend's rectangle, at sizes of its own rather than the
// layer's, so that a large map symbol does not burst the row.
void CShpPoint::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    // The middle of the rectangle moved left by two screen-scaled pixels: from 0 to 20 this gives
    // 8 at scale 1 and 7 at scale 1.5.
    const int x = TruncToInt((rect.left + rect.right) / 2 - 2 * ScreenScale);
    const int y = (rect.top + rect.bottom) / 2;
    const int left = TruncToInt(rect.left - 2 * ScreenScale);
    const int top = TruncToInt(rect.top + ScreenScale);
    painter->save();
    switch (Symbol.PointType) {
    case 1:
        painter->setPen(QPen(ColorFromRef(Style.PenColor), 1));
        painter->setBrush(QBrush(ColorFromRef(Style.Brush.lbColor)));
        // Sizes above 7 are drawn as 7, smaller ones as they are: 12 becomes 7, 5 stays 5.
        DrawMarker(dc, Symbol.MarkerPointID, x, y, std::min(Symbol.MarkerSize, 7));
        break;
    case 2:
        // The height is fixed at -14 whatever lfHeight says; a negative height in a LOGFONT means
        // the character height without the internal leading.
        painter->setFont(FontFromLogFont(Style.Font, -14));
        painter->setBackgroundMode(Style.BKMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        painter->setBackground(ColorFromRef(Style.BKColor));
        painter->setPen(ColorFromRef(Style.TextColor));
        DrawSymbolCharacter(painter, SymbolCharacter(painter->font(), Style.GlyphBase + Symbol.GlyphPointID), -14,
                            Style.Align, x, y);
        break;
    case 3: {
        const QImage cell = DibToImage(LoadSymbolCell(Symbol.BitmapPointID, Style.FrontColor, Style.BrushBKColor),
                                       kSymbolKeyColor);
        // The source rectangle starts at (1, 1), which leaves out the cell's first row and column.
        if (!cell.isNull())
            painter->drawImage(QPoint(left, top), cell, QRect(1, 1, 14, 14));
        break;
    }
    case 4:
        // The icons are loaded for this one drawing and dropped right after it. That leaves the
        // group empty again, which this condition and the one in DrawSelectedSymbol rely on.
        if (IconGroup.Images.empty() && FileExists(Symbol.IconFileName)) {
            IconGroup.LoadSymbolFile(Symbol.IconFileName, Symbol.IconGroupIndex);
            IconGroup.Current = Symbol.IconPointID;
            IconGroup.Draw(dc, left, top, rect.right - rect.left, rect.bottom - rect.top);
            IconGroup.Clear();
        }
        break;
    default:
        break;
    }
    painter->restore();
}

// Packs the editable part of a style into the flat record the editors work on; ApplyPointValues is
// its exact reverse, so a field added to one has to be added to the other. The font height changes
// sign on the way: lfHeight -14 is shown as size 14. The angle is kept in Style.Align.
PointAttributeValues PointValuesOf(const VectorStyle& style, const PointStyle& symbol)
{
    PointAttributeValues values;
    values.PointType = symbol.PointType;
    values.MarkerID = symbol.MarkerPointID;
    values.LineWidth = style.PenWidth;
    values.MarkerSize = symbol.MarkerSize;
    values.LineColor = style.PenColor;
    values.FillColor = style.Brush.lbColor;
    values.FontFaceName = style.Font.lfFaceName;
    values.FontCharID = symbol.GlyphPointID;
    values.FontSize = -style.Font.lfHeight;
    values.Angle = style.Align;
    values.TextColor = style.TextColor;
    values.BitmapID = symbol.BitmapPointID;
    values.SymbolColor = style.FrontColor;
    values.SymbolBackColor = style.BrushBKColor;
    values.IconID = symbol.IconPointID;
    values.IconGroupIndex = symbol.IconGroupIndex;
    values.IconPath = symbol.IconPath;
    values.IconFileName = symbol.IconFileName;
    values.IconOffsetX = symbol.IconOffsetX;
    values.IconOffsetY = symbol.IconOffsetY;
    return values;
}

// Writes the fields of all four kinds, whatever PointType says. Style fields that the record does
// not carry, such as Shade or BKMode, are left as they were.
void ApplyPointValues(const PointAttributeValues& values, VectorStyle& style, PointStyle& symbol)
{
    symbol.PointType = values.PointType;
    symbol.MarkerPointID = values.MarkerID;
    style.PenWidth = values.LineWidth;
    symbol.MarkerSize = values.MarkerSize;
    style.PenColor = values.LineColor;
    style.Brush.lbColor = values.FillColor;
    style.Font.lfFaceName = values.FontFaceName;
    symbol.GlyphPointID = values.FontCharID;
    style.Font.lfHeight = -values.FontSize;
    style.Align = values.Angle;
    style.TextColor = values.TextColor;
    symbol.BitmapPointID = values.BitmapID;
    style.FrontColor = values.SymbolColor;
    style.BrushBKColor = values.SymbolBackColor;
    symbol.IconPointID = values.IconID;
    symbol.IconGroupIndex = values.IconGroupIndex;
    symbol.IconPath = values.IconPath;
    symbol.IconFileName = values.IconFileName;
    symbol.IconOffsetX = values.IconOffsetX;
    symbol.IconOffsetY = values.IconOffsetY;
}

// Adapts the style dialog to the editor interface by way of a temporary style and symbol. `values`
// is rewritten only when the dialog is accepted, so a cancelled edit leaves the caller's record
// unchanged. Fields outside the record start from the structures' defaults in the dialog, not from
// the layer.
PointStyleEditor DialogPointStyleEditor()
{
    return [](PointAttributeValues& values) {
        VectorStyle style;
        PointStyle symbol;
        ApplyPointValues(values, style, symbol);
        if (!EditPointStyle(nullptr, style, symbol))
            return false;
        values = PointValuesOf(style, symbol);
        return true;
    };
}

// Returns TRUE when the editor accepted. Only the fields of the chosen kind are taken over, which
// is why ApplyPointValues is not used here: if the user changes the marker size and then settles
// on a bitmap (kind 3), the bitmap number and its two colours change and the marker size stays as
// it was.
int CShpPoint::EditStyle()
{
    const PointStyleEditor& editor = StyleEditor();
    if (!editor)
        return FALSE;
    PointAttributeValues values = PointValuesOf(Style, Symbol);
    if (!editor(values))
        return FALSE;
    Symbol.PointType = values.PointType;
    switch (values.PointType) {
    case 1:
        Symbol.MarkerPointID = values.MarkerID;
        Style.PenWidth = values.LineWidth;
        Symbol.MarkerSize = values.MarkerSize;
        Style.PenColor = values.LineColor;
        Style.Brush.lbColor = values.FillColor;
        break;
    case 2:
        Style.Font.lfFaceName = values.FontFaceName;
        Symbol.GlyphPointID = values.FontCharID;
        Style.Font.lfHeight = -values.FontSize;
        Style.Align = values.Angle;
        Style.TextColor = values.TextColor;
        break;
    case 3:
        Symbol.BitmapPointID = values.BitmapID;
        Style.FrontColor = values.SymbolColor;
        Style.BrushBKColor = values.SymbolBackColor;
        break;
    case 4:
        Symbol.IconPointID = values.IconID;
        Symbol.IconGroupIndex = values.IconGroupIndex;
        Symbol.IconPath = values.IconPath;
        Symbol.IconFileName = values.IconFileName;
        Symbol.IconOffsetX = values.IconOffsetX;
        Symbol.IconOffsetY = values.IconOffsetY;
        break;
    default:
        break;
    }
    return TRUE;
}

void CShpPoint::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = AppendLayerHead(document, parent);
    WritePointStyleXml(layer);
}

// Writes the kind first and then only that kind's keys. Several keys mean different fields by
// kind: "PointID" is the marker, character, bitmap or icon number, "BKColor" is Style.BKColor for
// characters but Style.BrushBKColor for bitmaps, and "OffsetX" and "OffsetY" belong to the text or
// to the icon.
void CShpPoint::WritePointStyleXml(CXmlNode layer)
{
    AppendXmlInt(layer, "PointType", Symbol.PointType);
    switch (Symbol.PointType) {
    case 1:
        AppendXmlInt(layer, "PointID", Symbol.MarkerPointID);
        // The key is spelled "MakerSize" in ReadPointStyleXml too; changing it would lose the size
        // in existing work files.
        AppendXmlInt(layer, "MakerSize", Symbol.MarkerSize);
        AppendXmlInt(layer, "LineWidth", Style.PenWidth);
        AppendXmlColor(layer, "LineColor", Style.PenColor);
        AppendXmlColor(layer, "BrushColor", Style.Brush.lbColor);
        break;
    case 2:
        AppendXmlInt(layer, "PointID", Symbol.GlyphPointID);
        AppendXmlText(layer, "lfFaceName", Style.Font.lfFaceName);
        AppendXmlInt(layer, "lfHeight", Style.Font.lfHeight);
        AppendXmlInt(layer, "lfEscapement", Style.Font.lfEscapement);
        AppendXmlInt(layer, "lfWeight", Style.Font.lfWeight);
        AppendXmlInt(layer, "lfItalic", Style.Font.lfItalic);
        AppendXmlInt(layer, "lfUnderline", Style.Font.lfUnderline);
        AppendXmlInt(layer, "lfStrikeOut", Style.Font.lfStrikeOut);
        AppendXmlColor(layer, "TextColor", Style.TextColor);
        AppendXmlColor(layer, "BKColor", Style.BKColor);
        AppendXmlInt(layer, "Align", Style.Align);
        AppendXmlInt(layer, "BKMode", Style.BKMode);
        AppendXmlInt(layer, "Shade", Style.Shade);
        AppendXmlInt(layer, "OffsetX", Style.OffsetX);
        AppendXmlInt(layer, "OffsetY", Style.OffsetY);
        break;
    case 3:
        AppendXmlInt(layer, "PointID", Symbol.BitmapPointID);
        AppendXmlColor(layer, "FrontColor", Style.FrontColor);
        AppendXmlColor(layer, "BKColor", Style.BrushBKColor);
        break;
    case 4:
        AppendXmlText(layer, "IconPath", Symbol.IconPath);
        AppendXmlText(layer, "IconFileName", Symbol.IconFileName);
        AppendXmlInt(layer, "PointID", Symbol.IconPointID);
        AppendXmlInt(layer, "OffsetX", Symbol.IconOffsetX);
        AppendXmlInt(layer, "OffsetY", Symbol.IconOffsetY);
        // Only a program file has groups; elements of .ico files stay as
        // they always were.
        if (IsIconModulePath(Symbol.IconFileName))
            AppendXmlInt(layer, "IconGroup", Symbol.IconGroupIndex);
        break;
    default:
        break;
    }
}

// Restores the settings only; the data set is not opened here. Name and Index, which
// AppendLayerHead also writes, are not read back and keep their current values.
void CShpPoint::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    FileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    ReadPointStyleXml(layer);
}

void CShpPoint::ReadPointStyleXml(CXmlNode layer)
{
    // Has to be read before the rest, because it decides which field a shared key such as
    // "PointID" goes to.
    Symbol.PointType = ReadXmlInt(layer, "PointType");
    switch (Symbol.PointType) {
    case 1:
        Symbol.MarkerPointID = ReadXmlInt(layer, "PointID");
        // Sizes, widths and offsets are read with limits, since they come from a file that may be
        // damaged or edited by hand and go on to the drawing code.
        Symbol.MarkerSize = ReadXmlInt(layer, "MakerSize", 0, kMaxXmlDrawSize);
        Style.PenWidth = ReadXmlInt(layer, "LineWidth", 0, kMaxXmlDrawSize);
        Style.PenColor = ReadXmlColor(layer, "LineColor");
        Style.Brush.lbColor = ReadXmlColor(layer, "BrushColor");
        break;
    case 2:
        Symbol.GlyphPointID = ReadXmlInt(layer, "PointID");
        Style.Font.lfFaceName = ReadXmlText(layer, "lfFaceName");
        Style.Font.lfHeight = ReadXmlInt(layer, "lfHeight", -kMaxXmlDrawSize, kMaxXmlDrawSize);
        // Escapement is in tenths of a degree, so the limits are one full turn either way; 900 is
        // a quarter turn.
        Style.Font.lfEscapement = ReadXmlInt(layer, "lfEscapement", -3600, 3600);
        Style.Font.lfWeight = ReadXmlInt(layer, "lfWeight", 0, 1000);
        Style.Font.lfItalic = static_cast<BYTE>(ReadXmlInt(layer, "lfItalic"));
        Style.Font.lfUnderline = static_cast<BYTE>(ReadXmlInt(layer, "lfUnderline"));
        Style.Font.lfStrikeOut = static_cast<BYTE>(ReadXmlInt(layer, "lfStrikeOut"));
        Style.TextColor = ReadXmlColor(layer, "TextColor");
        Style.BKColor = ReadXmlColor(layer, "BKColor");
        Style.Align = ReadXmlInt(layer, "Align");
        Style.BKMode = ReadXmlInt(layer, "BKMode");
        Style.Shade = static_cast<BYTE>(ReadXmlInt(layer, "Shade"));
        Style.OffsetX = ReadXmlInt(layer, "OffsetX", -kMaxXmlDrawSize, kMaxXmlDrawSize);
        Style.OffsetY = ReadXmlInt(layer, "OffsetY", -kMaxXmlDrawSize, kMaxXmlDrawSize);
        break;
    case 3:
        Symbol.BitmapPointID = ReadXmlInt(layer, "PointID");
        Style.FrontColor = ReadXmlColor(layer, "FrontColor");
        Style.BrushBKColor = ReadXmlColor(layer, "BKColor");
        break;
    case 4:
        Symbol.IconPath = WorkFileContext::ResolvePath(ReadXmlText(layer, "IconPath"));
        Symbol.IconFileName = WorkFileContext::ResolvePath(ReadXmlText(layer, "IconFileName"));
        Symbol.IconPointID = ReadXmlInt(layer, "PointID");
        Symbol.IconOffsetX = ReadXmlInt(layer, "OffsetX", -kMaxXmlDrawSize, kMaxXmlDrawSize);
        Symbol.IconOffsetY = ReadXmlInt(layer, "OffsetY", -kMaxXmlDrawSize, kMaxXmlDrawSize);
        // Optional: work files before program-file icons drew have none.
        Symbol.IconGroupIndex = 0;
        // A missing element leaves the 0 just set, so a group number from an earlier read cannot
        // survive.
        if (const CXmlNode group = layer.Child("IconGroup"))
            Symbol.IconGroupIndex = platform::LeadingInteger(group.Text());
        break;
    default:
        break;
    }
}

// Gives the first vertex of a record in world coordinates. On 0 (nothing open, an unreadable
// record, or one without vertices) x and y are not touched, so the caller has to test the result
// or set them beforehand.
int CShpPoint::GetObjectPosition(int object, double* x, double* y)
{
    if (!ShpHandle || !x || !y)
        return 0;
    platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), object));
    if (!shape || shape->nVertices < 1)
        return 0;
    *x = shape->padfX[0];
    *y = shape->padfY[0];
    return 1;
}

// Finds the point nearest to the mouse within 5 pixels along each axis, stores its record number
// and marks it on the output device. The area is a square, so a point about 7 pixels away in a
// corner still counts. On 0 `object` is left unchanged.
int CShpPoint::HitTestObject(CDrawCtrl* view, POINT point, int* object)
{
    if (!view || !object || !ShpHandle)
        return 0;
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
    if (!DeviceBoxToWorld(view, point, 5, left, bottom, right, top))
        return 0;
    double mouseX = 0.0;
    double mouseY = 0.0;
    view->DeviceToWorld(point.x, point.y, &mouseX, &mouseY);

    double nearest = 9999999.0;
    // Record numbers start at 0, so any negative value can stand for no hit.
    int found = -9999;
    for (int record : QueryShapeIds(left, bottom, right, top)) {
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), record));
        if (!shape || shape->nVertices < 1)
            continue;
        const double x = shape->padfX[0];
        const double y = shape->padfY[0];
        // The index answers by tree node, which may reach well beyond the box.
        if (x < left || x > right || y < bottom || y > top)
            continue;
        const double distance = std::hypot(x - mouseX, y - mouseY);
        // The strict comparison lets the first of several points at the same place win, in the
        // order QueryShapeIds returns them.
        if (distance < nearest) {
            nearest = distance;
            found = record;
        }
    }
    if (found < 0)
        return 0;
    *object = found;
    double x = 0.0;
    double y = 0.0;
    GetObjectPosition(found, &x, &y);
    int px = 0;
    int py = 0;
    view->WorldToDevice(x, y, &px, &py);
    // Without an output device the hit is still reported, only without a mark.
    if (OutputDC)
        DrawSelectedSymbol(view, OutputDC, px, py, true);
    return 1;
}

int CShpPoint::DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object)
{
    double x = 0.0;
    double y = 0.0;
    if (!view || !GetObjectPosition(object, &x, &y))
        return 0;
    int px = 0;
    int py = 0;
    view->WorldToDevice(x, y, &px, &py);
    return DrawSelectedSymbol(view, dc, px, py, false);
}

// Draws the layer's symbol over a selected point in the view's selection colours, x and y being
// device pixels. The result is 0 only when the bitmap cell cannot be loaded; a device without a
// painter still gives 1. `feedbackIcon` matters for icon symbols alone, where a hit test shows a
// fixed program icon and a lasting selection the layer's own.
int CShpPoint::DrawSelectedSymbol(CDrawCtrl* view, DeviceContext* dc, int x, int y, bool feedbackIcon)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return 1;
    const COLORREF line = view->SelObjLineColor;
    const COLORREF fill = view->SelObjBrushColor;
    int result = 1;
    painter->save();
    switch (Symbol.PointType) {
    case 1:
        painter->setPen(QPen(ColorFromRef(line), 1));
        painter->setBrush(QBrush(ColorFromRef(fill)));
        DrawMarker(dc, Symbol.MarkerPointID, x, y, Symbol.MarkerSize);
        break;
    case 2:
        painter->setFont(FontFromLogFont(Style.Font, -14));
        painter->setPen(ColorFromRef(line));
        painter->setBackgroundMode(Style.BKMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        painter->setBackground(ColorFromRef(fill));
        DrawSymbolCharacter(painter, SymbolCharacter(painter->font(), Style.GlyphBase + Symbol.GlyphPointID), -14,
                            Style.Align, x, y);
        break;
    case 3: {
        // The selection colours are passed in when the cell is loaded. The 14-pixel piece is
        // centred across the point but sits two pixels low: for a point at (100, 100) it starts at
        // (93, 95).
        const QImage cell = DibToImage(LoadSymbolCell(Symbol.BitmapPointID, line, fill), kSymbolKeyColor);
        if (cell.isNull())
            result = 0;
        else
            painter->drawImage(QPoint(x - 7, y - 5), cell, QRect(1, 1, 14, 14));
        break;
    }
    case 4:
        if (feedbackIcon) {
            CGroupIcon icon;
            // Drawn at 16 by 16 pixels, so subtracting 8 centres it on the point.
            if (icon.LoadFile(ProgramIconPath(kFeedbackIconResource)))
                icon.Draw(dc, x - 8, y - 8, 16, 16);
        } else if (IconGroup.Images.empty() && FileExists(Symbol.IconFileName)) {
            IconGroup.LoadSymbolFile(Symbol.IconFileName, Symbol.IconGroupIndex);
            IconGroup.Current = Symbol.IconPointID;
            // Drawn in its own size, centred: a 32 by 32 icon at (100, 100) starts at (84, 84). If
            // the group has no current icon, nothing is drawn and the result stays 1.
            if (const CIcon* icon = IconGroup.GetCurrentIcon())
                icon->Draw(dc, x - icon->Width / 2, y - icon->Height / 2, icon->Width, icon->Height);
            IconGroup.Clear();
        }
        break;
    default:
        break;
    }
    painter->restore();
    return result;
}
