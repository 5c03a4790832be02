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
// Table queries and their failures are ClassifySource's; the dialog only
// shows their results. User-interface thread only.

#include "viewer/style/classify/classify_list_dlg.h"

#include <string>
#include <vector>

class CListCtrlPoint;
class CPickerIconStyle;

class CPointClassifyDlg : public CClassifyListDlg {
    Q_OBJECT
public:
    explicit CPointClassifyDlg(QWidget* parent = nullptr);

    std::string IconPath;
    int IconStyle = 0;
    int IconStyleFix = 1;
    int IconSize = 0;
    int IconSizeFix = 1;
    int OffsetX = 0;
    int OffsetY = 0;

    int FolderIconCount = 0;

protected:
    void InitSymbolControls() override;
    void SymbolColumns(QStringList& headings, QList<int>& widths) const override;
    void SetListDrawer() override;
    void NewSymbolCells(QStringList& cells, int row, int count) const override;
    QString StoredValueCell(const ClassifyItem& item) const override;
    void StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const override;
    void ReadSymbolCells(ClassifyItem& item, int row) const override;
    void ClassesApplied() override;
    void ShowRowSymbols(int row, int columns) override;

private:
    int IconColumn() const { return FirstSymbolColumn(); }
    int SizeColumn() const { return FirstSymbolColumn() + 1; }
    int OffsetXColumn() const { return FirstSymbolColumn() + 2; }
    int OffsetYColumn() const { return FirstSymbolColumn() + 3; }
    void LoadIconFolder();
    void FillSizeList(int icon);
    void SelectIcon(int icon);
    void OnIconPathClicked();
    void OnIconChosen();
    void OnSizeChosen();
    void OnOffsetEdited(int column, int id);

    CPickerIconStyle* m_iconPicker = nullptr;
    CListCtrlPoint* m_list = nullptr;
};
