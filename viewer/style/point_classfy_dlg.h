#pragma once
// The point classification dialog (188, "ポイント分類/段階描画設定"): the
// classified point layer's field, its mode (one class per value or equal
// value ranges), its classes and their icons from one icon folder.
//
// The dialog edits copies. The layer fills the public members, runs
// DoModal and, after IDOK, takes all of them back together: the field, the
// settings and the classes made from the list. "実行" and Enter both apply
// the list and end with IDOK; "閉じる" and Escape end with IDCANCEL and leave
// everything as it was handed in.
//
// Table queries and their failures are ClassfySource's; the dialog only
// shows their results. User-interface thread only.

#include "platform/template_dialog.h"
#include "viewer/style/classfy_item.h"
#include "viewer/style/classfy_source.h"

#include <string>
#include <vector>

class CListCtrlPoint;
class CPickerIconStyle;
class QComboBox;
class QLineEdit;
class QTreeWidget;

class CPointClassfyDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CPointClassfyDlg(QWidget* parent = nullptr);

    std::string FileName; // the layer's .shp path
    int DrawType = 0;
    int FieldNo = -1;
    std::string FieldName;
    int FieldType = 0;
    int FieldDecimal = 0;
    std::string IconPath;
    int IconStyle = 0;
    int IconStyleFix = 1;
    int IconSize = 0;
    int IconSizeFix = 1;
    int OffsetX = 0;
    int OffsetY = 0;
    std::vector<ClassfyItem> ClassItems;

    // The working operations, also run by the handlers.
    int FillFieldList(int numericOnly);
    int ClassifyByRanges();
    int ClassifyByValues();
    void ShowStoredClasses();
    void RefreshValueCounts();
    int RecountRangeRow(int row);
    void ApplyClassList();
    void SelectClassRow(int row);

    int ClassCount = 5;
    int FieldsListed = 0;
    int CurrentRow = 0;
    int FolderIconCount = 0;

    QTreeWidget* ClassList() const;
    // The value of one cell; empty outside the list.
    QString CellText(int row, int column) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void SetUpColumns();
    void AutoSizeColumns();
    int CountColumn() const { return DrawType == 1 ? 3 : 2; }
    int IconColumn() const { return CountColumn() + 1; }
    int SizeColumn() const { return CountColumn() + 2; }
    int OffsetXColumn() const { return CountColumn() + 3; }
    int OffsetYColumn() const { return CountColumn() + 4; }
    void AddSymbolCells(QStringList& cells, int row) const;
    void SetCell(int row, int column, const QString& text);
    void ShowCountControls();
    void LoadIconFolder();
    void FillSizeList(int icon);
    void SelectIcon(int icon);
    void OnModeChanged(int mode);
    void OnFieldChanged();
    void OnCountEdited();
    void OnIconPathClicked();
    void OnIconChosen();
    void OnSizeChosen();
    void OnOffsetEdited(int column, int id);
    void OnListDoubleClicked(int row, int column);
    void CommitEditor();

    ClassfySource m_source;
    std::vector<std::string> m_iconFiles;
    CPickerIconStyle* m_iconPicker = nullptr;
    CListCtrlPoint* m_list = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
};
