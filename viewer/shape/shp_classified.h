#pragma once
// What the classified Shape layers (points, polylines, polygons) share: the
// classes of one attribute field with their settings, the assignment of the
// features in view to classes at each draw, the exchange after their
// classification dialog and the class elements of their "Layer" element.
//
// A layer holds one ShpClassification beside its style. Drawing assigns the
// records in view to the classes (ClassifyItem::Records) and lists the rest,
// which the layer draws with its own style; each class is drawn with a copy
// of the layer's style carrying the class's values, so drawing never
// changes what the layer saves.

#include "viewer/shape/shp_file.h"
#include "viewer/style/classify/classify_item.h"

#include <span>
#include <vector>

class CClassifyListDlg;
class CDrawCtrl;

class ShpClassification {
public:
    ClassifySettings Settings;
    std::vector<ClassifyItem> ClassItems; // in lookup order (classify_item.h)
    // A layer without a field asks for one at its first drawing only: a
    // dialog at every redraw (or in the middle of a print) would lock the map.
    bool FieldAsked = false;

    // True once, at the first drawing on screen of a layer without a field:
    // the layer then opens its dialog. A drawing inside the view's paint
    // does not count: it asks the view for a pass outside the paint, where
    // the dialog may open.
    bool TakeFieldQuestion(CDrawCtrl* view);

    // Fills the Records of every class with the layer's records in the
    // view's world rectangle and puts the others into `unclassified` (when
    // given). Returns the number of records that got a class; 0 for an
    // inverted rectangle, no hit, or a field that cannot be classified.
    int AssignFeaturesToClasses(const CShpFile& layer, CDrawCtrl* view, std::vector<int>* unclassified);
    void ClearRecords();

    // Draws the records of every class that has some, each with `style` as
    // `classStyle` makes it for the class; `style` is given back after each,
    // so that the layer saves what it held.
    template <class ClassStyle, class DrawRecords>
    void DrawClasses(VectorStyle& style, ClassStyle classStyle, DrawRecords drawRecords) const
    {
        const VectorStyle saved = style;
        for (const ClassifyItem& item : ClassItems) {
            if (item.Records.empty())
                continue;
            style = classStyle(item);
            drawRecords(item.Records);
            style = saved;
        }
    }

    // "DrawType", "FieldNo", "FieldName", "FieldType", "FieldDecimal".
    void WriteSettings(CXmlNode layer) const;
    void ReadSettings(CXmlNode layer);
    // What a classified layer reads first: the keys of CShpFile's layer
    // head that it keeps (View, FileName, LayerAlias, MinScale, MaxScale),
    // then the settings.
    void ReadLayerHead(CShpFile& shp, CXmlNode layer);
    // The count key and one `element` per class with "No" 1 to n, in No
    // order; the list keeps its lookup order.
    void WriteClasses(CXmlNode layer, const char* countKey, const char* element,
                      std::span<const ClassifyTail> tail) const;
    // Replaces the classes when the count is 1 or more; every element of
    // the count is required (XmlElementMissing).
    void ReadClasses(CXmlNode layer, const char* countKey, const char* element, std::span<const ClassifyTail> tail);

    // The field, its settings and copies of the classes (without records)
    // into a classification dialog of the layer `fileName`.
    void ToDialog(CClassifyListDlg& dialog, const std::string& fileName) const;
    // Takes them back from a dialog that ended with IDOK.
    void FromDialog(CClassifyListDlg& dialog);

    // After the dialog ended with FieldNo -1: "スタイル設定がエラーになります,
    // 固定のスタイル/カラー描画します". The layer then sets its fixed flags.
    static void ShowNoFieldMessage();
};
