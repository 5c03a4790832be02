#pragma once
// What every attribute classification dialog shares: the field and its mode
// (one class per value, or equal value ranges), and the class list with its
// in-place editor of range bounds. Each dialog adds its symbol columns and
// the controls that set them.
//
// The dialog edits copies. The layer fills the public members, runs DoModal
// and, after IDOK, takes all of them back together; OK (and Enter) apply the
// list into ClassItems first, Cancel and Escape leave everything as it was
// handed in.
//
// Table queries and their failures are ClassifySource's; the dialog only
// shows their results. User-interface thread only.

#include "platform/desktop/template_dialog.h"
#include "viewer/style/classify/classify_item.h"
#include "viewer/style/classify/classify_source.h"

#include <functional>
#include <string>
#include <vector>

class CGenericPicker;
class QTreeWidget;

class CClassifyListDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    // The ids of the controls of the class list and its field.
    struct ListIds {
        int mode;      // "分類" / "段階"
        int field;
        int count;     // number of ranges, with its unit label
        int countUnit;
        int list;
        int editor;    // in-place editor of a range bound
    };

    // `list` takes the place of the list control (the dialog owns it).
    CClassifyListDlg(const platform::DialogTemplate& dialog, const ListIds& ids, QTreeWidget* list, QWidget* parent);

    std::string FileName; // the layer's .shp path
    int DrawType = 0;
    int FieldNo = -1;
    std::string FieldName;
    int FieldType = 0;
    int FieldDecimal = 0; // the classifications take it from the field they find
    std::vector<ClassifyItem> ClassItems;

    // The working operations, also run by the handlers.
    int FillFieldList(int numericOnly);
    int ClassifyByRanges();
    int ClassifyByValues();
    void ShowStoredClasses();
    void RefreshValueCounts();
    int RecountRangeRow(int row);
    void ApplyClassList();
    // The dialog's controls show the row's symbols and it becomes
    // CurrentRow; nothing for a row outside the list.
    void SelectClassRow(int row);

    int ClassCount = 5;
    int FieldsListed = 0;
    int CurrentRow = 0;

    QTreeWidget* ClassList() const;
    // The value of one cell; empty outside the list.
    QString CellText(int row, int column) const;
    int CountColumn() const { return DrawType == 1 ? 3 : 2; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

    // The dialog's own controls, before the stored classes are shown.
    virtual void InitSymbolControls() = 0;
    // Right after InitSymbolControls: whatever new classes take their
    // colours from.
    virtual void InitClassColours() {}
    // Headings and starting widths of the symbol columns.
    virtual void SymbolColumns(QStringList& headings, QList<int>& widths) const = 0;
    // Tells the list which columns it draws as pictures.
    virtual void SetListDrawer() = 0;
    // A classification is about to add `count` new classes.
    virtual void BeginNewClasses(int /*count*/) {}
    // The symbol cells of new class `row` (0-based) of `count`.
    virtual void NewSymbolCells(QStringList& cells, int row, int count) const = 0;
    // The value cell of a stored class of the value mode.
    virtual QString StoredValueCell(const ClassifyItem& item) const;
    virtual void StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const = 0;
    // The symbol fields of a class from the cells of its row.
    virtual void ReadSymbolCells(ClassifyItem& item, int row) const = 0;
    // ClassItems were just made from the list, sorted.
    virtual void ClassesApplied() {}
    // The controls take the symbol cells of `row` that the list's
    // `columns` columns hold.
    virtual void ShowRowSymbols(int row, int columns) = 0;

    // The leading integer of a cell's or a box's text, 0 for none; the
    // colour of a colour cell ("0x%06x").
    static int CellInt(const QString& text);
    int CellInt(int row, int column) const { return CellInt(CellText(row, column)); }
    COLORREF CellColour(int row, int column) const;

    void SetCell(int row, int column, const QString& text);
    // Every row when `all`, else CurrentRow.
    void SetSymbolCell(int column, const QString& text, bool all);
    void AutoSizeColumns();
    int FirstSymbolColumn() const { return CountColumn() + 1; }
    // A "…固定" box: checked for `flag` 1; the user's clicks set `flag` to
    // 1 or 0.
    void ConnectFixBox(int id, int& flag);
    void CheckFixBox(int id, int flag);
    // Runs `chosen` each time a choice in `picker` ends.
    void OnPickerChoice(CGenericPicker* picker, std::function<void()> chosen);

private:
    void SetUpColumns();
    void ShowCountControls();
    void OnModeChanged(int mode);
    void OnFieldChanged();
    void OnCountEdited();
    void OnListDoubleClicked(int row, int column);
    void CommitEditor();

    ListIds m_ids;
    ClassifySource m_source;
    int m_editRow = -1;
    int m_editColumn = -1;
};
