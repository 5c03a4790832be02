#pragma once
// The attribute table view of the main window as the Shape layers drive it:
// its settings and its grid behind AttributeTableView. The table keeps its
// font as a face and a height; this adapter hands it out as a LOGFONT and
// writes it back whenever the grid is given a font or the settings dialog
// closes. Lives only for one call of a layer's table operation.

#include "viewer/layer/attribute_table_view.h"
#include "viewer/style/dialogs/vector_style.h"

#include <functional>

class CGridCtrl;
class CGridView;

class GridViewTable : public AttributeTableView {
public:
    explicit GridViewTable(CGridView* view);

    // The settings dialog of the table; until the dialog is built a caller
    // may install one (IDCANCEL without).
    using SettingsDialog = std::function<int(TableSettingsDialogData&)>;
    static SettingsDialog SetSettingsDialog(SettingsDialog dialog);

    bool HasGrid() const override;
    void ClearTable() override;
    LOGFONT& TableFont() override { return m_font; }
    int& RowHeight() override;
    std::string& ColumnWidthText() override;
    std::vector<int>& ColumnWidths() override;
    int& PrintHeader() override;
    int& PrintFooter() override;
    int& TitleChoice() override;
    int& StartPageNo() override;
    BOOL HideProgramName() const override;
    CPrint* Printer() override;
    int TextWidth(const std::string& text) const override;
    void Invalidate() override;
    int RunSettingsDialog(TableSettingsDialogData& data) override;

    void SetHideProgramName(BOOL hide) override;
    void SetVirtualMode(BOOL on) override;
    void SetEditable(BOOL editable) override;
    void SetTitle(const std::string& title) override;
    void SetRowCount(int rows) override;
    void SetColumnCount(int columns) override;
    void SetFixedRowCount(int rows) override;
    void SetFixedColumnCount(int columns) override;
    void SetListMode(BOOL on) override;
    void SetSingleRowSelection(BOOL on) override;
    void SetStartPage(int page) override;
    void SetGridFont(const LOGFONT& font) override;
    void SetRowHeight(int row, int height) override;
    void SetColumnWidth(int column, int width) override;
    int GetColumnWidth(int column) const override;

private:
    CGridCtrl* Grid() const;
    void StoreFont(const LOGFONT& font);

    CGridView* m_view;
    LOGFONT m_font;
};
