#pragma once
// The figures the user draws on the map with the view's drawing tools:
// points, texts, polylines and polygons (rectangles and circles are stored as
// polylines or polygons). They are not layers: the map view keeps them in its
// SketchList (sketch_list.h), draws them over the layers, and they are saved
// and loaded as XML, GPX or Shape files of their own (sketch_xml.cpp,
// sketch_gpx.cpp, sketch_shape.cpp), never in the map work file.
//
// Type codes are the Shape file types: 1 point, 3 polyline, 5 polygon, and 7
// for a text. Coordinates are map coordinates of the view. Each object owns
// an elevation lookup built with it (it reads the lookup settings from the
// profile at that moment); points and texts keep the elevation they learn,
// -9999 standing for none.
//
// The XML readers throw XmlElementMissing when an element lacks a child its
// kind needs; nothing else here throws. For the user-interface thread.

#include "geodata/elevation.h"
#include "viewer/sketch/sketch_draw_context.h"

#include <QPoint>

#include <shapefil.h>

#include <string>
#include <vector>

class CXml;
class CXmlNode;
class SketchCanvas;

struct SketchVertex {
    double x = 0.0;
    double y = 0.0;
};

class ShapeBase {
public:
    ShapeBase();
    virtual ~ShapeBase();
    ShapeBase(const ShapeBase&) = delete;
    ShapeBase& operator=(const ShapeBase&) = delete;

    // Polylines and polygons only; an index outside 0..count-1 changes nothing.
    virtual void InsertVertex(int index, double x, double y);
    virtual void DeleteVertex(int index);
    // Flips the selected flag when the object is hit by the map rectangle
    // (x1 <= x2, y1 <= y2).
    virtual void ToggleSelectInRect(double x1, double y1, double x2, double y2);
    virtual void Reserved();
    virtual void Draw(SketchDrawContext& context) = 0;

    // One Shape record: the vertices of `record`, the "Ele" value and the
    // "zqString" text where the kind has them.
    virtual void ReadShapeRecord(const SHPObject& record, double value, const std::string& text);
    // Appends the object's record r (from 0) to the open set; the field
    // numbers are those of "zqNo", "Ele" and "zqString" (-1 when the set has
    // none). False when shapelib refused the record.
    virtual bool WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField,
                                  int textField);
    virtual void ReadXml(const CXmlNode& object);
    virtual void WriteXml(CXml& document, CXmlNode parent);
    // A point or text from a "wpt", a polyline from a "trkseg".
    virtual void ReadGpx(const CXmlNode& element, SketchCanvas* view);
    // The object's "wpt" (parent "gpx") or its "trkpt"s (parent its "trkseg").
    virtual void WriteGpx(CXml& document, CXmlNode parent, SketchCanvas* view);

    int GetShapeType() const { return m_type; }
    void SetShapeType(int type) { m_type = type; }
    int IsSelected() const { return m_selected; }
    void SetSelected(int selected) { m_selected = selected; }
    // Stores the view and copies its ProjModel, which picks the decimals of
    // the XML writer and whether positions are converted to longitude and
    // latitude for the elevation lookup.
    void AttachView(SketchCanvas* view);
    SketchCanvas* View() const { return m_view; }
    int CoordinateModel() const { return m_coordinateModel; }

    // Map bounds; points and texts keep their position in MinX, MinY.
    double MinX = 0.0;
    double MinY = 0.0;
    double MaxX = 0.0;
    double MaxY = 0.0;

protected:
    explicit ShapeBase(int type);
    // The elevation at a map position: converted to longitude and latitude
    // first on a projected map; -9999 when nothing is found.
    double LookUpElevation(double x, double y) const;

    int m_selected = 0;
    int m_type = 0;
    SketchCanvas* m_view = nullptr;
    int m_coordinateModel = -1;
    CElevation m_elevation;
};

// A point (type 1) at (MinX, MinY).
class PointRect : public ShapeBase {
public:
    PointRect();
    // A point made by the point tool: bounds (x, y, x, y), no elevation.
    PointRect(double x, double y);

    void ToggleSelectInRect(double x1, double y1, double x2, double y2) override;
    void Draw(SketchDrawContext& context) override;
    void ReadShapeRecord(const SHPObject& record, double value, const std::string& text) override;
    bool WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField,
                          int textField) override;
    void ReadXml(const CXmlNode& object) override;
    void WriteXml(CXml& document, CXmlNode parent) override;
    void ReadGpx(const CXmlNode& element, SketchCanvas* view) override;
    void WriteGpx(CXml& document, CXmlNode parent, SketchCanvas* view) override;

    // Looks the elevation up when there is none yet; a result above -1 is kept.
    void EnsureElevation();

    double Elevation = kNoElevation;
};

// A text (type 7) whose baseline is centred on (MinX, MinY).
class TextRect : public ShapeBase {
public:
    TextRect();
    TextRect(double x, double y, std::string text);

    void ToggleSelectInRect(double x1, double y1, double x2, double y2) override;
    void Draw(SketchDrawContext& context) override;
    void ReadShapeRecord(const SHPObject& record, double value, const std::string& text) override;
    bool WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField,
                          int textField) override;
    void ReadXml(const CXmlNode& object) override;
    void WriteXml(CXml& document, CXmlNode parent) override;
    void ReadGpx(const CXmlNode& element, SketchCanvas* view) override;
    void WriteGpx(CXml& document, CXmlNode parent, SketchCanvas* view) override;

    void EnsureElevation();

    std::string Text; // UTF-8
    double Elevation = kNoElevation;
};

// What polylines and polygons share: the vertex list and its editing, and
// their XML form.
class VertexShape : public ShapeBase {
public:
    int VertexCount() const { return static_cast<int>(Vertices.size()); }

    void InsertVertex(int index, double x, double y) override;
    void DeleteVertex(int index) override;
    void ReadShapeRecord(const SHPObject& record, double value, const std::string& text) override;
    void ReadXml(const CXmlNode& object) override;
    void WriteXml(CXml& document, CXmlNode parent) override;
    void WriteGpx(CXml& document, CXmlNode parent, SketchCanvas* view) override;

    std::vector<SketchVertex> Vertices;

protected:
    explicit VertexShape(int type);
    // n >= 1 points; the bounds are theirs.
    VertexShape(int type, const double* x, const double* y, int n);
    bool WriteVertexRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int shapeType, bool rewind);
    // Device points of the vertices, converted through the view.
    std::vector<QPoint> DevicePoints(const SketchDrawContext& context) const;
    // The XML "Name" of the kind.
    virtual const char* XmlName() const = 0;
};

class PolyLineRect : public VertexShape {
public:
    PolyLineRect();
    PolyLineRect(const double* x, const double* y, int n);

    void ToggleSelectInRect(double x1, double y1, double x2, double y2) override;
    void Draw(SketchDrawContext& context) override;
    bool WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField,
                          int textField) override;
    void ReadGpx(const CXmlNode& element, SketchCanvas* view) override;

protected:
    const char* XmlName() const override { return "Polyline"; }
};

class PolyGonRect : public VertexShape {
public:
    PolyGonRect();
    PolyGonRect(const double* x, const double* y, int n);

    void ToggleSelectInRect(double x1, double y1, double x2, double y2) override;
    void Draw(SketchDrawContext& context) override;
    bool WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField,
                          int textField) override;

protected:
    const char* XmlName() const override { return "Polygon"; }
};
