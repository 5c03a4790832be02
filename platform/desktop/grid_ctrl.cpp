/*
 * Shows a table of cells in a QTableView and edits, copies and prints them. Every text takes one
 * path: the model, the corner painter, the copy command and the printer all ask CellInfo, which
 * reads the stored maps or, in virtual mode, calls the owner's handler. Grid coordinates count the
 * fixed row and column while model indexes do not, so code crossing between the two adds or
 * subtracts m_fixedRows and m_fixedColumns. Changes go the other way, through setters that update
 * the maps and then signal the model so the views repaint. Printing needs OnBeginPrinting first,
 * then OnPrint for each page, then OnEndPrinting.
 */
#include "platform/desktop/grid_ctrl.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QComboBox>
#include <QStringList>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

// The model shows the data cells; the fixed row and column are the view's
// headers, so they stay in place while the cells scroll.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(CGridCtrl* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent is a cell, and cells of a table have no children, so only the root
        // reports rows.
        return parent.isValid() ? 0 : std::max(0, m_grid->DataRows());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : std::max(0, m_grid->DataColumns());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // With one fixed row and one fixed column, model index (2, 1) is grid cell (3, 2). Every
        // entry point of the model makes this shift before it asks the grid.
        const int row = index.row() + m_grid->m_fixedRows;
        const int col = index.column() + m_grid->m_fixedColumns;
        return CellRole(row, col, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Without a fixed row the columns are numbered from 1. With one, the title comes from grid
        // row 0: section 2 beside one fixed column reads cell (0, 3). The vertical branch mirrors
        // this with column 0.
        if (orientation == Qt::Horizontal) {
            if (m_grid->m_fixedRows == 0)
                return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
            return CellRole(0, section + m_grid->m_fixedColumns, role);
        }
        if (m_grid->m_fixedColumns == 0)
            return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
        return CellRole(section + m_grid->m_fixedRows, 0, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        // A virtual grid stores no text and SetItemText refuses it, so its cells are not offered
        // for editing. The checkable flag is what lets the delegate turn a click on the box into
        // setData with the check role.
        if (m_grid->m_editable && !m_grid->m_virtual) {
            flags |= Qt::ItemIsEditable;
            if (GridCellType::Check == m_grid->GetCellType(index.row() + m_grid->m_fixedRows,
                                                            index.column() + m_grid->m_fixedColumns))
                flags |= Qt::ItemIsUserCheckable;
        }
        return flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // A click on a check box arrives here and takes the same route as a call to SetCheck,
        // including its test of the cell type.
        if (role == Qt::CheckStateRole && index.isValid())
            return m_grid->SetCheck(index.row() + m_grid->m_fixedRows, index.column() + m_grid->m_fixedColumns,
                                    value.toInt() == Qt::Checked);
        if (role != Qt::EditRole || !index.isValid())
            return false;
        m_grid->SetItemText(index.row() + m_grid->m_fixedRows, index.column() + m_grid->m_fixedColumns,
                            value.toString().toStdString());
        return true;
    }

    void Reset()
    {
        // The row and column counts live in the grid and already hold their new values here. The
        // reset makes the views read them again and drop the selection and the current cell.
        beginResetModel();
        endResetModel();
    }
    // Reports changed contents for the whole table while keeping its shape, so unlike Reset it
    // leaves the selection alone.
    void CellsChanged() { emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1)); }

private:
    QVariant CellRole(int row, int col, int role) const
    {
        if (role == Qt::CheckStateRole) {
            if (m_grid->GetCellType(row, col) != GridCellType::Check)
                return {};
            return m_grid->GetCheck(row, col) ? Qt::Checked : Qt::Unchecked;
        }
        // CellInfo runs the owner's handler in virtual mode, so roles that need neither text nor
        // alignment leave before it. The edit role gets the same text as the display role, which
        // opens the editor on what the cell shows.
        if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole && role != Qt::EditRole)
            return {};
        const GridDisplayInfo info = m_grid->CellInfo(row, col);
        if (role == Qt::TextAlignmentRole) {
            // Right wins over centre and vertical centre wins over bottom when both flags are set:
            // a format of DT_CENTER | DT_RIGHT aligns right. With no flag the text goes to the
            // left and the top.
            Qt::Alignment align = (info.format & DT_RIGHT) ? Qt::AlignRight
                : (info.format & DT_CENTER)                ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
            align |= (info.format & DT_VCENTER) ? Qt::AlignVCenter
                : (info.format & DT_BOTTOM)     ? Qt::AlignBottom
                                                : Qt::AlignTop;
            return QVariant::fromValue(align);
        }
        return QString::fromStdString(info.text);
    }

    CGridCtrl* m_grid;
};

// Drop-down cells edit in a combo box of their options; other cells in the
// default line editor.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row() + m_grid->GetFixedRowCount();
        const int col = index.column() + m_grid->GetFixedColumnCount();
        // Sent before the editor exists and before the options are read, so a handler can still
        // set the options of this cell for the edit about to start.
        m_grid->Notify(GVN_BEGINLABELEDIT, row, col);
        if (m_grid->GetCellType(row, col) != GridCellType::Combo)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setEditable(m_grid->CellAllowsTyping(row, col));
        for (const std::string& item : m_grid->GetCellOptions(row, col))
            combo->addItem(QString::fromStdString(item));
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The editor's class tells which branch of createEditor made it. A text that matches no
        // option can be put only into a combo that allows typing.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            const int at = combo->findText(text);
            if (at >= 0)
                combo->setCurrentIndex(at);
            else if (combo->isEditable())
                combo->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
        // The end code follows the write to the model, so a handler that reads the cell now gets
        // the new text.
        m_grid->Notify(GVN_ENDLABELEDIT, index.row() + m_grid->GetFixedRowCount(),
                       index.column() + m_grid->GetFixedColumnCount());
    }

private:
    CGridCtrl* m_grid;
};

CGridCtrl::CGridCtrl(QWidget* parent)
    : QTableView(parent)
    , m_model(new GridModel(this))
{
    // The model and the delegate have the grid as their QObject parent and are deleted with it.
    // Setting the model also creates the selection model that the selection methods use without
    // testing for null.
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setHighlightSections(false);
    // Fixed sizes keep a virtual table of any length cheap: the view never
    // asks every row for its size.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    // QTableView has no accessor for its corner button, so it is looked up among the children.
    // Filtering its events lets eventFilter paint grid cell (0, 0) there.
    if (auto* corner = findChild<QAbstractButton*>()) {
        m_corner = corner;
        corner->installEventFilter(this);
    }
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        Notify(NM_CLICK, index.row() + m_fixedRows, index.column() + m_fixedColumns);
    });
}

CGridCtrl::~CGridCtrl() = default;

// --- Structure -----------------------------------------------------------------

void CGridCtrl::ResetModel()
{
    m_model->Reset();
    horizontalHeader()->setVisible(true);
    verticalHeader()->setVisible(true);
}

void CGridCtrl::SetVirtualMode(bool on)
{
    // The owner supplies the texts from now on, so the stored ones are dropped when the mode goes
    // on. Turning it off does not bring them back; the cells start empty until SetItemText fills
    // them.
    m_virtual = on;
    if (on)
        m_texts.clear();
    m_model->CellsChanged();
}

void CGridCtrl::SetListMode(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void CGridCtrl::SetSingleRowSelection(bool on)
{
    // Limits the selection to one item. That item is a whole row only together with
    // SetListMode(true), since the two settings are independent.
    setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

bool CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0)
        return false;
    m_rows = rows;
    // The fixed count may not exceed the total, or DataRows would go negative: a count of 0 with
    // one fixed row would give -1. It is lowered before the reset, when the views ask the model
    // for its rows.
    m_fixedRows = std::min(m_fixedRows, rows);
    PruneCells();
    ResetModel();
    return true;
}

bool CGridCtrl::SetColumnCount(int columns)
{
    if (columns < 0)
        return false;
    m_columns = columns;
    m_fixedColumns = std::min(m_fixedColumns, columns);
    PruneCells();
    ResetModel();
    return true;
}

bool CGridCtrl::SetFixedRowCount(int rows)
{
    if (rows < 0)
        return false;
    // Asking for 3 fixed rows in a grid of 10 gives 1, and asking for 1 in an empty grid gives 0.
    // The row count therefore has to be set before the fixed count.
    m_fixedRows = std::min(std::min(rows, 1), m_rows);
    ResetModel();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int columns)
{
    if (columns < 0)
        return false;
    m_fixedColumns = std::min(std::min(columns, 1), m_columns);
    ResetModel();
    return true;
}

bool CGridCtrl::DeleteAllItems()
{
    // Only the contents and counts go. The handler, the virtual and editable settings and the
    // print settings stay for the next filling.
    m_rows = m_columns = m_fixedRows = m_fixedColumns = 0;
    m_texts.clear();
    m_cells.clear();
    ResetModel();
    return true;
}

void CGridCtrl::ShiftCells(bool rows, int from, int by)
{
    // Map keys cannot be changed in place, so each map is rebuilt under the new keys; the generic
    // lambda serves both the text map and the cell map. The callers pass 1 or -1 as `by` and
    // adjust the count themselves afterwards.
    auto shift = [&](auto& cells) {
        std::remove_reference_t<decltype(cells)> moved;
        for (auto& [key, value] : cells) {
            int at = rows ? key.first : key.second;
            if (by < 0 && at == from)
                continue;
            if (at >= from)
                at += by;
            moved.emplace(rows ? std::make_pair(at, key.second) : std::make_pair(key.first, at), std::move(value));
        }
        cells = std::move(moved);
    };
    shift(m_texts);
    shift(m_cells);
}

bool CGridCtrl::InsertRow(int index)
{
    // An index equal to the count appends. Virtual grids are refused because the rows belong to
    // the owner, who changes their number with SetRowCount.
    if (index < 0 || index > m_rows || m_virtual)
        return false;
    ShiftCells(true, index, 1);
    ++m_rows;
    ResetModel();
    return true;
}

bool CGridCtrl::InsertColumn(int index)
{
    if (index < 0 || index > m_columns || m_virtual)
        return false;
    ShiftCells(false, index, 1);
    ++m_columns;
    ResetModel();
    return true;
}

bool CGridCtrl::DeleteRow(int index)
{
    if (index < 0 || index >= m_rows || m_virtual)
        return false;
    // Shifting drops the entries of the deleted row and closes the gap, so the texts and the cell
    // types stay aligned with each other.
    ShiftCells(true, index, -1);
    --m_rows;
    // Deleting the last remaining row also takes the fixed row away, which keeps the fixed count
    // within the total.
    m_fixedRows = std::min(m_fixedRows, m_rows);
    ResetModel();
    return true;
}

bool CGridCtrl::DeleteColumn(int index)
{
    if (index < 0 || index >= m_columns || m_virtual)
        return false;
    ShiftCells(false, index, -1);
    --m_columns;
    m_fixedColumns = std::min(m_fixedColumns, m_columns);
    ResetModel();
    return true;
}

void CGridCtrl::Notify(int code, int row, int col)
{
    if (!m_notify)
        return;
    // The info lives on the stack, so a handler may use the pointer only during the call. What it
    // writes there is discarded; display requests, whose answer matters, are sent from CellInfo
    // instead.
    GridDisplayInfo info;
    info.row = row;
    info.col = col;
    m_notify(code, &info);
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Sent before the base class handles the press, so the handler still finds the old selection
    // and focus cell.
    if (index.isValid())
        Notify(GVN_SELCHANGING, index.row() + m_fixedRows, index.column() + m_fixedColumns);
    QTableView::mousePressEvent(event);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes the selection first, and emits the click signal from there, so
    // NM_CLICK reaches the handler before GVN_SELCHANGED.
    QTableView::mouseReleaseEvent(event);
    QModelIndex index = indexAt(event->position().toPoint());
    // A drag may end outside the cells; the current cell then stands in for the one under the
    // mouse.
    if (!index.isValid())
        index = currentIndex();
    if (index.isValid())
        Notify(GVN_SELCHANGED, index.row() + m_fixedRows, index.column() + m_fixedColumns);
}

// --- Cells ---------------------------------------------------------------------

bool CGridCtrl::SetItemText(int row, int col, const std::string& text)
{
    // Positions outside the grid are refused rather than growing it. Paste relies on this to drop
    // what does not fit.
    if (row < 0 || col < 0 || row >= m_rows || col >= m_columns || m_virtual)
        return false;
    m_texts[{row, col}] = text;
    if (row >= m_fixedRows && col >= m_fixedColumns) {
        const QModelIndex index = m_model->index(row - m_fixedRows, col - m_fixedColumns);
        emit m_model->dataChanged(index, index);
    } else if (row < m_fixedRows) {
        emit m_model->headerDataChanged(Qt::Horizontal, col - m_fixedColumns, col - m_fixedColumns);
    } else {
        emit m_model->headerDataChanged(Qt::Vertical, row - m_fixedRows, row - m_fixedRows);
    }
    return true;
}

std::string CGridCtrl::GetItemText(int row, int col) const
{
    return CellInfo(row, col).text;
}

GridDisplayInfo CGridCtrl::CellInfo(int row, int col) const
{
    GridDisplayInfo info;
    info.row = row;
    info.col = col;
    // These flags are set before the handler runs, so one that fills in only the text gets a
    // left-aligned, vertically centred line.
    info.format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    // A position outside the grid yields an empty text in the default format, and the handler is
    // not asked about it.
    if (row < 0 || col < 0 || row >= m_rows || col >= m_columns)
        return info;
    // In virtual mode the handler decides both text and format; the stored formats are not
    // consulted. Without a handler the cell is empty.
    if (m_virtual) {
        if (m_notify)
            m_notify(GVN_GETDISPINFO, &info);
        return info;
    }
    if (auto it = m_texts.find({row, col}); it != m_texts.end())
        info.text = it->second;
    // A cell may have an entry just for its type or check state. Its format is then 0, which must
    // not replace the default.
    if (const CellExtra* extra = Extra(row, col); extra && extra->format != 0)
        info.format = extra->format;
    return info;
}

// --- Cell types ------------------------------------------------------------------

bool CGridCtrl::IsDataCell(int row, int col) const
{
    // Negative positions fail too, because the fixed counts are never below 0.
    return row >= m_fixedRows && col >= m_fixedColumns && row < m_rows && col < m_columns;
}

const CGridCtrl::CellExtra* CGridCtrl::Extra(int row, int col) const
{
    // Uses find rather than the index operator so that reading a plain cell creates no entry. The
    // pointer leads into the map and is good only until that entry is erased or ShiftCells
    // rebuilds the map.
    const auto it = m_cells.find({row, col});
    return it == m_cells.end() ? nullptr : &it->second;
}

void CGridCtrl::CellChanged(int row, int col)
{
    // Data cells are announced by model index and fixed ones by header section. The corner cell
    // has neither, so it matches no branch.
    if (IsDataCell(row, col)) {
        const QModelIndex index = m_model->index(row - m_fixedRows, col - m_fixedColumns);
        emit m_model->dataChanged(index, index);
    } else if (row < m_fixedRows && col >= m_fixedColumns) {
        emit m_model->headerDataChanged(Qt::Horizontal, col - m_fixedColumns, col - m_fixedColumns);
    } else if (col < m_fixedColumns && row >= m_fixedRows) {
        emit m_model->headerDataChanged(Qt::Vertical, row - m_fixedRows, row - m_fixedRows);
    }
}

void CGridCtrl::PruneCells()
{
    // Called once the new counts are set. Without it, a grid that shrinks and grows again would
    // bring back old check boxes, drop-downs and formats in the new cells.
    std::erase_if(m_cells, [this](const auto& cell) {
        return cell.first.first >= m_rows || cell.first.second >= m_columns;
    });
}

bool CGridCtrl::SetItemFormat(int row, int col, UINT format)
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_columns)
        return false;
    // Works for fixed cells and virtual grids too, unlike SetCellType. A format of 0 returns the
    // cell to the default.
    m_cells[{row, col}].format = format;
    CellChanged(row, col);
    return true;
}

bool CGridCtrl::SetCellType(int row, int col, GridCellType type)
{
    if (!IsDataCell(row, col) || m_virtual)
        return false;
    // Only the type changes; the check state and the options stay in the entry. A cell switched
    // from Check to Text and back shows its earlier state again.
    m_cells[{row, col}].type = type;
    CellChanged(row, col);
    return true;
}

GridCellType CGridCtrl::GetCellType(int row, int col) const
{
    const CellExtra* extra = Extra(row, col);
    return extra ? extra->type : GridCellType::Text;
}

bool CGridCtrl::SetCheck(int row, int col, bool checked)
{
    // A cell without an entry counts as Text, so this also turns away positions outside the grid
    // and cells not yet made Check by SetCellType.
    if (GetCellType(row, col) != GridCellType::Check)
        return false;
    m_cells[{row, col}].checked = checked;
    CellChanged(row, col);
    return true;
}

bool CGridCtrl::GetCheck(int row, int col) const
{
    const CellExtra* extra = Extra(row, col);
    return extra && extra->type == GridCellType::Check && extra->checked;
}

bool CGridCtrl::SetCellOptions(int row, int col, std::vector<std::string> options, bool allowTyping)
{
    // The type must be set to Combo first. No change is signalled, because the options do not show
    // in the cell; the delegate reads them when an editor opens.
    if (GetCellType(row, col) != GridCellType::Combo)
        return false;
    CellExtra& extra = m_cells[{row, col}];
    extra.options = std::move(options);
    extra.allowTyping = allowTyping;
    return true;
}

std::vector<std::string> CGridCtrl::GetCellOptions(int row, int col) const
{
    const CellExtra* extra = Extra(row, col);
    return extra ? extra->options : std::vector<std::string>();
}

bool CGridCtrl::CellAllowsTyping(int row, int col) const
{
    const CellExtra* extra = Extra(row, col);
    return !extra || extra->allowTyping;
}

// --- Sizes -----------------------------------------------------------------------

bool CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_rows || height < 0)
        return false;
    // The title row is the horizontal header, so its height is that widget's height. Other rows
    // are sections of the vertical header: with one fixed row, grid row 3 is section 2.
    if (row < m_fixedRows) {
        horizontalHeader()->setFixedHeight(height);
        return true;
    }
    if (verticalHeader()->sectionSize(row - m_fixedRows) != height)
        verticalHeader()->resizeSection(row - m_fixedRows, height);
    return true;
}

int CGridCtrl::GetRowHeight(int row) const
{
    if (row < 0 || row >= m_rows)
        return -1;
    if (row < m_fixedRows)
        return horizontalHeader()->height();
    return verticalHeader()->sectionSize(row - m_fixedRows);
}

void CGridCtrl::SetDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
}

int CGridCtrl::GetDefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

bool CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_columns || width < 0)
        return false;
    // The number column is the vertical header itself, while the other columns are sections of the
    // horizontal header.
    if (col < m_fixedColumns)
        verticalHeader()->setFixedWidth(width);
    else
        horizontalHeader()->resizeSection(col - m_fixedColumns, width);
    return true;
}

int CGridCtrl::GetColumnWidth(int col) const
{
    if (col < 0 || col >= m_columns)
        return -1;
    if (col < m_fixedColumns)
        return verticalHeader()->width();
    return horizontalHeader()->sectionSize(col - m_fixedColumns);
}

void CGridCtrl::SetGridFont(const QFont& font)
{
    setFont(font);
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);
}

void CGridCtrl::AutoSize()
{
    resizeColumnsToContents();
    resizeRowsToContents();
    // Sizing columns to their contents leaves the width of the vertical header alone, so the
    // number column is measured here from its texts. This goes through every row, and in virtual
    // mode each one is a call to the handler.
    if (m_fixedColumns > 0) {
        const QFontMetrics metrics(verticalHeader()->font());
        int width = 0;
        for (int row = 0; row < m_rows; ++row)
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(CellInfo(row, 0).text)));
        // Leaves an average character on each side plus 4 pixels: a widest text of 40 pixels with
        // characters of 7 gives 40 + 14 + 4 = 58.
        verticalHeader()->setFixedWidth(width + 2 * metrics.averageCharWidth() + 4);
    }
}

// --- Selection and focus ---------------------------------------------------------------

void CGridCtrl::EnsureVisible(int row, int col)
{
    // A fixed row or a position beyond the end goes to the nearest data cell. The inner max keeps
    // the upper bound at 0 or more, as std::clamp needs a range that is not reversed. In a grid
    // without data cells the index is invalid and nothing scrolls.
    const int r = std::clamp(row - m_fixedRows, 0, std::max(0, DataRows() - 1));
    const int c = std::clamp(col - m_fixedColumns, 0, std::max(0, DataColumns() - 1));
    const QModelIndex index = m_model->index(r, c);
    if (index.isValid())
        scrollTo(index);
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRedraw)
{
    // The range is cut to the data cells. A minimum row of 0 with one fixed row becomes -1 and
    // then 0, the first data row. If nothing is left, as with -1 for all four arguments, the
    // selection is cleared.
    const int r1 = std::max(minRow - m_fixedRows, 0);
    const int c1 = std::max(minCol - m_fixedColumns, 0);
    const int r2 = std::min(maxRow - m_fixedRows, DataRows() - 1);
    const int c2 = std::min(maxCol - m_fixedColumns, DataColumns() - 1);
    if (r1 > r2 || c1 > c2) {
        selectionModel()->clearSelection();
    } else {
        const QItemSelection selection(m_model->index(r1, c1), m_model->index(r2, c2));
        // Replaces the selection but leaves the focus cell where it is; SetFocusCell moves that.
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    if (forceRedraw)
        Refresh();
}

GridCellRange CGridCtrl::GetSelectedRange() const
{
    GridCellRange range;
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return range;
    // The result is the rectangle around the selected cells, not the exact set: cells (2, 3) and
    // (5, 1) give rows 2 to 5 and columns 1 to 3. The starting values lie outside any real cell,
    // so the first one replaces them.
    range.minRow = range.minCol = INT_MAX;
    range.maxRow = range.maxCol = -1;
    for (const QModelIndex& index : cells) {
        range.minRow = std::min(range.minRow, index.row() + m_fixedRows);
        range.maxRow = std::max(range.maxRow, index.row() + m_fixedRows);
        range.minCol = std::min(range.minCol, index.column() + m_fixedColumns);
        range.maxCol = std::max(range.maxCol, index.column() + m_fixedColumns);
    }
    return range;
}

GridCellId CGridCtrl::GetFocusCell() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return {};
    return GridCellId {index.row() + m_fixedRows, index.column() + m_fixedColumns};
}

void CGridCtrl::SetFocusCell(int row, int col)
{
    const QModelIndex index = m_model->index(row - m_fixedRows, col - m_fixedColumns);
    // NoUpdate moves the focus and keeps the selection. A fixed cell or one outside the grid gives
    // an invalid index and is ignored.
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void CGridCtrl::Refresh()
{
    // Uses repaint rather than update, so the cells are drawn before the call returns. In virtual
    // mode the handler is thus called from inside it.
    viewport()->repaint();
    horizontalHeader()->viewport()->repaint();
    verticalHeader()->viewport()->repaint();
}

// The fixed cell of the title row and number column sits in the corner.
bool CGridCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area filters its scroll bars' events too; only the corner is ours.
    if (watched == m_corner && event->type() == QEvent::Paint && m_fixedRows > 0 && m_fixedColumns > 0) {
        auto* corner = static_cast<QWidget*>(watched);
        QPainter painter(corner);
        PaintCornerCell(painter, corner->rect());
        // Returning true keeps the button from drawing over the cell. Its other events pass on, so
        // it still reacts to the mouse.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void CGridCtrl::PaintCornerCell(QPainter& painter, const QRect& rect) const
{
    painter.fillRect(rect, palette().button());
    painter.setPen(palette().mid().color());
    // With a thin pen drawRect reaches one pixel past the right and bottom of its rectangle, so it
    // is shrunk to keep the frame inside the button.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(palette().buttonText().color());
    painter.setFont(horizontalHeader()->font());
    painter.drawText(rect, Qt::AlignCenter, QString::fromStdString(CellInfo(0, 0).text));
}

// --- Commands ------------------------------------------------------------------------

bool CGridCtrl::OnCmdMsg(UINT id)
{
    // True means the command belongs to the grid, even when it changed nothing, such as a paste
    // into a grid that is not editable.
    switch (id) {
    case ID_EDIT_COPY:
        OnEditCopy();
        return true;
    case ID_EDIT_CUT:
        OnEditCut();
        return true;
    case ID_EDIT_PASTE:
        OnEditPaste();
        return true;
    case ID_EDIT_SELECT_ALL:
        OnEditSelectAll();
        return true;
    default:
        return false;
    }
}

void CGridCtrl::CopySelection(bool clear)
{
    const GridCellRange range = GetSelectedRange();
    // With nothing selected the clipboard keeps what it had.
    if (!range.IsValid())
        return;
    QStringList lines;
    for (int row = range.minRow; row <= range.maxRow; ++row) {
        QStringList cells;
        for (int col = range.minCol; col <= range.maxCol; ++col) {
            // The text is read before it is cleared, so a cut puts the old contents on the
            // clipboard.
            cells << QString::fromStdString(GetItemText(row, col));
            if (clear)
                SetItemText(row, col, std::string());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // Cells are separated by tabs and each line ends in CR LF, the last one included. OnEditPaste
    // expects that trailing line end and skips the empty piece after it.
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void CGridCtrl::OnEditCopy()
{
    CopySelection(false);
}

void CGridCtrl::OnEditCut()
{
    // Where the cells cannot be changed, cutting only copies.
    CopySelection(m_editable && !m_virtual);
}

void CGridCtrl::OnEditPaste()
{
    if (!m_editable || m_virtual)
        return;
    // Pasting starts at the focus cell, whatever is selected, and extends down and to the right
    // from it.
    const GridCellId start = GetFocusCell();
    if (!start.IsValid())
        return;
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\n"));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // "a\tb\r\n" splits into "a\tb\r" and an empty piece. The first loses its CR and fills two
        // cells; the second is only the end of the text and stops the loop. An empty line further
        // up is kept and empties the cell in its row at the starting column.
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        const QStringList cells = line.split(QLatin1Char('\t'));
        for (int j = 0; j < cells.size(); ++j)
            SetItemText(start.row + i, start.col + j, cells[j].toStdString());
    }
}

void CGridCtrl::OnEditSelectAll()
{
    selectAll();
}

// --- Printing ----------------------------------------------------------------------------------

void CGridCtrl::SetPrintMarginInfo(int headerLines, int footerLines, double left, double right, double top,
                                   double bottom, int gap)
{
    // These values are read by OnBeginPrinting, so a change does not affect pages already laid
    // out.
    m_headerLines = headerLines;
    m_footerLines = footerLines;
    m_marginLeft = left;
    m_marginRight = right;
    m_marginTop = top;
    m_marginBottom = bottom;
    m_gap = gap;
}

QFont CGridCtrl::PrintFont(QPaintDevice* device, double* scale) const
{
    // Screen pixels become device pixels of the same physical size.
    const int screenDpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    *scale = static_cast<double>(device->logicalDpiY()) / screenDpi;
    QFont printFont = font();
    const QFontInfo info(font());
    // A 12-pixel font on a 96 dpi screen becomes 12 * 12.5 = 150 pixels on a 1200 dpi printer. The
    // size is kept at 1 or more because Qt rejects a pixel size of 0.
    printFont.setPixelSize(std::max(1, static_cast<int>(std::lround(info.pixelSize() * *scale))));
    return printFont;
}

QSize CGridCtrl::PrintCharacterSize(QPaintDevice* device) const
{
    if (!device)
        return QSize(1, 1);
    double scale = 1.0;
    const QFontMetrics metrics(PrintFont(device, &scale), device);
    static const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ");
    return QSize(std::max(1, metrics.horizontalAdvance(kAlphabet) / 52), std::max(1, metrics.height()));
}

int CGridCtrl::OnBeginPrinting(QPaintDevice* device)
{
    m_pages.clear();
    if (!device)
        return 0;
    // The font and scale are kept in members because OnPrint must draw with the same values the
    // pages were laid out with.
    m_printFont = PrintFont(device, &m_printScale);
    const QSize charSize = PrintCharacterSize(device);
    const int charWidth = charSize.width();
    m_charHeight = charSize.height();

    const int left = static_cast<int>(m_marginLeft * charWidth);
    const int right = device->width() - static_cast<int>(m_marginRight * charWidth);
    const int top = static_cast<int>(m_marginTop * m_charHeight);
    const int bottom = device->height() - static_cast<int>(m_marginBottom * m_charHeight);
    m_pageHeaderTop = top;
    // The footer is placed up from the bottom margin and the body takes what remains between. With
    // 2 header lines, a gap of 1, characters 20 high and no top margin, the body starts at 60. Its
    // size is held at 1 or more even when margins use up the page.
    m_footerTop = bottom - m_footerLines * m_charHeight;
    const int bodyTop = top + (m_headerLines + m_gap) * m_charHeight;
    m_bodyRect = QRect(left, bodyTop, std::max(1, right - left), std::max(1, m_footerTop - bodyTop));

    auto scaled = [this](int pixels) { return std::max(1, static_cast<int>(std::lround(pixels * m_printScale))); };
    const int titleHeight = m_fixedRows > 0 ? scaled(GetRowHeight(0)) : 0;
    const int numberWidth = m_fixedColumns > 0 ? scaled(GetColumnWidth(0)) : 0;

    // Columns across, then rows down; every page repeats the fixed row and column.
    std::vector<std::pair<int, int>> columnBands;
    // Each band takes its first column whatever its width, so the loop advances even if a column
    // is wider than the page. With a body of 1000, a number column of 100 and data columns of 400,
    // two fit (900) and a third would make 1300, so the first band is 0 to 1.
    for (int c = 0; c < DataColumns();) {
        int width = numberWidth + scaled(GetColumnWidth(c + m_fixedColumns));
        int last = c;
        while (last + 1 < DataColumns()
               && width + scaled(GetColumnWidth(last + 1 + m_fixedColumns)) <= m_bodyRect.width()) {
            ++last;
            width += scaled(GetColumnWidth(last + m_fixedColumns));
        }
        columnBands.emplace_back(c, last);
        c = last + 1;
    }
    std::vector<std::pair<int, int>> rowBands;
    for (int r = 0; r < DataRows();) {
        // The title row is counted in every band because it is printed again on each page.
        int height = titleHeight + scaled(GetRowHeight(r + m_fixedRows));
        int last = r;
        while (last + 1 < DataRows() && height + scaled(GetRowHeight(last + 1 + m_fixedRows)) <= m_bodyRect.height()) {
            ++last;
            height += scaled(GetRowHeight(last + m_fixedRows));
        }
        rowBands.emplace_back(r, last);
        r = last + 1;
    }
    // A last index of -1 makes the loops in OnPrint run over no data cells. A grid without data
    // rows still prints a page with its titles.
    if (rowBands.empty())
        rowBands.emplace_back(0, -1);
    if (columnBands.empty())
        columnBands.emplace_back(0, -1);
    // The rows of one column band are finished before the next begins: with 2 column bands and 3
    // row bands, pages 1 to 3 show the first columns and 4 to 6 the rest.
    for (const auto& columns : columnBands) {
        for (const auto& rows : rowBands)
            m_pages.push_back(PrintPage {rows.first, rows.second, columns.first, columns.second});
    }
    return static_cast<int>(m_pages.size());
}

void CGridCtrl::OnPrint(QPainter& painter, int page)
{
    // Pages count from 1. After OnEndPrinting, or before any layout, the list is empty and nothing
    // is drawn.
    if (page < 1 || page > static_cast<int>(m_pages.size()))
        return;
    const PrintPage& layout = m_pages[static_cast<std::size_t>(page - 1)];
    // Must round exactly as in OnBeginPrinting, and the row and column sizes are read from the
    // view again here. If they change between layout and printing, the cells no longer fit the
    // bands.
    auto scaled = [this](int pixels) { return std::max(1, static_cast<int>(std::lround(pixels * m_printScale))); };
    painter.save();
    painter.setFont(m_printFont);
    const QPen line(Qt::black, std::max(1, static_cast<int>(m_printScale)));

    // Page header: the title, and the application's name unless hidden.
    const QRect header(m_bodyRect.left(), m_pageHeaderTop, m_bodyRect.width(), m_headerLines * m_charHeight);
    if (m_headerLines > 0) {
        painter.setPen(Qt::black);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_title));
        if (!m_hideProgramName)
            painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, QCoreApplication::applicationName());
        painter.setPen(line);
        painter.drawLine(header.bottomLeft(), header.bottomRight());
    }
    if (m_footerLines > 0) {
        const QRect footer(m_bodyRect.left(), m_footerTop, m_bodyRect.width(), m_footerLines * m_charHeight);
        painter.setPen(line);
        painter.drawLine(footer.topLeft(), footer.topRight());
        painter.setPen(Qt::black);
        // The first page number shifts the count: a start of 5 prints 7 on the third page.
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(m_startPage + page - 1));
    }

    // Lists grid positions rather than model ones, with the fixed column first on each page.
    // Columns 4 to 6 of the data after one fixed column give 0, 5, 6, 7.
    std::vector<int> columns;
    if (m_fixedColumns > 0)
        columns.push_back(0);
    for (int c = layout.firstCol; c <= layout.lastCol; ++c)
        columns.push_back(c + m_fixedColumns);
    std::vector<int> rows;
    if (m_fixedRows > 0)
        rows.push_back(0);
    for (int r = layout.firstRow; r <= layout.lastRow; ++r)
        rows.push_back(r + m_fixedRows);

    int y = m_bodyRect.top();
    for (int row : rows) {
        const int height = scaled(GetRowHeight(row));
        int x = m_bodyRect.left();
        for (int col : columns) {
            const int width = scaled(GetColumnWidth(col));
            const QRect cell(x, y, width, height);
            const bool fixed = row < m_fixedRows || col < m_fixedColumns;
            if (fixed)
                painter.fillRect(cell, QColor(0xE0, 0xE0, 0xE0));
            // Set again for each cell because drawing the text below changes the pen.
            painter.setPen(line);
            painter.drawRect(cell);
            const GridDisplayInfo info = CellInfo(row, col);
            const int flags = ((info.format & DT_RIGHT) ? Qt::AlignRight
                               : (info.format & DT_CENTER) ? Qt::AlignHCenter
                                                           : Qt::AlignLeft)
                | Qt::AlignVCenter;
            // Leaves 2 screen pixels, scaled, at each side. The text is shortened to this same
            // width so it does not run into the next cell.
            const QRect textRect = cell.adjusted(scaled(2), 0, -scaled(2), 0);
            const QString text = painter.fontMetrics().elidedText(QString::fromStdString(info.text), Qt::ElideRight,
                                                                  textRect.width());
            painter.setPen(Qt::black);
            painter.drawText(textRect, flags, text);
            x += width;
        }
        y += height;
    }
    painter.restore();
}

void CGridCtrl::OnEndPrinting()
{
    m_pages.clear();
}

bool CGridCtrl::Print(QPrinter* printer)
{
    if (!printer)
        return false;
    // The layout needs only the printer's measurements, so it is done before painting begins on
    // it.
    const int pages = OnBeginPrinting(printer);
    QPainter painter;
    if (pages == 0 || !painter.begin(printer)) {
        OnEndPrinting();
        return false;
    }
    for (int page = 1; page <= pages; ++page) {
        // The printer starts on its first page, so a new one is requested only between pages.
        if (page > 1)
            printer->newPage();
        OnPrint(painter, page);
    }
    painter.end();
    OnEndPrinting();
    return true;
}
