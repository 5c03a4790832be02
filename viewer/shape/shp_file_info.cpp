// The file-properties list of a Shape layer.
#include "viewer/shape/shp_file.h"

#include "platform/system/number_text.h"
#include "viewer/shape/dbf_text.h"

#include <QDialog>
#include <QHeaderView>
#include <QTreeWidget>

namespace {

// The codes follow shapelib: adding 10 to a plain type gives its Z form and adding 20 its M form,
// so 5 is a polygon, 15 a polygon with Z and 25 one with M. A type without a case, such as
// multipoint (8), gets an empty name and shows in the list by its number alone.
const char* ShapeTypeName(int type)
{
    switch (type) {
    case 1: return "SHPT_POINT";
    case 3: return "SHPT_ARC";
    case 5: return "SHPT_POLYGON";
    case 11: return "SHPT_POINTZ";
    case 13: return "SHPT_ARCZ";
    case 15: return "SHPT_POLYGONZ";
    case 21: return "SHPT_POINTM";
    case 23: return "SHPT_ARCM";
    case 25: return "SHPT_POLYGONM";
    default: return "";
    }
}

// Constructing the item with the list as parent appends it and makes the list its owner, so it is
// not deleted here. A row may have fewer cells than the list has columns, as the section titles
// do; the rest stay blank.
void AddRow(QTreeWidget* list, const QStringList& cells)
{
    auto* item = new QTreeWidgetItem(list, cells);
    for (int c = 0; c < cells.size(); ++c)
        item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
}

QString Number(int value)
{
    return QString::number(value);
}

QString Bound(double value)
{
    return QString::fromStdString(platform::FixedText(value, 6));
}

} // namespace

BOOL CShpFile::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    if (owner)
        owner->setWindowTitle(QString::fromStdString(FileName));
    // Without a list the call still succeeds, as the title has been set by then.
    if (!list)
        return TRUE;
    list->clear();
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(5);
    list->setHeaderLabels({"No", "名前", "項目", "値", "値名"});
    const int widths[5] = {60, 80, 100, 90, 120};
    for (int c = 0; c < 5; ++c) {
        list->setColumnWidth(c, widths[c]);
        list->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }

    AddRow(list, {"SHP File:"});
    AddRow(list, {"1", "拡張子", "Extension", "shp", ""});
    AddRow(list, {"2", "ファイルタイプ", "Type", Number(ShapeType), ShapeTypeName(ShapeType)});
    AddRow(list, {"3", "パーツ数", "Parts Count", Number(ShapeCount), ""});
    AddRow(list, {"4", "左端", "Left", Bound(Bounds.left), ""});
    AddRow(list, {"5", "右端", "Right", Bound(Bounds.right), ""});
    AddRow(list, {"6", "上端", "Top", Bound(Bounds.top), ""});
    AddRow(list, {"7", "下端", "Bottom", Bound(Bounds.bottom), ""});
    AddRow(list, {"DBF File:"});
    AddRow(list, {"8", "フィルド数", "Field Count", Number(FieldCount), ""});
    AddRow(list, {"9", "レコード数", "Record Count", Number(RecordCount), ""});
    // A second heading inside the list, because the field rows below use the five columns for
    // other facts than the column labels name.
    AddRow(list, {"No", "フィルド名", "タイプ", "幅", "精度"});
    // The field rows need the open table; the counts above stay those of the
    // last data set read even after it was closed.
    for (int i = 0; DbfHandle && i < FieldCount; ++i) {
        // shapelib counts fields from 0 and the list from 1, so field 0 is shown as "1".
        const DbfFieldFacts field = GetDbfFieldFacts(DbfHandle.get(), i);
        AddRow(list, {Number(i + 1), QString::fromStdString(field.name), DbfTypeText(field.type),
                      Number(field.width), Number(field.decimals)});
    }
    // Done last, when the rows exist: the fitted widths replace the starting ones set above.
    for (int c = 0; c < 5; ++c)
        list->resizeColumnToContents(c);
    return TRUE;
}
