#pragma once
// A grid of cells over QTableView, with the operations the attribute table
// and the tools' field and record editors use: row and column counts with
// one fixed (title) row and one fixed column shown as the view's headers,
// virtual mode in which the grid holds no text and asks its owner for every
// cell it shows or prints (the display-info notification), sizes, font,
// selection, the edit commands, and printing with header and footer lines,
// margins in characters and a first page number.
//
// Cells are addressed as in the grid: row 0 and column 0 are the fixed ones
// when the grid has them. More than one fixed row or column is taken as one.
// Notifications reach the handler on the user-interface thread: display
// info while a cell is painted, measured or printed (the handler fills the
// text and the alignment flags), a click after the focus cell moved, the
// begin and end of a cell edit, and the start (mouse press) and end (mouse
// release) of a mouse selection; all but display info carry their cell in
// the info's row and column.

#include "platform/system/win_types.h"

#include <QFont>
#include <QTableView>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QMouseEvent;
class QPainter;
class QPaintDevice;
class QPrinter;

// The request for the text of one cell.
struct GridDisplayInfo {
    int row = 0;
    int col = 0;
    std::string text; // UTF-8
    UINT format = 0;  // text alignment flags (DT_*)
};

struct GridCellId {
    int row = -1;
    int col = -1;
    bool IsValid() const { return row >= 0 && col >= 0; }
};

struct GridCellRange {
    int minRow = -1;
    int minCol = -1;
    int maxRow = -1;
    int maxCol = -1;
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
};

// What a data cell is besides its text: a plain text cell, a check box with
// its text beside it, or a drop-down list of options (typing allowed or not).
enum class GridCellType { Text, Check, Combo };

// Notification codes, as the grid kit sends them.
inline constexpr int GVN_GETDISPINFO = -150;
inline constexpr int NM_CLICK = -2;
inline constexpr int GVN_BEGINLABELEDIT = -105;
inline constexpr int GVN_ENDLABELEDIT = -106;
inline constexpr int GVN_SELCHANGING = -100;
inline constexpr int GVN_SELCHANGED = -101;

// Alignment flags of GridDisplayInfo::format.
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Edit commands the grid handles when they are offered to it.
inline constexpr UINT ID_EDIT_COPY = 57634;
inline constexpr UINT ID_EDIT_CUT = 57635;
inline constexpr UINT ID_EDIT_PASTE = 57637;
inline constexpr UINT ID_EDIT_SELECT_ALL = 57642;

class GridModel;

class CGridCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    using NotifyHandler = std::function<void(int code, GridDisplayInfo* info)>;
    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }

    // --- Structure
    void SetVirtualMode(bool on);
    bool GetVirtualMode() const { return m_virtual; }
    void SetEditable(bool on) { m_editable = on; }
    bool IsEditable() const { return m_editable; }
    // Whole-row selection, and one row at a time.
    void SetListMode(bool on);
    void SetSingleRowSelection(bool on);
    bool SetRowCount(int rows);
    bool SetColumnCount(int columns);
    bool SetFixedRowCount(int rows);
    bool SetFixedColumnCount(int columns);
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_columns; }
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedColumns; }
    // No rows and no columns; the texts are forgotten.
    bool DeleteAllItems();
    // A new empty row or column before `index` (the count: after the last);
    // the cells behind it move along with their texts, types and formats.
    bool InsertRow(int index);
    bool InsertColumn(int index);
    bool DeleteRow(int index);
    bool DeleteColumn(int index);

    // --- Cells. In virtual mode the text is asked of the owner.
    bool SetItemText(int row, int col, const std::string& text);
    std::string GetItemText(int row, int col) const;
    GridDisplayInfo CellInfo(int row, int col) const;
    // Alignment flags (DT_*) of one cell, replacing the default left and
    // vertically centred single line.
    bool SetItemFormat(int row, int col, UINT format);

    // --- Cell types of data cells (not the fixed row or column, not in
    // virtual mode). The text stays when the type changes; false for a cell
    // that cannot have the type.
    bool SetCellType(int row, int col, GridCellType type);
    GridCellType GetCellType(int row, int col) const;
    // Check cells: the check state, also set by a click on the box.
    bool SetCheck(int row, int col, bool checked);
    bool GetCheck(int row, int col) const;
    // Drop-down cells: the options the editor offers; `allowTyping` lets the
    // user type a text that is none of them.
    bool SetCellOptions(int row, int col, std::vector<std::string> options, bool allowTyping = true);
    std::vector<std::string> GetCellOptions(int row, int col) const;
    bool CellAllowsTyping(int row, int col) const;

    // --- Sizes in pixels. Row 0 of a grid with a fixed row is its title
    // row, column 0 of one with a fixed column its number column.
    bool SetRowHeight(int row, int height);
    int GetRowHeight(int row) const;
    // The height of every row not given one of its own.
    void SetDefaultRowHeight(int height);
    int GetDefaultRowHeight() const;
    bool SetColumnWidth(int col, int width);
    int GetColumnWidth(int col) const;
    void SetGridFont(const QFont& font);
    // Every row and column as wide and high as its widest text, titles included.
    void AutoSize();
    QFont GetGridFont() const { return font(); }

    // --- Selection and focus
    void EnsureVisible(int row, int col);
    // Selects the cells; forceRedraw repaints at once.
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRedraw = false);
    GridCellRange GetSelectedRange() const;
    GridCellId GetFocusCell() const;
    void SetFocusCell(int row, int col);
    // Repaints now.
    void Refresh();

    // --- Commands: true when the grid handled the id.
    bool OnCmdMsg(UINT id);
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditSelectAll();

    // --- Printing
    void SetTitle(const std::string& title) { m_title = title; }
    const std::string& GetTitle() const { return m_title; }
    void SetStartPageNo(int page) { m_startPage = page; }
    int GetStartPageNo() const { return m_startPage; }
    // Leaves the application's name out of the printed page header.
    void SetHideProgramName(bool hide) { m_hideProgramName = hide; }
    bool GetHideProgramName() const { return m_hideProgramName; }
    // Header and footer heights and the gap below the header in text
    // lines, margins in average characters of the printing font.
    void SetPrintMarginInfo(int headerLines, int footerLines, double left, double right, double top, double bottom,
                            int gap);
    // Lays the pages out for the device; the number of pages.
    int OnBeginPrinting(QPaintDevice* device);
    // Page 1 and up, as laid out by OnBeginPrinting.
    void OnPrint(QPainter& painter, int page);
    void OnEndPrinting();
    // The whole job on the printer; false when it cannot be painted.
    bool Print(QPrinter* printer);
    int PrintPageCount() const { return static_cast<int>(m_pages.size()); }

    // Average character width and height of the printing font on the device.
    QSize PrintCharacterSize(QPaintDevice* device) const;

private:
    friend class GridModel;
    friend class GridDelegate;
    struct PrintPage {
        int firstRow; // data rows [firstRow, lastRow]
        int lastRow;
        int firstCol; // data columns [firstCol, lastCol]
        int lastCol;
    };
    int DataRows() const { return m_rows - m_fixedRows; }
    int DataColumns() const { return m_columns - m_fixedColumns; }
    void ResetModel();
    QFont PrintFont(QPaintDevice* device, double* scale) const;
    void PaintCornerCell(QPainter& painter, const QRect& rect) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void Notify(int code, int row, int col);
    void ShiftCells(bool rows, int from, int by);
    void CopySelection(bool clear);

    GridModel* m_model = nullptr;
    QWidget* m_corner = nullptr;
    NotifyHandler m_notify;
    bool m_virtual = false;
    bool m_editable = true;
    int m_rows = 0;
    int m_columns = 0;
    int m_fixedRows = 0;
    int m_fixedColumns = 0;
    std::map<std::pair<int, int>, std::string> m_texts;
    struct CellExtra {
        GridCellType type = GridCellType::Text;
        bool checked = false;
        std::vector<std::string> options;
        bool allowTyping = true;
        UINT format = 0; // 0: the default
    };
    std::map<std::pair<int, int>, CellExtra> m_cells;
    const CellExtra* Extra(int row, int col) const;
    bool IsDataCell(int row, int col) const;
    void CellChanged(int row, int col);
    void PruneCells();

    std::string m_title;
    int m_startPage = 1;
    bool m_hideProgramName = true;
    int m_headerLines = 2;
    int m_footerLines = 2;
    double m_marginLeft = 0;
    double m_marginRight = 0;
    double m_marginTop = 0;
    double m_marginBottom = 0;
    int m_gap = 1;
    // Layout of the job under way.
    std::vector<PrintPage> m_pages;
    double m_printScale = 1.0;
    QFont m_printFont;
    QRect m_bodyRect;
    int m_charHeight = 0;
    int m_pageHeaderTop = 0;
    int m_footerTop = 0;
};
