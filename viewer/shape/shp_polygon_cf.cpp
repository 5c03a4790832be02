/*
 * Draws polygons in the styles of the classes of one attribute field, or like the plain layer when
 * all three Fix flags are 1. Draw first settles an open question about the field, then sorts the
 * records into classes and draws the unclassified ones before the classes. Each group passes
 * through DrawClassPolygons, which opens and closes a pass of its own, because the base class
 * reads pen and brush from Style only when a pass begins. ClassStyle builds the style of a class
 * from a copy of Style, and the dialog and XML methods carry the flags, the style and the
 * classification together.
 */
#include "viewer/shape/shp_polygon_cf.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/style/classify/polygon_classify_dlg.h"

#include <QPainter>

#include <cstdlib>

CShpPolygonCF::CShpPolygonCF()
{
    Name = "Shape Polygon Classfy";
    Index = 203;
    LayerKind = 203;
    LegendImage = 18;
    Style.PenStyle = 0;
    Style.PenWidth = 1;
    Style.PenColor = RGB(0, 0, 0);
    Style.StyleID = 0;
    Style.Brush.lbColor = 0x6FFF6F;
    Style.BrushBKColor = RGB(255, 255, 255);
    Style.BrushBKMode = TRANSPARENT;
    // The brush follows the fill style from the start, so that a new layer
    // draws as it will once saved and read back.
    ApplyFillStyle(Style);
}

CShpPolygonCF::~CShpPolygonCF()
{
    Classification.ClearRecords();
}

// A flag of 0 lets the class value in. With BrushStyleFix 0 and a class Style of 9, the copy gets
// StyleID 9, which SelectStyle draws as strip cell 1; with BrushColorFix and LineColorFix both 0,
// fill and outline share Color2.
VectorStyle CShpPolygonCF::ClassStyle(const ClassifyItem& item) const
{
    VectorStyle style = Style;
    if (BrushStyleFix == 0) {
        style.StyleID = item.Style;
        // The brush in the copy still belongs to the layer's StyleID until this call.
        ApplyFillStyle(style);
    }
    if (BrushColorFix == 0)
        style.Brush.lbColor = item.Color2;
    if (LineColorFix == 0)
        style.PenColor = item.Color2;
    return style;
}

int CShpPolygonCF::Draw(CDrawCtrl* view)
{
    if (!view)
        return 1;
    // Asked before the flags are looked at, because EditStyle can set all three to 1, and this
    // same drawing then takes the fixed branch.
    if (Classification.TakeFieldQuestion(view))
        EditStyle();
    const bool printing = SetDrawTarget(view);

    if (BrushColorFix == 1 && BrushStyleFix == 1 && LineColorFix == 1) {
        BeginPolygonDraw();
        DrawPolygons();
        EndPolygonDraw();
    } else {
        std::vector<int> unclassified;
        Classification.AssignFeaturesToClasses(*this, view, &unclassified);
        // The field's actual type, which the next sort of the list follows.
        DBFHandle dbf = DbfHandle.get();
        // The number is -1 when no field has been chosen, and a saved one may not fit the table
        // now open: with 5 fields only 0 to 4 pass.
        const int field = Classification.Settings.FieldNo;
        if (dbf && field >= 0 && field < DBFGetFieldCount(dbf))
            Classification.Settings.FieldType = DBFGetFieldInfo(dbf, field, nullptr, nullptr, nullptr);
        // Drawn first, so that classified polygons lie on top where they overlap.
        DrawClassPolygons(unclassified);
        // DrawClassPolygons gets its pen and brush from the member Style, so the style of a class
        // has to be in Style while the second callback runs, and the layer's own style has to be
        // back afterwards, since WriteXml saves that member.
        Classification.DrawClasses(
            Style, [this](const ClassifyItem& item) { return ClassStyle(item); },
            [this](const std::vector<int>& ids) { DrawClassPolygons(ids); });
    }
    if (!printing)
        view->BlitBuffer();
    return 1;
}

// The tests come before the pass opens, so an empty class costs no save and restore. The ids are
// drawn as given, without a query of the view.
int CShpPolygonCF::DrawClassPolygons(std::vector<int> ids)
{
    if (ids.empty() || !OutputDC || !OutputDC->Painter() || !ShpHandle || !TargetView)
        return 1;
    BeginPolygonDraw();
    DrawPolygonRecords(ids);
    EndPolygonDraw();
    return 1;
}

int CShpPolygonCF::EditStyle()
{
    CPolygonClassifyDlg dialog;
    Classification.ToDialog(dialog, FileName);
    dialog.GradientStyle = GradientStyle;
    dialog.BrushColorFix = BrushColorFix;
    dialog.BrushStyleFix = BrushStyleFix;
    dialog.LineColorFix = LineColorFix;
    dialog.PenStyle = Style.PenStyle;
    dialog.PenWidth = Style.PenWidth;
    dialog.PenColor = Style.PenColor;
    dialog.BrushStyle = Style.StyleID;
    dialog.BrushColor = Style.Brush.lbColor;
    dialog.BrushBKColor = Style.BrushBKColor;
    dialog.BrushBKMode = Style.BrushBKMode;
    if (dialog.DoModal() == IDCANCEL)
        return FALSE;

    Classification.FromDialog(dialog);
    GradientStyle = dialog.GradientStyle;
    BrushColorFix = dialog.BrushColorFix;
    BrushStyleFix = dialog.BrushStyleFix;
    LineColorFix = dialog.LineColorFix;
    Style.PenStyle = dialog.PenStyle;
    Style.PenWidth = dialog.PenWidth;
    Style.PenColor = dialog.PenColor;
    Style.StyleID = dialog.BrushStyle;
    Style.Brush.lbColor = dialog.BrushColor;
    Style.BrushBKColor = dialog.BrushBKColor;
    Style.BrushBKMode = dialog.BrushBKMode;
    ApplyFillStyle(Style);
    // Without a field there is nothing to classify by, so the flags go to 1 and Draw takes the
    // fixed branch. The other values from the dialog are kept.
    if (Classification.Settings.FieldNo == -1) {
        ShpClassification::ShowNoFieldMessage();
        BrushColorFix = 1;
        BrushStyleFix = 1;
        LineColorFix = 1;
    }
    return TRUE;
}

void CShpPolygonCF::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = AppendLayerHead(document, parent);
    Classification.WriteSettings(layer);
    AppendXmlInt(layer, "GradientStyle", GradientStyle);
    AppendXmlInt(layer, "BrushStyleFix", BrushStyleFix);
    AppendXmlInt(layer, "BrushColorFix", BrushColorFix);
    AppendXmlInt(layer, "LineColorFix", LineColorFix);
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    AppendXmlColor(layer, "PenColor", Style.PenColor);
    AppendXmlColor(layer, "PenBColor", Style.PenBColor);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
    AppendXmlInt(layer, "BrushStyle", Style.StyleID);
    AppendXmlColor(layer, "BrushColor", Style.Brush.lbColor);
    AppendXmlColor(layer, "BrushBKColor", Style.BrushBKColor);
    AppendXmlInt(layer, "BrushBKMode", Style.BrushBKMode);
    // ReadXml names the same two elements and the same tail list; a change to one side must be
    // made on the other.
    Classification.WriteClasses(layer, "GradientCount", "GradientData", kPolygonClassTail);
}

void CShpPolygonCF::ReadXml(CXmlNode layer)
{
    Classification.ReadLayerHead(*this, layer);
    GradientStyle = ReadXmlInt(layer, "GradientStyle");
    BrushStyleFix = ReadXmlInt(layer, "BrushStyleFix");
    BrushColorFix = ReadXmlInt(layer, "BrushColorFix");
    LineColorFix = ReadXmlInt(layer, "LineColorFix");
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    Style.PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
    Style.StyleID = ReadXmlInt(layer, "BrushStyle");
    Style.Brush.lbColor = ReadXmlColor(layer, "BrushColor");
    Style.BrushBKColor = ReadXmlColor(layer, "BrushBKColor");
    Style.BrushBKMode = ReadXmlInt(layer, "BrushBKMode");
    // Must come after StyleID has been read, as the file holds no brush kind or hatch.
    ApplyFillStyle(Style);
    Classification.ReadClasses(layer, "GradientCount", "GradientData", kPolygonClassTail);
}
