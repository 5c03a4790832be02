/*
 * Keeps a DBF table in two grids and moves it between them and the disk. LoadGrids spreads a
 * loaded TableData over the data grid and the field dialog's grid, and CollectTable gathers the
 * same texts again for both kinds of save. The table's format has no place in the grids and waits
 * in m_format meanwhile. Cell edits, cut and paste raise the modified flag, and a successful load
 * or save lowers it. While it is up, opening another table or closing offers to save first. A save
 * checks that the numbers fit before it touches any file.
 */
#include "tools/tablewright/tablewright_view.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/grid_ctrl.h"
#include "platform/desktop/message_box.h"
#include "tools/common/tool_outputs.h"
#include "tools/tablewright/tablewright_add_data_dlg.h"
#include "tools/tablewright/tablewright_field_dlg.h"

#include <QDebug>
#include <QFont>
#include <QResizeEvent>

#include <new>

namespace tablewright {

CTablewrightView::CTablewrightView(const ViewTemplates& templates, ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_pGridCtrl(new CGridCtrl(this))
{
    // The data grid was made in the initialiser list, so it exists before the dialogs receive this
    // view. The field grid belongs to the field dialog, so FieldGrid can be called only from here
    // on.
    m_pFieldDlg = std::make_unique<CFieldSetupDlg>(templates.fieldSetup, *this, this);
    m_pAddDataDlg = std::make_unique<CAddDataDlg>(templates.addData, *this, this);
    m_pGridCtrl->setObjectName(QStringLiteral("DataGrid"));
    m_pGridCtrl->SetEditable(true);
    m_pGridCtrl->SetNotifyHandler([this](int code, GridDisplayInfo* info) {
        if (info)
            OnGridNotify(code, info->row, info->col);
    });
    m_pGridCtrl->setGeometry(rect());
}

// Defined here because the header only declares the two dialog classes, and their unique_ptrs need
// the complete types to delete them. The dialogs go first; the data grid is a child widget,
// deleted afterwards by the QWidget base.
CTablewrightView::~CTablewrightView() = default;

CGridCtrl& CTablewrightView::FieldGrid() const
{
    return m_pFieldDlg->Grid();
}

void CTablewrightView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the grid, so each resize has to stretch it over the view by hand.
    m_pGridCtrl->setGeometry(rect());
}

void CTablewrightView::StatusTrace(const QString& text)
{
    // The trace texts end in a newline, which is trimmed off for the status bar and the log alike.
    m_host.SetStatusText(text.trimmed());
    qDebug().noquote() << text.trimmed();
}

void CTablewrightView::OnGridNotify(int code, int row, int col)
{
    switch (code) {
    case GVN_BEGINLABELEDIT:
        StatusTrace(QStringLiteral("編集開始 行：%1, 列：%2\n").arg(row).arg(col));
        break;
    case GVN_ENDLABELEDIT:
        StatusTrace(QStringLiteral("編集終了 行：%1, 列：%2\n").arg(row).arg(col));
        // Raised at the end of an edit without comparing texts, so an edit that changed nothing
        // counts too.
        m_bModified = true;
        break;
    case GVN_SELCHANGING:
        StatusTrace(QStringLiteral("選択開始 行：%1, 列：%2\n").arg(row).arg(col));
        m_nSelStartRow = row;
        m_nSelStartCol = col;
        break;
    case GVN_SELCHANGED:
        StatusTrace(QStringLiteral("選択終了 行：%1, 列：%2\n").arg(row).arg(col));
        // The corners are kept as reported, not sorted: a selection from row 5 up to row 2 leaves
        // start 5 and end 2.
        m_nSelEndRow = row;
        m_nSelEndCol = col;
        m_bSelected = true;
        break;
    default:
        break;
    }
}

bool CTablewrightView::OnCmdMsg(UINT id)
{
    if (!m_pGridCtrl->OnCmdMsg(id))
        return false;
    // Cut and paste change cells, so they count as edits. A command the grid did not take has
    // returned already and leaves the flag alone.
    if (id == ID_EDIT_CUT || id == ID_EDIT_PASTE)
        m_bModified = true;
    return true;
}

// Unsaved edits are offered for saving before another table replaces them,
// with the question closing asks.
bool CTablewrightView::AskAboutEdits()
{
    if (!m_bModified)
        return true;
    if (platform::MessageBox(QString::fromUtf8(kSaveQuestion), QString::fromUtf8(kSaveCaption), MB_OKCANCEL, this)
        == IDOK)
        OnFileSave();
    return true;
}

QString OpenFailureMessage(const std::string& path)
{
    return QString::fromUtf8(kOpenFailed) + '\n' + QString::fromStdString(path);
}

QString SaveFailureMessage(SaveResult result, const std::string& path)
{
    switch (result) {
    case SaveResult::BackupFailed:
        // The cause is looked up at the backup's path here and at the table's own path below,
        // because a different file failed in each case.
        return QString::fromUtf8(kBackupFailed) + '\n' + QString::fromStdString(path) + '\n'
            + toolcommon::WriteFailureCause(BackupPathOf(path));
    case SaveResult::WriteFailed:
        return QString::fromUtf8(kWriteFailed) + '\n' + QString::fromStdString(path) + '\n'
            + toolcommon::WriteFailureCause(path);
    // With no default label, a compiler that checks enum switches can point here when a new result
    // is added.
    case SaveResult::Saved:
        break;
    }
    return {};
}

bool CTablewrightView::OpenDbfFile(const QString& path)
{
    // Comes before the path changes: OnFileSave writes the grids to m_strPath, which must still
    // name the table they hold.
    AskAboutEdits();
    m_strPath = path;
    // Loaded into a local table, so a file that fails to open leaves both grids untouched.
    TableData table;
    if (!LoadDbfTable(path.toStdString(), table)) {
        platform::MessageBox(OpenFailureMessage(path.toStdString()), {}, MB_OK, this);
        return false;
    }
    LoadGrids(table);
    m_host.SetTableTitle(m_strPath);
    m_bModified = false;
    return true;
}

void CTablewrightView::OnFileOpen()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("dbf");
    request.filter = kDbfFilter;
    request.fileMustExist = true;
    const std::optional<QString> path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    m_host.AddRecentFile(*path);
    OpenDbfFile(*path);
}

void CTablewrightView::LoadGrids(const TableData& table)
{
    // Kept for CollectTable, which hands it back so that a save uses the encoding and NULL fill
    // the table was read with.
    m_format = table.format;
    const int fields = static_cast<int>(table.fields.size());
    const int records = static_cast<int>(table.records.size());

    CGridCtrl& fieldGrid = FieldGrid();
    fieldGrid.DeleteAllItems();
    fieldGrid.SetEditable(true);
    fieldGrid.setDragEnabled(false);
    // Row 0 holds the titles, so table.fields[i] sits in row i + 1 and five fields need six rows.
    // Even a table without fields gets one row, and OnFileSave takes zero rows to mean that
    // nothing was loaded.
    fieldGrid.SetRowCount(fields + 1);
    fieldGrid.SetColumnCount(5);
    const char* const titles[] = {"ID", "フィールド名", "型", "幅", "小数桁"};
    for (int c = 0; c < 5; ++c) {
        fieldGrid.SetItemText(0, c, titles[c]);
        fieldGrid.SetItemFormat(0, c, kTitleFormat);
    }
    for (int r = 1; r <= fields; ++r) {
        const FieldRow& field = table.fields[r - 1];
        // The ID is for display; CollectTable and ReadFieldDefinition take columns 1 to 4 only.
        const std::string texts[] = {std::to_string(r), field.name, field.type, field.width, field.decimals};
        for (int c = 0; c < 5; ++c) {
            fieldGrid.SetItemText(r, c, texts[c]);
            fieldGrid.SetItemFormat(r, c, kTitleFormat);
        }
    }

    CGridCtrl& grid = *m_pGridCtrl;
    grid.DeleteAllItems();
    grid.SetEditable(true);
    // A large table asks for much memory here: 100000 records of 20 fields make 100001 x 21 =
    // 2100021 cells.
    try {
        grid.SetRowCount(records + 1);
        grid.SetColumnCount(fields + 1);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
    } catch (const std::bad_alloc&) {
        grid.DeleteAllItems();
        platform::MessageBox(QStringLiteral("メモリが不足しています。"), {}, MB_OK | MB_ICONERROR, this);
        return;
    }
    QFont font(QStringLiteral("MS UI Gothic"));
    // Lets Qt choose another sans-serif face where this font is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    grid.SetGridFont(font);
    grid.SetItemText(0, 0, "FID");
    grid.SetItemFormat(0, 0, kTitleFormat);
    for (int c = 1; c <= fields; ++c) {
        grid.SetItemText(0, c, table.fields[c - 1].name);
        grid.SetItemFormat(0, c, kTitleFormat);
    }
    for (int k = 0; k < records; ++k) {
        grid.SetItemText(k + 1, 0, std::to_string(k + 1));
        grid.SetItemFormat(k + 1, 0, kNumberFormat);
        const std::vector<std::string>& cells = table.records[k];
        for (int c = 1; c <= fields; ++c) {
            // A record may hold fewer texts than there are fields; its missing cells are shown
            // empty, as a NULL is.
            grid.SetItemText(k + 1, c, c - 1 < static_cast<int>(cells.size()) ? cells[c - 1] : std::string());
            grid.SetItemFormat(k + 1, c, kDataFormat);
        }
    }
    grid.AutoSize();
}

FieldDefinition CTablewrightView::ReadFieldDefinition(int row) const
{
    const CGridCtrl& grid = FieldGrid();
    FieldRow field {grid.GetItemText(row, 1), grid.GetItemText(row, 2), grid.GetItemText(row, 3),
                    grid.GetItemText(row, 4)};
    // The namespace is needed: the member of the same name hides the free function, and it takes a
    // row number instead of a FieldRow.
    return tablewright::ReadFieldDefinition(field);
}

TableData CTablewrightView::CollectTable() const
{
    TableData table;
    table.format = m_format;
    const CGridCtrl& fieldGrid = FieldGrid();
    for (int i = 1; i < fieldGrid.GetRowCount(); ++i)
        table.fields.push_back({fieldGrid.GetItemText(i, 1), fieldGrid.GetItemText(i, 2),
                                fieldGrid.GetItemText(i, 3), fieldGrid.GetItemText(i, 4)});
    // Column 0 is the record number. The smaller count keeps a record from having more texts than
    // fields: 5 grid columns and 3 field rows give min(4, 3) = 3.
    const int columns = std::min(m_pGridCtrl->GetColumnCount() - 1, static_cast<int>(table.fields.size()));
    for (int r = 1; r < m_pGridCtrl->GetRowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 1; c <= columns; ++c)
            cells.push_back(m_pGridCtrl->GetItemText(r, c));
        table.records.push_back(std::move(cells));
    }
    return table;
}

bool CTablewrightView::RefuseNumbersThatDoNotFit(const TableData& table)
{
    // An empty message means that every number fits; true then tells the caller to go on.
    const std::string problem = NumberThatDoesNotFit(table);
    if (problem.empty())
        return true;
    platform::MessageBox(QString::fromStdString(problem), QString::fromUtf8(kErrorCaption), MB_OK, this);
    return false;
}

void CTablewrightView::OnFileSave()
{
    if (FieldGrid().GetRowCount() == 0 || m_strPath.isEmpty())
        return;
    const TableData table = CollectTable();
    if (!RefuseNumbersThatDoNotFit(table))
        return;
    // Runs after the number check, so a refused table does not even replace the older backup.
    const SaveResult result = SaveDbfTableOverwrite(m_strPath.toStdString(), table);
    if (result != SaveResult::Saved) {
        platform::MessageBox(SaveFailureMessage(result, m_strPath.toStdString()), QString::fromUtf8(kErrorCaption),
                             MB_OK, this);
        return;
    }
    // Reached only when the file is written; a refused or failed save keeps the flag, so closing
    // still asks.
    m_bModified = false;
    platform::MessageBox(QString::fromUtf8(kSaved), {}, MB_OK, this);
}

void CTablewrightView::OnFileSaveAs()
{
    // Collected and checked before the file dialog, so no name is asked for a table that would be
    // refused.
    const TableData table = CollectTable();
    if (!RefuseNumbersThatDoNotFit(table))
        return;
    platform::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = QStringLiteral("dbf");
    request.filter = kDbfFilter;
    request.fileMustExist = false;
    const std::optional<QString> path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    // No backup is made on this path, so a failure can only be one of writing.
    if (!WriteDbfTable(path->toStdString(), table)) {
        platform::MessageBox(SaveFailureMessage(SaveResult::WriteFailed, path->toStdString()),
                             QString::fromUtf8(kErrorCaption), MB_OK, this);
        return;
    }
    m_bModified = false;
    // Added after the write, so a failed save puts no file in the recent list.
    m_host.AddRecentFile(*path);
    platform::MessageBox(QString::fromUtf8(kSavedAs), {}, MB_OK, this);
}

void CTablewrightView::OnFieldEdit()
{
    m_pFieldDlg->Run();
}

void CTablewrightView::OnSeriesData()
{
    m_pAddDataDlg->Run();
}

void CTablewrightView::OnDestroy()
{
    if (!m_bModified)
        return;
    if (platform::MessageBox(QString::fromUtf8(kSaveQuestion), QString::fromUtf8(kSaveCaption), MB_OKCANCEL, this)
        == IDOK)
        OnFileSave();
}

void CTablewrightView::Print(QPrinter* printer)
{
    m_pGridCtrl->Print(printer);
}

} // namespace tablewright
