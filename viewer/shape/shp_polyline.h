#pragma once
// The layer of a Shape file of lines (class code 102). It draws the lines
// that meet the view in one of the fifteen line styles of its StyleID
// (line_styles.h), draws the style's sample in the legend, exchanges the
// style with the polyline style dialog, finds and highlights the line under
// the mouse, and keeps its settings in its "Layer" element.
//
// It is the base of the classified, mesh-tiled and GPS/NMEA track layers:
// they override the eight passes (each one StyleID family), and inherit the
// pens, the highlight drawing DrawStyledPolyline and the segment
// decorations. A pass draws on OutputDC through TargetView's transform with
// the drawing objects that CreateStylePens made; every drawing operation
// restores the painter's pen and brush before it returns.
//
// Nothing here shows a message: failures are results (Open FALSE, a pass 0).
// User-interface thread only.

#include "viewer/shape/line_styles.h"
#include "viewer/shape/shp_file.h"

#include <functional>
#include <initializer_list>
#include <vector>

class QPainter;
class QRectF;

class CShpPolyline : public CShpFile {
public:
    CShpPolyline();
    ~CShpPolyline() override;

    BOOL Open(const std::string& path) override;
    // Draws every line that meets the view; 1 whatever the pass answered.
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    // Runs the style dialog on a copy of the style and takes back the fields
    // it edits: TRUE after OK, FALSE after Cancel with the layer unchanged.
    int EditStyle() override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetShapeType() override { return ShapeType; }
    // 0 when the view gives the mouse no world box (either y orientation
    // is fine); otherwise 1,
    // with the index of the first line whose segment band (4 pixels to each
    // side) holds the point written and that line highlighted on OutputDC.
    int HitTestObject(CDrawCtrl* view, POINT point, int* object) override;
    // Centre of the shape's bounding box; 0 when it cannot be read.
    int GetObjectPosition(int object, double* x, double* y) override;
    int DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object) override;

    // --- Drawing objects and passes -------------------------------------
    virtual void CreateStylePens();
    virtual void DeleteStylePens();
    // The passes answer 0 when the view misses the layer, else 1.
    virtual int DrawPlainLines();         // styles 0 to 4
    virtual int DrawDashedCoreLines();    // 5
    virtual int DrawOffsetLines();        // 7
    virtual int DrawThreePenLines();      // 8
    virtual int DrawTwoPenLines();        // 9
    virtual int DrawFilledDoubleLines();  // 12
    virtual int DrawArrowLines();         // 13
    virtual int DrawDecoratedLines();     // 6, 10, 11, 14
    // The highlight of one line in the layer's StyleID with its own objects
    // (W is ScaledPenWidth, which the hit test and the selection set).
    virtual void DrawStyledPolyline(DeviceContext* dc, const POINT* points, int count);

    // --- Segment decorations (device pixels) ------------------------------
    int DrawSegment(DeviceContext* dc, int x1, int y1, int x2, int y2);
    int DrawSegmentTwoPens(DeviceContext* dc, int x1, int y1, int x2, int y2);
    int DrawSegmentBand(DeviceContext* dc, int x1, int y1, int x2, int y2, int width);
    int DrawSegmentMarks(DeviceContext* dc, int x1, int y1, int x2, int y2, int width);
    int DrawSegmentArrows(DeviceContext* dc, int x1, int y1, int x2, int y2, int kind);
    int DrawSegmentSemicircles(DeviceContext* dc, int x1, int y1, int x2, int y2);
    int DrawSegmentSideTicks(DeviceContext* dc, int x1, int y1, int x2, int y2);
    int DrawSegmentTicks(DeviceContext* dc, int x1, int y1, int x2, int y2);
    // 0 when the segment has a length but is shorter than one wave.
    int DrawSegmentWave(DeviceContext* dc, int x1, int y1, int x2, int y2);
    // The decoration that styles 6, 10, 11 and 14 put along each segment;
    // nothing for another style.
    void DrawSegmentDecoration(DeviceContext* dc, int style, POINT a, POINT b);

    // The drawing objects of the current drawing (empty between drawings).
    StylePens Pens;

protected:
    // The pass of the layer's line style (nothing for a style outside 0..14).
    void RunStylePass();
    // One line part in device points, with its record.
    struct DevicePart {
        const SHPObject* shape = nullptr;
        std::vector<POINT> points;
        bool closed = false; // first and last vertex equal in world coordinates
        int partIndex = 0;   // the part's number in the record
    };
    // The frame of every pass: the candidates of the view that are large
    // enough, read, their parts of two points or more converted; `drawShape`
    // gets each shape's parts. 0 when the view misses the layer's bounds.
    using ShapeDrawer = std::function<void(const SHPObject* shape, const std::vector<DevicePart>& parts)>;
    int ForEachViewShape(const ShapeDrawer& drawShape);
    // A pass on OutputDC's painter, which gets its state back: `paint` gets
    // each shape as ForEachViewShape gives it. 0 without a painter.
    using ShapePainter =
        std::function<void(QPainter& painter, const SHPObject* shape, const std::vector<DevicePart>& parts)>;
    int PaintViewShapes(const ShapePainter& paint);
    // The pass that draws every part with each pen in turn.
    int PaintPenLines(std::initializer_list<const StylePen*> pens);
    // While set, the passes draw these records instead of the view's (the
    // classified layer's classes), without testing the layer's bounds.
    const std::vector<int>* PassRecords = nullptr;
    // With `box`, the parts whose box misses it are left out unconverted;
    // with `reduceTo` too, each part's runs of vertices beyond one side of
    // it keep only their first and last vertex (see LineOutsideReducible);
    // with `tailOnly`, only those past the part's last segment that may
    // meet it (see LineTailReducible).
    std::vector<DevicePart> DeviceParts(const SHPObject* shape, const QRectF* box = nullptr,
                                        const QRectF* reduceTo = nullptr, bool tailOnly = false) const;
    // Set by a pass whose every pen lets DeviceParts reduce what lies
    // beyond the device.
    bool ReducesOutside = false;
    // Set instead by a pass whose pens let it reduce only the tail of each
    // part, beyond the device grown by TailReach pixels.
    bool ReducesTail = false;
    double TailReach = 0.0;
    // The decoration size of k screen pixels on the device drawn on.
    int Unit(DeviceContext* dc, int k) const;
    void DrawOffsetBand(QPainter* painter, const DevicePart& part, int shapeVertices);
    // The pass of the offset bands outlined with `outline`, with `core`,
    // where given, drawn over each shape's bands.
    int DrawBandLines(const StylePen& outline, const StylePen* core);
    void DrawHighlightOfShape(DeviceContext* dc, const SHPObject* shape);
};
