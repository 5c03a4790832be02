#pragma once
// The text layer: one attribute field of a Shape data set drawn as labels at
// its points, along its lines or inside its polygons. Labels use the layer
// font (Style.Font with Style's text colours, alignment and offsets), or one
// font per record, kept in the work file or read from the data set's own
// "zqfont" field.
//
// A drawing never changes what the layer saves: per-record fonts and the
// device-scaled height live in a copy of the label settings for one pass.

#include "viewer/shape/shp_file.h"

#include <QFont>
#include <QString>

#include <string>
#include <vector>

class QPainter;

// One label font of the individual-font modes.
struct FontData {
    std::string Name; // face, at most 49 characters
    int Height = 0;   // screen pixels, positive
    double Angle = 0.0;
    int Weight = 0; // 1 bold
    int Italic = 0;
    int Underline = 0;
    int Strikeout = 0;
    int Shade = 0;
    int BKMode = 1;
    COLORREF Color = 0;
    COLORREF BKColor = 0xFFFFFF;
    int Slop = 1;
    int Align = 30;
    int OffsetX = 0;
    int OffsetY = 0;
    friend bool operator==(const FontData&, const FontData&) = default;
};

// The fifteen comma-separated fields of a label font, as the work file's
// "FontData" elements and the "zqfont" field hold them. Field 4 is a bold
// flag in FontData and the weight itself in "zqfont"; both read it as a
// plain integer here.
struct FontSpecFields {
    std::string face;
    int size = 0;
    double angle = 0.0;
    int weight = 0;
    int italic = 0;
    int underline = 0;
    int strikeout = 0;
    int bkMode = 0;
    int shade = 0;
    COLORREF color = 0;
    COLORREF bkColor = 0;
    int slop = 0;
    int align = 0;
    int offsetX = 0;
    int offsetY = 0;
};
FontSpecFields ParseFontSpec(const std::string& text);
std::string FormatFontSpec(const FontSpecFields& fields);
FontSpecFields FontSpecOf(const FontData& font);
FontData FontDataOf(const FontSpecFields& fields);

// The layer-font settings a label is drawn with.
struct LabelSettings {
    LOGFONT Font;
    COLORREF TextColor = 0;
    COLORREF BKColor = 0xFFFFFF;
    int Align = 30;
    int BKMode = 1;
    BYTE Shade = 0;
    int LineSlop = 1;
    int OffsetX = 0;
    int OffsetY = 0;
};

// Intersection of the segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4), in
// single precision; collinear vertical segments meet at the mean of their
// ends. False when they do not meet.
bool IntersectSegments(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, double* x, double* y);

// The Qt font of a LOGFONT: a negative height is the character height, a
// positive one the cell height, in device pixels.
QFont QFontOfLogFont(const LOGFONT& font, QPaintDevice* device);

// Text placed as the platform's text output places it: (x, y) is the
// reference point of the alignment flags (left/right/centre, top/bottom/
// baseline), the text turned counter-clockwise by `escapement` tenths of a
// degree around it, on a box of `background` when opaque.
void DrawAlignedText(QPainter& painter, const QFont& font, int escapement, int x, int y, const QString& text,
                     int align, bool opaque, COLORREF background, COLORREF color);

// Where a pass put a label, for those who check placements.
struct PlacedLabel {
    int x = 0;
    int y = 0;
    int escapement = 0; // tenths of a degree
    LONG height = 0;    // the device LOGFONT height
    QString text;
};

class CShpText : public CShpFile {
public:
    CShpText();
    ~CShpText() override;

    std::string FieldName;
    int FieldNo = 0;
    // -1 layer font; 0 individual fonts requested, not set; 1 fonts of the
    // work file (FontDataArray); 2 fonts of the "zqfont" field.
    int IndividualFont = -1;
    std::vector<FontData> FontDataArray;
    int FontColumn = -1; // the "zqfont" field, found when the data set opens
    std::vector<PlacedLabel>* LabelLog = nullptr; // filled by the passes when set

    BOOL Open(const std::string& path) override;
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    int EditStyle() override;
    BOOL EditDisplaySettings() override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetShapeType() override { return ShapeType; }

    // Label passes; the mesh-tiled text layer calls DrawMeshLabels for each
    // cell between BeginLabelDraw and EndLabelDraw.
    virtual BOOL DrawLabels();
    virtual BOOL DrawMeshLabels();
    virtual BOOL DrawIndividualFontLabels();
    void BeginLabelDraw();
    void EndLabelDraw();

    // The font of one record's "zqfont" text; the layer settings when the
    // data set has no such field.
    LabelSettings ReadRecordFont(int record) const;
    LabelSettings LayerLabelSettings() const;

    // Field names of the open table, or of FileName's .dbf read for the
    // purpose.
    // The GPX label layer gives its fixed names instead.
    virtual std::vector<std::string> ListFieldNames() const;

protected:
    // The label font keys of the Layer element, "lfFaceName" to "OffsetY";
    // the mesh-tiled layer keeps "lfEscapement" in tenths of a degree.
    void WriteLabelFontXml(CXmlNode layer, bool escapementInDegrees) const;
    void ReadLabelFontXml(CXmlNode layer, bool escapementInDegrees);
    // One label at device (x, y): its halo first when Shade is on, then the text.
    void WriteLabel(QPainter& painter, const QFont& font, int escapement, int x, int y, const QString& text,
                    const LabelSettings& settings, LONG height) const;
    // The settings' font at OutputDC's resolution.
    QFont DeviceFont(const LabelSettings& settings, int* escapement, LONG* height) const;
    bool ViewMeetsBounds() const;

private:
    // One pass over the shapes in view. `perRecord` loads each record's
    // font; otherwise the settings of the bracket are used.
    BOOL RunLabelPass(bool perRecord);
    // The label of a line or polygon record; LabelPoints those of a point
    // record at each of its vertices.
    void LabelShape(const SHPObject* shape, const LabelSettings& settings, QPainter& painter);
    void LabelPoints(int record, const RecordPoint* points, std::size_t count, const LabelSettings& settings,
                     QPainter& painter);
    LabelSettings SettingsOfRecord(int record) const;
    FontData EntryOfLayerFont() const;
    FontData EntryOfRecordFont(int record) const;
    QString LabelText(int record) const;
    void FindFontColumn();

    LabelSettings m_bracket; // the settings between BeginLabelDraw and EndLabelDraw
    bool m_fontColumnReported = false;
};
