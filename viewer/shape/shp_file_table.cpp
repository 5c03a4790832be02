// The attribute table of a Shape layer: grid set-up, cell texts and the
// table settings.
#include "viewer/shape/shp_file.h"

#include "platform/desktop/button_ids.h"
#include "platform/system/number_text.h"
#include "viewer/layer/attribute_table_view.h"
#include "viewer/shape/dbf_text.h"

#include <algorithm>

namespace {

// Reads at most `limit` numbers from a comma-separated list. A skipped empty piece takes no place
// in the result, so later numbers move up: "60,,80,90" with a limit of 2 gives 60 and 80.
std::vector<int> LeadingWidths(const std::string& text, std::size_t limit)
{
    std::vector<int> widths;
    std::size_t at = 0;
    while (at <= text.size() && widths.size() < limit) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        // Empty pieces are skipped, as a tokenizer does.
        if (comma > at)
            widths.push_back(platform::LeadingInteger(std::string_view(text).substr(at, comma - at)));
        // After the last piece this is one past the text's size, which ends the loop.
        at = comma + 1;
    }
    return widths;
}

} // namespace

std::string CShpFile::AttributeTableTitle(int titleChoice) const
{
    if (titleChoice == 1)
        return LayerAlias;
    // "map/roads.shp" becomes "map/roads.dbf"; a name shorter than four characters leaves just
    // ".dbf".
    return FileName.substr(0, FileName.size() >= 4 ? FileName.size() - 4 : 0) + ".dbf";
}

BOOL CShpFile::LoadAttributeTable(AttributeTableView* view)
{
    if (!view || !view->HasGrid() || FileName.empty() || !DbfHandle)
        return FALSE;
    view->ClearTable();

    // One column more than the fields, for the row numbers; likewise one row more than the records
    // below, for the field names. A table of 9 fields and 200 records makes a grid of 10 columns
    // and 201 rows.
    const int columns = FieldCount + 1;
    view->SetHideProgramName(view->HideProgramName());
    view->SetVirtualMode(TRUE);
    view->SetEditable(FALSE);
    view->SetTitle(AttributeTableTitle(view->TitleChoice()));
    view->SetRowCount(RecordCount + 1);
    view->SetColumnCount(columns);
    view->SetFixedRowCount(1);
    view->SetFixedColumnCount(1);
    view->SetListMode(TRUE);
    view->SetSingleRowSelection(TRUE);
    view->SetStartPage(view->StartPageNo());
    view->SetGridFont(view->TableFont());

    std::vector<int>& widths = view->ColumnWidths();
    // Every column starts from the width the grid has now, so that columns beyond the end of a
    // shorter stored list keep a valid entry.
    widths.assign(static_cast<std::size_t>(columns), 0);
    for (int c = 0; c < columns; ++c)
        widths[c] = view->GetColumnWidth(c);
    // Widths saved by the table settings take precedence, and the measuring below is then skipped.
    if (!view->ColumnWidthText().empty()) {
        const std::vector<int> stored = LeadingWidths(view->ColumnWidthText(), widths.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            widths[i] = stored[i];
            view->SetColumnWidth(static_cast<int>(i), stored[i]);
        }
        return TRUE;
    }

    // The width of two letters serves as padding for each measured column.
    const int margin = view->TextWidth("AB");
    view->SetRowHeight(0, view->RowHeight());
    view->SetRowHeight(1, view->RowHeight());
    for (int c = 0; c < columns; ++c) {
        const std::string header = c == 0 ? "FID" : GetDbfFieldFacts(DbfHandle.get(), c - 1).name;
        int width = view->TextWidth(header) + margin;
        // Only the first record is measured along with the heading, so the cost does not grow with
        // the record count; a longer value further down does not widen its column.
        if (RecordCount > 0) {
            const std::string first = c == 0 ? "1" : FormatDbfValue(DbfHandle.get(), 0, c - 1);
            width = std::max(width, view->TextWidth(first) + margin);
        }
        widths[c] = width;
        view->SetColumnWidth(c, width);
    }
    return TRUE;
}

void CShpFile::GetShapeAttributeText(GV_DISPINFO* info) const
{
    if (!info || info->row < 0 || info->col < 0)
        return;
    const int row = info->row;
    const int col = info->col;
    if (row == 0) {
        info->format = kHeaderCellFormat;
        info->text = col == 0 ? std::string("FID") : GetDbfFieldFacts(DbfHandle.get(), col - 1).name;
        return;
    }
    if (col == 0) {
        info->format = kRowNumberCellFormat;
        info->text = std::to_string(row);
        return;
    }
    // The format is set even when the table is closed; the text is then left as the caller passed
    // it.
    info->format = kValueCellFormat;
    if (DbfHandle)
        info->text = FormatDbfValue(DbfHandle.get(), row - 1, col - 1);
}

// Collects the view's settings for the dialog and, only after OK, puts them into force in the grid
// and stores them in the view for the next LoadAttributeTable.
BOOL CShpFile::EditAttributeTableSettings(AttributeTableView* view)
{
    if (!view || !view->HasGrid())
        return FALSE;
    const int columns = FieldCount + 1;
    // A reference to the view's own vector, refreshed from the grid first because columns may have
    // another width by now than the one last stored.
    std::vector<int>& widths = view->ColumnWidths();
    widths.resize(static_cast<std::size_t>(columns), 0);
    for (int c = 0; c < columns; ++c)
        widths[c] = view->GetColumnWidth(c);

    TableSettingsDialogData data;
    data.Printer = view->Printer();
    data.Font = &view->TableFont();
    data.PrintHeader = view->PrintHeader();
    data.PrintFooter = view->PrintFooter();
    data.RowHeight = view->RowHeight();
    data.ColumnTitles.push_back("FID");
    for (int i = 0; i < FieldCount; ++i)
        data.ColumnTitles.push_back(GetDbfFieldFacts(DbfHandle.get(), i).name);
    data.ColumnCount = columns;
    // The dialog gets the widths by pointer, so a change it makes there is already in the view's
    // vector; print header, footer, row height, title choice and start page are copied back below.
    data.ColumnWidths = &widths;
    data.TitleChoice = view->TitleChoice();
    data.StartPageNo = view->StartPageNo();
    if (view->RunSettingsDialog(data) != IDOK)
        return FALSE;

    view->SetGridFont(view->TableFont());
    view->PrintHeader() = data.PrintHeader;
    view->PrintFooter() = data.PrintFooter;
    view->RowHeight() = data.RowHeight;
    view->SetRowHeight(0, data.RowHeight);
    view->SetRowHeight(1, data.RowHeight);
    std::string text;
    for (int c = 0; c < columns && c < static_cast<int>(widths.size()); ++c) {
        // Negative widths become 0 and are still written, which keeps each number at its column's
        // place: 60, -5, 80 is stored as "60,0,80" and read back by LeadingWidths in the same
        // order.
        widths[c] = std::max(widths[c], 0);
        view->SetColumnWidth(c, widths[c]);
        text += (c > 0 ? "," : "") + std::to_string(widths[c]);
    }
    view->ColumnWidthText() = text;
    view->TitleChoice() = data.TitleChoice;
    view->StartPageNo() = data.StartPageNo;
    view->SetTitle(AttributeTableTitle(data.TitleChoice));
    view->SetStartPage(data.StartPageNo);
    view->Invalidate();
    return TRUE;
}
