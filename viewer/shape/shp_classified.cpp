/*
 * Sorts the records in view into classes by one attribute field, and moves the settings and
 * classes between a layer, its dialog and its XML element. ClassItems must stay in the lookup
 * order of the field type, because the class searches run on it; reading and drawing therefore
 * sort it, while writing sorts a copy by number. Records is working data of the last assignment,
 * which is why the dialog gets its copies without it. Settings must be read before the classes,
 * whose parsing depends on them.
 */
#include "viewer/shape/shp_classified.h"

#include "platform/desktop/message_box.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/shape/dbf_text.h"
#include "viewer/style/classify/classify_list_dlg.h"

#include "platform/system/number_text.h"

#include <QString>

namespace {

// The layer element's formats (as CBaseObj writes and reads them).
void AppendInt(CXmlNode layer, const char* key, int value)
{
    layer.AppendTextElement(key, std::to_string(value));
}

int RequiredInt(CXmlNode layer, const char* key)
{
    return platform::LeadingInteger(layer.RequiredChildText(key));
}

} // namespace

// FieldAsked is set only when the answer is true, so a print or a paint pass does not use up the
// one question. Without a view both checks are skipped and the question is taken.
bool ShpClassification::TakeFieldQuestion(CDrawCtrl* view)
{
    if (Settings.FieldNo != -1 || FieldAsked)
        return false;
    const DeviceContext* output = view ? view->GetOutputDC() : nullptr;
    if (output && output->IsPrinting())
        return false;
    if (view && view->IsPainting()) {
        // Asked in the pass the view runs after this paint.
        view->RequestDrawOutsidePaint();
        return false;
    }
    FieldAsked = true;
    return true;
}

void ShpClassification::ToDialog(CClassifyListDlg& dialog, const std::string& fileName) const
{
    dialog.FileName = fileName;
    dialog.DrawType = Settings.DrawType;
    dialog.FieldNo = Settings.FieldNo;
    dialog.FieldName = Settings.FieldName;
    dialog.FieldType = Settings.FieldType;
    dialog.FieldDecimal = Settings.FieldDecimal;
    dialog.ClassItems = ClassItems;
    // Only the dialog's copies are emptied; the layer keeps its own records for drawing.
    for (ClassifyItem& item : dialog.ClassItems)
        item.Records.clear();
}

// The class list is moved out, so the dialog's list must not be relied on afterwards. The other
// values are copied.
void ShpClassification::FromDialog(CClassifyListDlg& dialog)
{
    Settings.DrawType = dialog.DrawType;
    Settings.FieldNo = dialog.FieldNo;
    Settings.FieldName = BoundedFieldName(dialog.FieldName);
    Settings.FieldType = dialog.FieldType;
    Settings.FieldDecimal = dialog.FieldDecimal;
    ClassItems = std::move(dialog.ClassItems);
    // A confirmed dialog answers the question of the first drawing, even
    // when it chose no field.
    FieldAsked = true;
}

void ShpClassification::ReadLayerHead(CShpFile& shp, CXmlNode layer)
{
    shp.View = RequiredInt(layer, "View");
    shp.FileName = layer.RequiredChildText("FileName");
    shp.LayerAlias = layer.RequiredChildText("LayerAlias");
    shp.MinScale = platform::LeadingDecimal(layer.RequiredChildText("MinScale"));
    shp.MaxScale = platform::LeadingDecimal(layer.RequiredChildText("MaxScale"));
    ReadSettings(layer);
}

void ShpClassification::ClearRecords()
{
    for (ClassifyItem& item : ClassItems)
        item.Records.clear();
}

int ShpClassification::AssignFeaturesToClasses(const CShpFile& layer, CDrawCtrl* view, std::vector<int>* unclassified)
{
    if (unclassified)
        unclassified->clear();
    if (!view)
        return 0;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    // World y grows upwards, so top must not be below bottom. The query below takes the lower
    // corner first, then the upper one.
    if (left > right || bottom > top)
        return 0;
    // Cleared only after the early returns: a null view or an inverted rectangle keeps the records
    // of the previous assignment, while a view without hits leaves the classes empty.
    ClearRecords();
    const std::vector<int> hits = layer.QueryShapeIds(left, bottom, right, top);
    if (hits.empty())
        return 0;
    DBFHandle dbf = layer.DbfHandle.get();
    const int field = Settings.FieldNo;
    // Stays FTInvalid without a table or with a field number outside it, such as -1. Every hit
    // then goes to the unclassified list.
    DBFFieldType type = FTInvalid;
    if (dbf && field >= 0 && field < DBFGetFieldCount(dbf))
        type = DBFGetFieldInfo(dbf, field, nullptr, nullptr, nullptr);
    // The type read decides the comparison; a list sorted for another type
    // is put in this one's order first.
    const int readType = static_cast<int>(type);
    // Sorting must come before the loop, which stores records by index into ClassItems. Type 0 is
    // FTString; a type that is neither text nor numeric leaves the order alone.
    if (IsNumericField(readType) != IsNumericField(Settings.FieldType) && (readType == 0 || IsNumericField(readType)))
        SortClassItems(ClassItems, readType);

    // True only when the table is open and the field exists, so testing it first guards the table
    // calls in the loop.
    const bool readable = type == FTString || type == FTInteger || type == FTDouble;
    int classified = 0;
    for (int record : hits) {
        int found = -1;
        // An empty text is a value like any other; an empty number is none,
        // as the dialog neither lists nor counts it.
        if (readable && !ClassItems.empty() && record < DBFGetRecordCount(dbf)
            && (type == FTString || !DBFIsAttributeNULL(dbf, record, field))) {
            if (type == FTString) {
                const char* text = DBFReadStringAttribute(dbf, record, field);
                // shapelib reuses the buffer behind this pointer at its next read, so the text is
                // converted at once.
                found = FindTextClass(ClassItems, DbfDisplayText(dbf, text ? text : ""));
            } else if (type == FTInteger || type == FTDouble) {
                const double value = type == FTInteger ? DBFReadIntegerAttribute(dbf, record, field)
                                                       : DBFReadDoubleAttribute(dbf, record, field);
                // Numbers follow DrawType: 0 and 1 have their own search, and with other values
                // the first class takes them all. Text ignores DrawType.
                if (Settings.DrawType == 0)
                    found = FindNumberClass(ClassItems, value);
                else if (Settings.DrawType == 1)
                    found = FindRangeClass(ClassItems, value);
                else
                    found = 0;
            }
        }
        if (found >= 0) {
            ClassItems[static_cast<std::size_t>(found)].Records.push_back(record);
            ++classified;
        } else if (unclassified) {
            unclassified->push_back(record);
        }
    }
    return classified;
}

void ShpClassification::WriteSettings(CXmlNode layer) const
{
    AppendInt(layer, "DrawType", Settings.DrawType);
    AppendInt(layer, "FieldNo", Settings.FieldNo);
    layer.AppendTextElement("FieldName", Settings.FieldName);
    AppendInt(layer, "FieldType", Settings.FieldType);
    AppendInt(layer, "FieldDecimal", Settings.FieldDecimal);
}

void ShpClassification::ReadSettings(CXmlNode layer)
{
    Settings.DrawType = RequiredInt(layer, "DrawType");
    Settings.FieldNo = RequiredInt(layer, "FieldNo");
    Settings.FieldName = BoundedFieldName(layer.RequiredChildText("FieldName"));
    Settings.FieldType = RequiredInt(layer, "FieldType");
    Settings.FieldDecimal = RequiredInt(layer, "FieldDecimal");
}

void ShpClassification::WriteClasses(CXmlNode layer, const char* countKey, const char* element,
                                     std::span<const ClassifyTail> tail) const
{
    std::vector<ClassifyItem> ordered = ClassItems;
    SortClassItemsByNo(ordered);
    AppendInt(layer, countKey, static_cast<int>(ordered.size()));
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        CXmlNode node = layer.AppendTextElement(element, ClassItemText(ordered[i], Settings.DrawType, tail));
        // Numbers are given afresh from the position, so classes numbered 2, 5 and 9 are written
        // with No 1, 2 and 3, the unbroken run that ReadClasses looks up.
        node.SetAttribute("No", std::to_string(i + 1));
    }
}

void ShpClassification::ReadClasses(CXmlNode layer, const char* countKey, const char* element,
                                    std::span<const ClassifyTail> tail)
{
    const int count = RequiredInt(layer, countKey);
    if (count < 1)
        return;
    // Collected apart from ClassItems, so a missing element throws while the present classes are
    // still whole.
    std::vector<ClassifyItem> items;
    for (int k = 1; k <= count; ++k) {
        // Looked up by number, for example Item[@No='2'] for an element named Item, so the order
        // of the elements in the document does not matter.
        const std::string path = std::string(element) + "[@No='" + std::to_string(k) + "']";
        const CXmlNode node = layer.SelectSingleNode(path.c_str());
        if (!node)
            throw XmlElementMissing(element);
        items.push_back(ParseClassItemText(node.Text(), Settings, tail));
    }
    // The elements come in No order; the searches need the order of the field type.
    SortClassItems(items, Settings.FieldType);
    ClassItems = std::move(items);
}

void ShpClassification::ShowNoFieldMessage()
{
    platform::AfxMessageBox(QStringLiteral("スタイル設定がエラーになります,固定のスタイル/カラー描画します"));
}
