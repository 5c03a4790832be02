#pragma once
// The layer of a Shape file of points (class code 101, "Shape Point"). Each
// point is drawn as one symbol of the layer's PointType: a geometric marker
// (1), a character of a symbol font (2), a cell of the program's symbol
// strip (3) or an image of an icon file (4). The layer keeps one choice per
// kind, so switching kinds keeps the others; it writes only the current
// kind's keys into its "Layer" element and reads them back as required keys
// (XmlElementMissing without one).
//
// Drawing: Draw sets the output device, BeginPointDraw makes the resources
// of the kind, one pass draws the records the index finds in the view, and
// EndPointDraw frees them again; between drawings the layer holds no
// drawing resource. The classified, mesh-tiled, GPX and NMEA point layers
// derive from it and reuse the set-up, the passes and the marker drawers.
// Sizes are pixels at the screen's resolution, scaled by the output
// device's vertical resolution over ScreenDpi.
//
// The symbol-strip set-up reports a failure in a message box titled
// "ErrorMesage"; nothing else here reports. User-interface thread only.

#include "viewer/shape/shp_file.h"
#include "viewer/shape/shp_point_cell.h"
#include "viewer/style/symbols/group_icon.h"

#include <QBrush>
#include <QFont>
#include <QPen>

#include <functional>
#include <optional>
#include <string>

class QPainter;

// What the point style dialog edits: a copy of the layer's symbol fields.
struct PointAttributeValues {
    int PointType = 1;
    int MarkerID = 0;
    int LineWidth = 1;
    int MarkerSize = 5;
    COLORREF LineColor = 0;
    COLORREF FillColor = 0;
    std::string FontFaceName;
    int FontCharID = 0;
    int FontSize = 16; // character height in pixels
    int Angle = 0;     // degrees, counter-clockwise
    COLORREF TextColor = 0;
    int BitmapID = 0;
    COLORREF SymbolColor = 0;     // replaces the strip's black
    COLORREF SymbolBackColor = 0; // replaces the strip's white
    int IconID = 0;
    int IconGroupIndex = 0; // program files: the icon group's position in the file
    std::string IconPath;
    std::string IconFileName;
    int IconOffsetX = 0;
    int IconOffsetY = 0;
};

// The point style dialog lives in the style module, which installs it at
// start-up; it edits the values in place and answers true after OK. Until
// one is installed, EditStyle changes nothing and answers FALSE.
using PointStyleEditor = std::function<bool(PointAttributeValues&)>;
void SetPointStyleEditor(PointStyleEditor editor);
// The point symbol dialog of the style module as such an editor.
PointStyleEditor DialogPointStyleEditor();

// The values of a layer's records, and all of them put back into records.
PointAttributeValues PointValuesOf(const VectorStyle& style, const PointStyle& symbol);
void ApplyPointValues(const PointAttributeValues& values, VectorStyle& style, PointStyle& symbol);

class CShpPoint : public CShpFile {
public:
    CShpPoint();
    ~CShpPoint() override;

    PointStyle Symbol;
    // Picture-file symbols (PointType 5), drawn only by the subclasses that
    // dispatch DrawPictureFiles.
    std::string PictureFileName;
    std::string PictureFolder;
    int PictureWidth = 32;
    int PictureHeight = 32;
    double PictureAngle = 0.0; // radians, as the picture is turned about its centre
    COLORREF PictureKeyColor = 0x806040;

    // FALSE for an empty path or when the data set does not open at all;
    // FileName becomes the path either way.
    BOOL Open(const std::string& path) override;
    // Draws the kind's pass into the printer when the view prints, else into
    // the back buffer, which is then shown. Returns 1.
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    // The point style dialog on a copy; after OK the new PointType and the
    // chosen kind's values. TRUE after OK.
    int EditStyle() override;


    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    int GetShapeType() override { return ShapeType; }
    // 1 with the record nearest to the point among those within 5 pixels,
    // after drawing it in the view's selection colours on OutputDC; else 0.
    int HitTestObject(CDrawCtrl* view, POINT point, int* object) override;
    // The record's first vertex; 0 when it cannot be read.
    int GetObjectPosition(int object, double* x, double* y) override;
    // The record's symbol in the view's selection colours on dc; 0 when the
    // record or (for strip symbols) the cell cannot be had.
    int DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object) override;

    // --- Drawing passes over the records in the view; TRUE when drawn.
    virtual BOOL DrawMarkers();
    virtual BOOL DrawFontSymbols();
    virtual BOOL DrawBitmapSymbols();
    virtual BOOL DrawIconFiles();
    virtual BOOL DrawPictureFiles();

    // Makes and selects the resources of the current PointType into
    // OutputDC; EndPointDraw, with the same PointType, frees them.
    void BeginPointDraw();
    void EndPointDraw();

    // Markers of radius r about (x, y), with the painter's pen and brush;
    // FALSE without a painter.
    static BOOL DrawMarkerCircle(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerTriangle(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerSquare(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerStar(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerTriangleDown(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerDiamond(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerCross(DeviceContext* dc, int x, int y, double r);
    static BOOL DrawMarkerCrossX(DeviceContext* dc, int x, int y, double r);
    // The drawer of a marker shape 0..7; FALSE for another shape.
    static BOOL DrawMarker(DeviceContext* dc, int shape, int x, int y, double r);

    // Cell 0..89 of the symbol strip with black and white replaced; empty
    // for another index or when the strip cannot be had (which shows
    // "hRes is NULL" or "hData is NULL").
    static PackedDib LoadSymbolCell(int index, COLORREF black, COLORREF white);
    // Every pixel of the colour (24 and 32 bits) or the first palette entry
    // equal to it (8 bits or fewer) takes the other colour.
    static void ReplaceDibColor(PackedDib& dib, COLORREF find, COLORREF put);

    // The text that writes character `code` of `font`: the symbol area of
    // the private-use plane when the font has the character there (symbol
    // fonts), else the Latin-1 character.
    static QString SymbolCharacter(const QFont& font, int code);
    // The font of a LOGFONT at that pixel height (negative: character height).
    static QFont FontFromLogFont(const LOGFONT& font, int height);

protected:
    // The keys from "PointType" on, of the current kind only; shared with
    // the layers that write their own head keys.
    void WritePointStyleXml(CXmlNode layer);
    void ReadPointStyleXml(CXmlNode layer);
    // The view's records meeting its world rectangle, in the index's order;
    // none when the view misses the layer's bounds.
    std::vector<int> RecordsInView(std::vector<platform::ShapeBox>* boxes = nullptr,
                                   std::vector<char>* readable = nullptr) const;
    // Device positions of what the passes draw: every vertex of the records
    // in view (of point records only when asked). Layers that keep their
    // points in memory give their own.
    virtual std::vector<POINT> DevicePointsInView(bool pointTypesOnly) const;
    // size * LOGPIXELSY of OutputDC / ScreenDpi, rounded.
    int ScaledToOutput(int size) const;
    // One character of the layer font whose cell has its middle at (x, y),
    // turned by Align.
    static void DrawSymbolCharacter(QPainter* painter, const QString& text, int height, int align, int x, int y);
    // The shared part of the hit-test feedback and the selection drawing.
    int DrawSelectedSymbol(CDrawCtrl* view, DeviceContext* dc, int x, int y, bool feedbackIcon);

    // Drawing resources, alive from BeginPointDraw to EndPointDraw.
    std::optional<QPen> DisplacedPen;
    std::optional<QBrush> DisplacedBrush;
    std::optional<QFont> DisplacedFont;
    std::optional<Qt::BGMode> DisplacedBackgroundMode;
    std::optional<QBrush> DisplacedBackground;
    QFont SymbolFont;
    LONG SavedFontHeight = 0;
    PackedDib SymbolCell;
    QImage SymbolImage; // the cell with its key colour transparent
    int SymbolWidth = 0;
    int SymbolHeight = 0;
    CGroupIcon IconGroup;
    const CIcon* CurrentIcon = nullptr;

private:
    QPainter* OutputPainter() const;
    void RestoreDisplaced(QPainter* painter);
};
