#pragma once
// The attribute table pane as the Shape layers drive it: the settings the
// table view keeps (font, row height, column widths, print layout, printer)
// and the grid operations the layers call when they show their .dbf in it.
// The grid holds no cell texts; it asks the layer for each cell it paints.
//
// The table view implements this through a thin adapter, which it hands to
// the layer's CBaseObj::LoadAttributeGrid and EditTableSettings; tests use a
// recording stand-in. Fields are handed out by reference because the layers
// read and write them in place, as the settings dialog does.

#include "platform/system/win_types.h"

#include <string>
#include <vector>

class CPrint;
struct LOGFONT;

// What the table settings dialog is given and hands back; the font and the
// widths are edited in place, the rest is read back after OK.
struct TableSettingsDialogData {
    CPrint* Printer = nullptr;
    LOGFONT* Font = nullptr;
    int PrintHeader = 0;
    int PrintFooter = 0;
    int RowHeight = 0;
    std::vector<std::string> ColumnTitles; // "FID" and the field names
    int ColumnCount = 0;
    std::vector<int>* ColumnWidths = nullptr;
    int TitleChoice = 0;
    int StartPageNo = 1;
};

class AttributeTableView {
public:
    virtual ~AttributeTableView() = default;

    // --- the view's settings
    virtual bool HasGrid() const = 0;
    // Empties a grid that holds rows and forgets the linked layer and the
    // column widths (list and text); an empty grid is left as it is.
    virtual void ClearTable() = 0;
    virtual LOGFONT& TableFont() = 0; // face and height are used
    virtual int& RowHeight() = 0;
    virtual std::string& ColumnWidthText() = 0; // decimal widths joined by ","
    virtual std::vector<int>& ColumnWidths() = 0;
    virtual int& PrintHeader() = 0;
    virtual int& PrintFooter() = 0;
    virtual int& TitleChoice() = 0; // 1: the layer alias is printed, else the .dbf path
    virtual int& StartPageNo() = 0;
    virtual BOOL HideProgramName() const = 0;
    virtual CPrint* Printer() = 0;
    // Width in pixels of a text on the view's window.
    virtual int TextWidth(const std::string& text) const = 0;
    virtual void Invalidate() = 0;
    // IDOK or IDCANCEL.
    virtual int RunSettingsDialog(TableSettingsDialogData& data) = 0;

    // --- its grid
    virtual void SetHideProgramName(BOOL hide) = 0;
    virtual void SetVirtualMode(BOOL on) = 0;
    virtual void SetEditable(BOOL editable) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetRowCount(int rows) = 0;
    virtual void SetColumnCount(int columns) = 0;
    virtual void SetFixedRowCount(int rows) = 0;
    virtual void SetFixedColumnCount(int columns) = 0;
    // Whole-row selection, one row at a time.
    virtual void SetListMode(BOOL on) = 0;
    virtual void SetSingleRowSelection(BOOL on) = 0;
    virtual void SetStartPage(int page) = 0;
    // A font of this face and height for the grid; the grid then sizes its
    // header row to it.
    virtual void SetGridFont(const LOGFONT& font) = 0;
    virtual void SetRowHeight(int row, int height) = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    virtual int GetColumnWidth(int column) const = 0;
};
