#pragma once
// The classified polyline layer (class code 202, "Shape Polyline Classify"):
// the lines of a Shape file drawn by classes of one attribute field. A
// class brings a line style (Style, 0..14), a width (Size), a colour
// (Color), a fill width (Width2) and a fill colour (Color2); each of them
// gives way to the layer's PenStyle, PenWidth, PenColor, PenBWidth and
// PenBColor where the matching Fix flag is 1. PenStyle holds the line
// style number here; PenOption is the layer's for every class.
//
// Fixed mode (LineStyleFix, LineWidthFix and LineColorFix all 1) draws as
// the plain polyline layer in style PenStyle. In per-class mode each class
// draws its records with a copy of the layer's style carrying the class's
// values, in list order (later classes on top), and records that no class
// takes are drawn with the layer's own style; drawing changes nothing the
// layer saves. A layer without a field opens the classification dialog at
// its first draw.
//
// The "Layer" element keeps the field, the flags, the line settings and the
// classes ("GradientData"); every key it reads is required
// (XmlElementMissing). User-interface thread only.

#include "viewer/shape/shp_classified.h"
#include "viewer/shape/shp_polyline.h"

#include <vector>

inline constexpr ClassifyTail kPolylineClassTail[] = {ClassifyTail::Count, ClassifyTail::Style, ClassifyTail::Size,
                                                     ClassifyTail::Color, ClassifyTail::Width2, ClassifyTail::Color2};

class CShpPolylineCF : public CShpPolyline {
public:
    CShpPolylineCF();
    ~CShpPolylineCF() override;

    ShpClassification Classification;
    int GradientStyle = 0; // the dialog's colour ramp, kept for it
    int LineStyleFix = 1;
    int LineWidthFix = 1;
    int LineColorFix = 1;
    int LineBWidthFix = 0;
    int LineBColorFix = 0;

    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext*, const RECT&) override {}
    // The polyline classification dialog on copies; TRUE unless cancelled.
    int EditStyle() override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    // The layer's style as class `item` draws it.
    VectorStyle ClassStyle(const ClassifyItem& item) const;

    // The class passes: the records in the current Style (StyleID set), each
    // as the plain pass of its style family; TRUE.
    BOOL DrawClassPlainLines(const std::vector<int>& ids);
    BOOL DrawClassDashedCoreLines(const std::vector<int>& ids);
    BOOL DrawClassDecoratedLines(const std::vector<int>& ids);
    // Style 7: one band per part, half the width plus one pixel to either
    // side, built from the directions at its points.
    BOOL DrawClassBandLines(const std::vector<int>& ids);
    BOOL DrawClassThreePenLines(const std::vector<int>& ids);
    BOOL DrawClassTwoPenLines(const std::vector<int>& ids);
    // Style 12: the double line offset by half the line width.
    BOOL DrawClassFilledDoubleLines(const std::vector<int>& ids);
    BOOL DrawClassArrowLines(const std::vector<int>& ids);

    // The band of style 7 around a part of two points or more (device
    // pixels): the left points forward, the right ones back and the first
    // left point again; empty for a shorter part.
    static std::vector<POINT> BandPolygon(const std::vector<POINT>& part, int halfWidth);

private:
    // Draws the records in the current Style with the pass of StyleID.
    void DrawRecords(const std::vector<int>& ids);
};
