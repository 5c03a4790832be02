/*
 * Implements the pages of Pointforge, each of which turns its controls into a request for one
 * converter. The pages with a source file share a path: a browse button or a typed name leads to
 * PickInput, which remembers the source, shows it and fills in the output, and Collect later
 * builds the request. Radio buttons mostly keep their choice in members, while paths are read from
 * the fields when the request is collected. OnInitDialog must have run before any of this, since
 * it connects the handlers. The CSV page also owns a dialog with a grid of field names, types and
 * widths, whose rows go into its request.
 */
#include "apps/pointforge/pointforge_pages.h"

#include "apps/pointforge/pointforge_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/grid_ctrl.h"
#include "platform/desktop/message_box.h"
#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "tools/common/ui/browse_for_folder.h"
#include "tools/common/ui/tool_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>

namespace pointforge {

namespace {

// Pairs of label and pattern separated by bars, closed by two bars, as in MFC file dialogs.
const char kShapeFilter[] = "shapeファイル (*.shp)|*.shp|全てのファイル(*.*)|*.*||";

// The result is UTF-8, as QString::toStdString gives it.
std::string Text(const platform::DialogControls& page, int id)
{
    return page.GetDlgItemText(id).toStdString();
}

// Swaps the last three characters, whatever they are, for "shp": "/d/log.csv" becomes
// "/d/log.shp". It counts on an extension of three letters. A path shorter than three characters
// comes back unchanged, which also keeps the subtraction from wrapping round.
std::string WithShpEnding(const std::string& path)
{
    return path.size() < 3 ? path : path.substr(0, path.size() - 3) + "shp";
}

// Starts the dialog at the path now shown in the output field. An empty result means the user
// cancelled, and the callers then leave the field as it is.
std::optional<std::string> PickSavePath(QWidget* owner, const QString& current)
{
    platform::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = kShapeFilter;
    request.initialPath = current;
    if (const std::optional<QString> path = platform::RunFileDialog(request, owner))
        return path->toStdString();
    return std::nullopt;
}

// A change within a group sends toggled twice, once for the button going off and once for the one
// coming on. Passing on just the second means one change runs one handler. The radio button is
// also the context object, so the connection ends with it.
void OnToggled(QRadioButton* radio, std::function<void()> handler)
{
    QObject::connect(radio, &QRadioButton::toggled, radio, [handler = std::move(handler)](bool on) {
        if (on)
            handler();
    });
}

// The error code overload does not throw; a missing path, a folder or a failed query gives false.
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

// --- DBF page ------------------------------------------------------------------

CDbfToShapeDlg::CDbfToShapeDlg(QWidget* parent) : platform::TemplateDialog(DbfPageTemplate(), parent) {}

bool CDbfToShapeDlg::OnInitDialog()
{
    // Checked before the handlers are connected, so these two calls do not reach them, and kind_
    // and form_ keep their initial values. Those must agree with the buttons checked here.
    RadioButton(IDC_DBF_POINT)->setChecked(true);
    RadioButton(IDC_DBF_DMS)->setChecked(true);
    const std::pair<int, ShapeKind> kinds[] = {
        {IDC_DBF_POINT, ShapeKind::Point}, {IDC_DBF_POLYLINE, ShapeKind::Polyline}, {IDC_DBF_POLYGON, ShapeKind::Polygon}};
    for (const auto& [id, kind] : kinds)
        OnToggled(RadioButton(id), [this, kind] { kind_ = kind; });
    OnToggled(RadioButton(IDC_DBF_DMS), [this] { form_ = CoordForm::Dms; });
    OnToggled(RadioButton(IDC_DBF_DECIMAL), [this] { form_ = CoordForm::Decimal; });
    // PickInput sets filling_ while it rebuilds the lists, so that the index changes this causes
    // are not taken for choices by the user. An index of -1 means an empty list and names no
    // field.
    connect(ComboBox(IDC_DBF_X), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0)
            xField_ = ComboBox(IDC_DBF_X)->itemText(index).toStdString();
    });
    connect(ComboBox(IDC_DBF_Y), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0)
            yField_ = ComboBox(IDC_DBF_Y)->itemText(index).toStdString();
    });
    OnClicked(IDC_DBF_BROWSE, [this] { OnBrowseInput(); });
    toolcommon::ReadWhenTyped(Edit(IDC_DBF_INPUT), [this] { ReadTypedInput(true); });
    return true;
}

// Called with retyped set when the user finishes editing the field, which reads the table again
// even under the same name. Without it, as before a run, a table already picked is left alone, so
// the chosen X and Y fields are not reset. A text that is no existing file changes nothing here.
void CDbfToShapeDlg::ReadTypedInput(bool retyped)
{
    // The output is read-only and always the table's own, so a typed table
    // takes it as a picked one does.
    const std::string typed = Text(*this, IDC_DBF_INPUT);
    if ((retyped || typed != inputPath_) && IsFile(typed))
        PickInput(typed);
}

void CDbfToShapeDlg::OnBrowseInput()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("dbf");
    request.filter = "dbfファイル (*.dbf)|*.dbf|全てのファイル(*.*)|*.*||";
    request.fileMustExist = true;
    if (const std::optional<QString> path = platform::RunFileDialog(request, this))
        PickInput(path->toStdString());
}

// Both ways of choosing a table end here. It derives the output path, shows both paths and loads
// the field names into the X and Y lists, each starting at the first name.
void CDbfToShapeDlg::PickInput(const std::string& path)
{
    inputPath_ = path;
    outputPath_ = ShapePathOfTable(path);
    SetDlgItemText(IDC_DBF_INPUT, QString::fromStdString(inputPath_));
    SetDlgItemText(IDC_DBF_OUTPUT, QString::fromStdString(outputPath_));
    QComboBox* x = ComboBox(IDC_DBF_X);
    QComboBox* y = ComboBox(IDC_DBF_Y);
    // Clearing a list and adding its first item both change the current index, which would run the
    // handlers halfway through.
    filling_ = true;
    x->clear();
    y->clear();
    std::vector<std::string> names;
    if (ReadDbfFieldNames(path, names)) {
        for (const std::string& name : names) {
            x->addItem(QString::fromStdString(name));
            y->addItem(QString::fromStdString(name));
        }
    }
    if (!names.empty()) {
        x->setCurrentIndex(0);
        y->setCurrentIndex(0);
        // Set by hand, because the handlers are silent while filling_ is true.
        xField_ = yField_ = names.front();
    }
    filling_ = false;
}

DbfToShapeRequest CDbfToShapeDlg::Collect() const
{
    // The shown table, so that one typed but not readable is refused by the
    // job rather than the table picked before it converted instead.
    const std::string input = Text(*this, IDC_DBF_INPUT);
    // If the shown name differs from the picked table, the output is derived from the shown one,
    // so input and output belong together.
    return {input, input == inputPath_ ? outputPath_ : ShapePathOfTable(input), xField_, yField_, kind_, form_};
}

// --- Field grid dialog -------------------------------------------------------------

CFieldSetupDlg::CFieldSetupDlg(QWidget* parent)
    : platform::TemplateDialog(FieldSetupTemplate(), parent), grid_(new CGridCtrl)
{
    ReplaceDlgItem(IDC_FIELD_GRID, grid_);
}

// Rebuilds the grid for a new source: a fixed heading row, a fixed number column and one row per
// item, each starting as Text with a width of 30. Earlier edits are dropped. For the items "id"
// and "lon" there are 3 rows, and row 2 reads 2, lon, Text, 30.
void CFieldSetupDlg::ResetRows(const std::vector<std::string>& items)
{
    grid_->DeleteAllItems();
    grid_->SetEditable(true);
    grid_->setDragEnabled(false);
    const int rows = static_cast<int>(items.size()) + 1;
    grid_->SetRowCount(rows);
    grid_->SetColumnCount(4);
    grid_->SetFixedRowCount(1);
    grid_->SetFixedColumnCount(1);
    const char* const headers[] = {"ID", "フィールド名", "型", "幅"};
    for (int c = 0; c < 4; ++c)
        grid_->SetItemText(0, c, headers[c]);
    for (int r = 1; r < rows; ++r) {
        grid_->SetItemText(r, 0, std::to_string(r));
        // Grid row r holds item r - 1, since row 0 is the heading.
        grid_->SetItemText(r, 1, items[r - 1]);
        grid_->SetItemText(r, 2, "Text");
        grid_->SetItemText(r, 3, "30");
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            grid_->SetItemFormat(r, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Turns the name cells into check cells and the type cells into lists, from row 1 on so that the
// heading stays plain. It runs at each opening and checks every row again. A grid without rows, as
// before a source is picked, has nothing to prepare.
bool CFieldSetupDlg::PrepareCells()
{
    if (grid_->GetRowCount() == 0)
        return true;
    const int widths[] = {32, 104, 80, 104};
    for (int c = 0; c < 4; ++c)
        grid_->SetColumnWidth(c, widths[c]);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int r = 1; r < grid_->GetRowCount(); ++r) {
        if (!grid_->SetCellType(r, 1, GridCellType::Check) || !grid_->SetCheck(r, 1, true)
            || !grid_->SetCellType(r, 2, GridCellType::Combo)
            || !grid_->SetCellOptions(r, 2, {"Text", "Double", "Integer"}, true))
            return false;
    }
    return true;
}

// The cells must be prepared before DoModal, which does not return until the dialog is closed.
int CFieldSetupDlg::Open()
{
    PrepareCells();
    return DoModal();
}

// Reads the data rows from 1 on in grid order, so the entry at index i describes column i of the
// source. Unchecked rows are included with their mark rather than left out, which keeps those
// positions in step.
std::vector<CsvFieldRow> CFieldSetupDlg::Rows() const
{
    std::vector<CsvFieldRow> rows;
    for (int r = 1; r < grid_->GetRowCount(); ++r) {
        CsvFieldRow row;
        // Before the first opening no row is a check cell yet; every row
        // then counts as checked, as the opening would make it.
        row.checked = grid_->GetCellType(r, 1) != GridCellType::Check || grid_->GetCheck(r, 1);
        row.name = grid_->GetItemText(r, 1);
        row.type = grid_->GetItemText(r, 2);
        row.width = grid_->GetItemText(r, 3);
        rows.push_back(row);
    }
    return rows;
}

// --- CSV page ------------------------------------------------------------------

CCsvToShapeDlg::CCsvToShapeDlg(QWidget* parent) : platform::TemplateDialog(CsvPageTemplate(), parent) {}

CCsvToShapeDlg::~CCsvToShapeDlg() = default;

bool CCsvToShapeDlg::OnInitDialog()
{
    // The starting choices are made before the handlers below are connected, so OnKind does not
    // run for them. That is why the group separator field is disabled by hand here.
    RadioButton(IDC_CSV_POINT)->setChecked(true);
    RadioButton(IDC_CSV_DMS)->setChecked(true);
    SetDlgItemText(IDC_CSV_GROUP_SEPARATORS, QStringLiteral(">"));
    EnableDlgItem(IDC_CSV_GROUP_SEPARATORS, false);
    // The doubled backslashes put the visible pairs \t and \n into the field, not a tab and a line
    // break.
    SetDlgItemText(IDC_CSV_ITEM_SEPARATORS, QStringLiteral(", \\t\\n"));
    for (const int id : {IDC_CSV_X, IDC_CSV_Y}) {
        QComboBox* combo = ComboBox(id);
        combo->setEditable(true);
        // Until a file has been picked the lists offer plain column numbers, with 1 for X and 2
        // for Y.
        combo->addItems({"1", "2", "3"});
        // The narrow edit would scroll to a name's end ("lon" as "on"): show its start,
        // and let the list be as wide as the longest name.
        connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { combo->lineEdit()->setCursorPosition(0); });
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->view()->setMinimumWidth(combo->width());
    }
    ComboBox(IDC_CSV_X)->setCurrentIndex(0);
    ComboBox(IDC_CSV_Y)->setCurrentIndex(1);
    OnToggled(RadioButton(IDC_CSV_POINT), [this] { OnKind(ShapeKind::Point); });
    OnToggled(RadioButton(IDC_CSV_POLYLINE), [this] { OnKind(ShapeKind::Polyline); });
    OnToggled(RadioButton(IDC_CSV_POLYGON), [this] { OnKind(ShapeKind::Polygon); });
    OnToggled(RadioButton(IDC_CSV_DMS), [this] { form_ = CoordForm::Dms; });
    OnToggled(RadioButton(IDC_CSV_DECIMAL), [this] { form_ = CoordForm::Decimal; });
    // The index counts from 0, so the second column is 1. As on the DBF page, changes made while
    // filling_ is set are ignored.
    connect(ComboBox(IDC_CSV_X), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0)
            xIndex_ = index;
    });
    connect(ComboBox(IDC_CSV_Y), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0)
            yIndex_ = index;
    });
    OnClicked(IDC_CSV_BROWSE, [this] { OnBrowseInput(); });
    toolcommon::ReadWhenTyped(Edit(IDC_CSV_INPUT), [this] { ReadTypedInput(true); });
    // The lists' completion sets their text as the program's, so a typed
    // column is told by a text that is not the chosen item's.
    connect(ComboBox(IDC_CSV_X)->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { ReadTypedColumn(IDC_CSV_X, xIndex_); });
    connect(ComboBox(IDC_CSV_Y)->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { ReadTypedColumn(IDC_CSV_Y, yIndex_); });
    OnClicked(IDC_CSV_OUTPUT_BROWSE, [this] { OnBrowseOutput(); });
    // The field dialog is created on the next line; the lambda looks it up when the button is
    // clicked, so the order does no harm.
    OnClicked(IDC_CSV_FIELDS, [this] { fieldSetup_->Open(); });
    fieldSetup_ = std::make_unique<CFieldSetupDlg>(this);
    return true;
}

// Points take their coordinates from two columns, so X and Y are open and the group separators
// closed. For lines and polygons it is the other way round. ReadTypedColumn relies on this state
// and skips a list that is disabled.
void CCsvToShapeDlg::OnKind(ShapeKind kind)
{
    kind_ = kind;
    const bool points = kind == ShapeKind::Point;
    EnableDlgItem(IDC_CSV_GROUP_SEPARATORS, !points);
    EnableDlgItem(IDC_CSV_X, points);
    EnableDlgItem(IDC_CSV_Y, points);
}

void CCsvToShapeDlg::OnBrowseInput()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("csv");
    request.filter = "csvファイル (*.csv)|*.csv|全てのファイル(*.*)|*.*||";
    request.fileMustExist = true;
    if (const std::optional<QString> path = platform::RunFileDialog(request, this))
        PickInput(path->toStdString());
}

void CCsvToShapeDlg::OnBrowseOutput()
{
    if (const std::optional<std::string> path = PickSavePath(this, GetDlgItemText(IDC_CSV_OUTPUT))) {
        outputPath_ = *path;
        SetDlgItemText(IDC_CSV_OUTPUT, QString::fromStdString(outputPath_));
    }
}

// Reads the source first and the columns second, because PickInput replaces the lists that a typed
// column is looked up in. The columns are read even when the source is unchanged.
void CCsvToShapeDlg::ReadTypedInput(bool retyped)
{
    const std::string typed = Text(*this, IDC_CSV_INPUT);
    if ((retyped || typed != inputPath_) && IsFile(typed))
        PickInput(typed);
    ReadTypedColumn(IDC_CSV_X, xIndex_);
    ReadTypedColumn(IDC_CSV_Y, yIndex_);
}

void CCsvToShapeDlg::ReadTypedColumn(int id, int& index)
{
    // A typed item of the list is that item, a typed number the item of that
    // column; anything else names no column and the list's choice stays.
    QComboBox* combo = ComboBox(id);
    const QString typed = combo->currentText().trimmed();
    // Nothing to do when the text is the chosen item's. An empty list, as left by a file in group
    // form, has no item to match, so the indexes set by PickInput stay.
    if (!combo->isEnabled() || combo->count() == 0 || typed == combo->itemText(combo->currentIndex()))
        return;
    // An item's own text comes before its number: with a column headed "2", typing 2 means that
    // column wherever it stands.
    int chosen = combo->findText(typed);
    if (chosen < 0) {
        bool number = false;
        const int column = typed.toInt(&number);
        // Typed numbers count from 1 and the index from 0. With the items id, lon and lat, "2"
        // gives 1, which is lon, while "0" and "4" lie outside the list and give -1.
        chosen = number && column >= 1 && column <= combo->count() ? column - 1 : -1;
    }
    if (chosen < 0) {
        // Puts the chosen item's text back, so the field does not show a column that is not in
        // use.
        combo->setEditText(combo->itemText(combo->currentIndex()));
        return;
    }
    // Stored here because filling_ silences the handler that would do it.
    index = chosen;
    filling_ = true;
    combo->setCurrentIndex(chosen);
    // Needed when the index does not change: typing 2 with the second item already chosen would
    // otherwise leave "2" in the field instead of its name.
    combo->setEditText(combo->itemText(chosen));
    filling_ = false;
}

// Reads the first line with the separators now in the fields, then proposes the output and
// rebuilds the column lists and the field grid. An unreadable file or too many items ends it after
// a message, with the output, lists and grid still as they were.
void CCsvToShapeDlg::PickInput(const std::string& path)
{
    // Recorded before the file is read, so a file that was refused is not read and reported a
    // second time when the run starts and ReadTypedInput finds the same name.
    inputPath_ = path;
    SetDlgItemText(IDC_CSV_INPUT, QString::fromStdString(path));
    CsvFirstLine first;
    if (!ReadCsvFirstLine(path, Text(*this, IDC_CSV_GROUP_SEPARATORS), Text(*this, IDC_CSV_ITEM_SEPARATORS), first)) {
        platform::MessageBox(QString::fromUtf8(kCsvUnreadableText), QString(), MB_OK, this);
        return;
    }
    // A header the table cannot hold is refused before the grid gets a row per item.
    if (first.items.size() + 1 > kDbfMaxFields) {
        // The rows are left blank, as their number is what is over the limit; they serve to get
        // the wording of the message. One place is kept free beside the items, so a header passes
        // with at most kDbfMaxFields - 1 of them.
        std::vector<CsvFieldRow> rows(first.items.size());
        platform::MessageBox(QString::fromStdString(DbfLimitProblem(rows)), QString(), MB_OK, this);
        return;
    }
    proposedOutput_.Propose(*this, IDC_CSV_OUTPUT, QString::fromStdString(WithShpEnding(path)));
    // Read back from the field, so the member holds what is shown after the proposal.
    outputPath_ = Text(*this, IDC_CSV_OUTPUT);
    QComboBox* x = ComboBox(IDC_CSV_X);
    QComboBox* y = ComboBox(IDC_CSV_Y);
    filling_ = true;
    x->clear();
    y->clear();
    if (!first.groupForm) {
        for (const std::string& item : first.items) {
            x->addItem(QString::fromStdString(item));
            y->addItem(QString::fromStdString(item));
        }
        x->setCurrentIndex(0);
        y->setCurrentIndex(first.items.size() > 1 ? 1 : 0);
        for (QComboBox* combo : {x, y}) {
            // Shows the start of a long name, and makes the drop-down as wide as its widest item
            // plus a small margin.
            combo->lineEdit()->setCursorPosition(0);
            combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 8);
        }
        xIndex_ = 0;
        yIndex_ = 1;
    } else {
        xIndex_ = 1;
        yIndex_ = 2;
        x->setEditText(QStringLiteral("1"));
        y->setEditText(QStringLiteral("2"));
    }
    filling_ = false;
    // The grid gets its rows in both forms, and Collect takes the field list from there.
    fieldSetup_->ResetRows(first.items);
}

// Takes the paths and separators from the fields as shown, and the kind, coordinate form and
// column indexes from the members the handlers keep up to date. The separators are handed over as
// CP932 bytes.
CsvToShapeRequest CCsvToShapeDlg::Collect() const
{
    CsvToShapeRequest request;
    request.inputPath = Text(*this, IDC_CSV_INPUT);
    request.outputPath = Text(*this, IDC_CSV_OUTPUT);
    request.kind = kind_;
    request.form = form_;
    request.xIndex = xIndex_;
    request.yIndex = yIndex_;
    request.groupSeparators = platform::Cp932FromQString(GetDlgItemText(IDC_CSV_GROUP_SEPARATORS));
    request.itemSeparators = platform::Cp932FromQString(GetDlgItemText(IDC_CSV_ITEM_SEPARATORS));
    request.fields = fieldSetup_->Rows();
    return request;
}

// --- NMEA log page -------------------------------------------------------------------

namespace {

// The NMEA and GPX pages: a source picker that proposes the output, an
// output picker and the shape type radios.
void ConnectSourcePage(platform::TemplateDialog& page, int browse, int outputBrowse, int output, const char* extension,
                       const char* filter, std::function<void(const std::string&)> pick)
{
    // The handler keeps the pointers to the extension and the filter, not copies of the texts, so
    // callers must pass strings that live as long as the page, such as literals. The page is held
    // by reference; its own buttons run the handler.
    page.OnClicked(browse, [&page, extension, filter, pick = std::move(pick)] {
        platform::FileDialogRequest request;
        request.open = true;
        request.defaultExtension = QString::fromUtf8(extension);
        request.filter = filter;
        request.fileMustExist = true;
        if (const std::optional<QString> path = platform::RunFileDialog(request, &page))
            pick(path->toStdString());
    });
    // The picked path goes straight into the field. Collect reads it from there, so no member has
    // to be kept in step.
    page.OnClicked(outputBrowse, [&page, output] {
        if (const std::optional<std::string> path = PickSavePath(&page, page.GetDlgItemText(output)))
            page.SetDlgItemText(output, QString::fromStdString(*path));
    });
}

} // namespace

CGenToShapeDlg::CGenToShapeDlg(QWidget* parent) : platform::TemplateDialog(NmeaPageTemplate(), parent) {}

bool CGenToShapeDlg::OnInitDialog()
{
    // Checked before its handler is connected, so kind_ must start as Point by itself.
    RadioButton(IDC_NMEA_POINT)->setChecked(true);
    OnToggled(RadioButton(IDC_NMEA_POINT), [this] { kind_ = ShapeKind::Point; });
    OnToggled(RadioButton(IDC_NMEA_POLYLINE), [this] { kind_ = ShapeKind::Polyline; });
    OnToggled(RadioButton(IDC_NMEA_POLYGON), [this] { kind_ = ShapeKind::Polygon; });
    ConnectSourcePage(*this, IDC_NMEA_BROWSE, IDC_NMEA_OUTPUT_BROWSE, IDC_NMEA_OUTPUT, "log",
                      "Logファイル (*.log)|*.log|全てのファイル(*.*)|*.*||", [this](const std::string& path) { PickInput(path); });
    toolcommon::ReadWhenTyped(Edit(IDC_NMEA_INPUT), [this] { ReadTypedInput(true); });
    return true;
}

// Unlike the DBF and CSV pages this does not ask whether the file exists; any text that is not
// empty counts as a source and gets an output proposed. An empty field keeps the earlier source.
void CGenToShapeDlg::ReadTypedInput(bool retyped)
{
    const std::string typed = Text(*this, IDC_NMEA_INPUT);
    if (!typed.empty() && (retyped || typed != source_))
        PickInput(typed);
}

// source_ is what ReadTypedInput compares with, so that a run does not propose an output again for
// a name already handled.
void CGenToShapeDlg::PickInput(const std::string& path)
{
    source_ = path;
    SetDlgItemText(IDC_NMEA_INPUT, QString::fromStdString(path));
    proposedOutput_.Propose(*this, IDC_NMEA_OUTPUT, QString::fromStdString(WithShpEnding(path)));
}

// Both paths come from the fields, so an output typed by hand is used as it stands.
NmeaToShapeRequest CGenToShapeDlg::Collect() const
{
    return {Text(*this, IDC_NMEA_INPUT), Text(*this, IDC_NMEA_OUTPUT), kind_};
}

// --- GPX page ------------------------------------------------------------------------

CGpxToShapeDlg::CGpxToShapeDlg(QWidget* parent) : platform::TemplateDialog(GpxPageTemplate(), parent) {}

// Set up like the NMEA page, with its own controls, extension and filter.
bool CGpxToShapeDlg::OnInitDialog()
{
    RadioButton(IDC_GPX_POINT)->setChecked(true);
    OnToggled(RadioButton(IDC_GPX_POINT), [this] { kind_ = ShapeKind::Point; });
    OnToggled(RadioButton(IDC_GPX_POLYLINE), [this] { kind_ = ShapeKind::Polyline; });
    OnToggled(RadioButton(IDC_GPX_POLYGON), [this] { kind_ = ShapeKind::Polygon; });
    ConnectSourcePage(*this, IDC_GPX_BROWSE, IDC_GPX_OUTPUT_BROWSE, IDC_GPX_OUTPUT, "gpx",
                      "Gpxファイル (*.gpx)|*.gpx|全てのファイル(*.*)|*.*||", [this](const std::string& path) { PickInput(path); });
    toolcommon::ReadWhenTyped(Edit(IDC_GPX_INPUT), [this] { ReadTypedInput(true); });
    return true;
}

// The same rule as on the NMEA page: an empty field is ignored, and a name already handled is
// picked again only after it was edited.
void CGpxToShapeDlg::ReadTypedInput(bool retyped)
{
    const std::string typed = Text(*this, IDC_GPX_INPUT);
    if (!typed.empty() && (retyped || typed != source_))
        PickInput(typed);
}

void CGpxToShapeDlg::PickInput(const std::string& path)
{
    source_ = path;
    SetDlgItemText(IDC_GPX_INPUT, QString::fromStdString(path));
    proposedOutput_.Propose(*this, IDC_GPX_OUTPUT, QString::fromStdString(WithShpEnding(path)));
}

GpxToShapeRequest CGpxToShapeDlg::Collect() const
{
    return {Text(*this, IDC_GPX_INPUT), Text(*this, IDC_GPX_OUTPUT), kind_};
}

// --- Photo folder page ---------------------------------------------------------------

CJpgToShapeDlg::CJpgToShapeDlg(QWidget* parent) : platform::TemplateDialog(JpegPageTemplate(), parent) {}

// This page has no members for its choices; Collect asks the buttons themselves. It also proposes
// no output, so the user names one.
bool CJpgToShapeDlg::OnInitDialog()
{
    RadioButton(IDC_JPG_POINT)->setChecked(true);
    CheckDlgButton(IDC_JPG_THUMBNAILS, 0);
    OnClicked(IDC_JPG_BROWSE, [this] {
        toolcommon::CBrowseForFolder picker;
        picker.owner = this;
        picker.title = "フォルダーを選択してください。";
        std::string folder;
        // Reached when a folder was chosen; a cancelled picker leaves the field alone.
        if (picker.SelectFolder(folder))
            PickFolder(folder);
    });
    OnClicked(IDC_JPG_OUTPUT_BROWSE, [this] {
        if (const std::optional<std::string> path = PickSavePath(this, GetDlgItemText(IDC_JPG_OUTPUT)))
            SetDlgItemText(IDC_JPG_OUTPUT, QString::fromStdString(*path));
    });
    return true;
}

// Just shows the folder. Since Collect reads the field, a typed folder works like a picked one.
void CJpgToShapeDlg::PickFolder(const std::string& folder)
{
    SetDlgItemText(IDC_JPG_FOLDER, QString::fromStdString(folder));
}

JpegFolderRequest CJpgToShapeDlg::Collect() const
{
    JpegFolderRequest request;
    request.folder = Text(*this, IDC_JPG_FOLDER);
    request.outputPath = Text(*this, IDC_JPG_OUTPUT);
    // Points or not is a plain flag here, not a ShapeKind: it is false when the point button is
    // not the checked one.
    request.points = IsDlgButtonChecked(IDC_JPG_POINT) != 0;
    request.thumbnails = IsDlgButtonChecked(IDC_JPG_THUMBNAILS) != 0;
    return request;
}

// --- Mesh code list page -----------------------------------------------------------

MeshToShapeDlg::MeshToShapeDlg(QWidget* parent) : platform::TemplateDialog(MeshPageTemplate(), parent) {}

// Polygon is the starting choice here, where the other pages with a source file start with points.
bool MeshToShapeDlg::OnInitDialog()
{
    RadioButton(IDC_MESH_POLYGON)->setChecked(true);
    OnToggled(RadioButton(IDC_MESH_POINT), [this] { kind_ = ShapeKind::Point; });
    OnToggled(RadioButton(IDC_MESH_POLYLINE), [this] { kind_ = ShapeKind::Polyline; });
    OnToggled(RadioButton(IDC_MESH_POLYGON), [this] { kind_ = ShapeKind::Polygon; });
    OnClicked(IDC_MESH_BROWSE, [this] {
        platform::FileDialogRequest request;
        request.open = true;
        request.defaultExtension = QStringLiteral("csv");
        request.filter = "CSVファイル (*.csv)|*.csv|テキストファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*||";
        request.fileMustExist = true;
        if (const std::optional<QString> path = platform::RunFileDialog(request, this))
            PickInput(path->toStdString());
    });
    toolcommon::ReadWhenTyped(Edit(IDC_MESH_INPUT), [this] { ReadTypedInput(true); });
    OnClicked(IDC_MESH_OUTPUT_BROWSE, [this] {
        if (const std::optional<std::string> path = PickSavePath(this, GetDlgItemText(IDC_MESH_OUTPUT)))
            SetDlgItemText(IDC_MESH_OUTPUT, QString::fromStdString(*path));
    });
    return true;
}

// Tests for text, not for an existing file, as the NMEA and GPX pages do.
void MeshToShapeDlg::ReadTypedInput(bool retyped)
{
    const std::string typed = Text(*this, IDC_MESH_INPUT);
    if (!typed.empty() && (retyped || typed != source_))
        PickInput(typed);
}

// Shared by the browse button and the typed name, so both propose an output under the list's own
// name: "codes.txt" gives "codes.shp".
void MeshToShapeDlg::PickInput(const std::string& path)
{
    source_ = path;
    SetDlgItemText(IDC_MESH_INPUT, QString::fromStdString(path));
    proposedOutput_.Propose(*this, IDC_MESH_OUTPUT, QString::fromStdString(WithShpEnding(path)));
}

MeshListRequest MeshToShapeDlg::Collect() const
{
    // The point radio is disabled; a polygon is what it would fall back to.
    return {Text(*this, IDC_MESH_INPUT), Text(*this, IDC_MESH_OUTPUT),
            kind_ == ShapeKind::Polyline ? ShapeKind::Polyline : ShapeKind::Polygon};
}

// --- Degree grid page ----------------------------------------------------------------

DMesuToShapeDlg::DMesuToShapeDlg(QWidget* parent) : platform::TemplateDialog(DegreeMeshPageTemplate(), parent) {}

// The grid is computed from the typed limits, so there is no source to pick. The page opens with
// the 5 degree preset filled in.
bool DMesuToShapeDlg::OnInitDialog()
{
    RadioButton(IDC_DMESH_POLYGON)->setChecked(true);
    OnToggled(RadioButton(IDC_DMESH_POLYLINE), [this] { kind_ = ShapeKind::Polyline; });
    OnToggled(RadioButton(IDC_DMESH_POLYGON), [this] { kind_ = ShapeKind::Polygon; });
    ApplyPreset(5);
    for (const auto& preset : kDegreePresets) {
        // Copied for the handler, which runs long after the loop has ended.
        const int degrees = preset.degrees;
        OnClicked(preset.id, [this, degrees] { ApplyPreset(degrees); });
    }
    OnClicked(IDC_DMESH_OUTPUT_BROWSE, [this] {
        if (const std::optional<std::string> path = PickSavePath(this, GetDlgItemText(IDC_DMESH_OUTPUT)))
            SetDlgItemText(IDC_DMESH_OUTPUT, QString::fromStdString(*path));
    });
    return true;
}

// Writes whole degrees into the first field and 0 into the other two. The array type admits
// exactly three ids, in the order ReadAngle reads them.
void DMesuToShapeDlg::SetAngle(const int (&ids)[3], int degrees)
{
    SetDlgItemInt(ids[0], degrees);
    SetDlgItemInt(ids[1], 0);
    SetDlgItemInt(ids[2], 0);
}

// Sets the limits to the whole globe and makes the cells square. With 5 degrees that is 360 / 5 =
// 72 cells across and 180 / 5 = 36 down. Limits typed before are overwritten; the output, the
// shape type and the Mercator choice are left alone.
void DMesuToShapeDlg::ApplyPreset(int degrees)
{
    SetAngle(IDC_DMESH_WEST, -180);
    SetAngle(IDC_DMESH_EAST, 180);
    SetAngle(IDC_DMESH_NORTH, 90);
    SetAngle(IDC_DMESH_SOUTH, -90);
    SetAngle(IDC_DMESH_WIDTH, degrees);
    SetAngle(IDC_DMESH_HEIGHT, degrees);
}

// Joins three fields into one angle in degrees, as the counterpart of SetAngle.
double DMesuToShapeDlg::ReadAngle(const int (&ids)[3]) const
{
    return AngleFromParts(platform::LeadingDecimal(Text(*this, ids[0])), platform::LeadingDecimal(Text(*this, ids[1])),
                          platform::LeadingDecimal(Text(*this, ids[2])));
}

// Limits and cell size are read from the fields at this moment, so a preset changed by hand
// afterwards counts as changed.
DegreeMeshRequest DMesuToShapeDlg::Collect() const
{
    DegreeMeshRequest request;
    request.outputPath = Text(*this, IDC_DMESH_OUTPUT);
    request.kind = kind_;
    request.west = ReadAngle(IDC_DMESH_WEST);
    request.east = ReadAngle(IDC_DMESH_EAST);
    request.north = ReadAngle(IDC_DMESH_NORTH);
    request.south = ReadAngle(IDC_DMESH_SOUTH);
    request.width = ReadAngle(IDC_DMESH_WIDTH);
    request.height = ReadAngle(IDC_DMESH_HEIGHT);
    request.mercator = IsDlgButtonChecked(IDC_DMESH_MERCATOR) != 0;
    return request;
}

} // namespace pointforge
