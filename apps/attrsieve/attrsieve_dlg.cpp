/*
 * Runs the attribute query window from picking a source to leaving it. PickSource drops the
 * previous work copy, makes a new one, fills the field list and loads the copy's table into the
 * database; RunSqlExtract later hands that database, the work shape and the texts now in the
 * controls to the extraction job. Field choice and template together generate the statement, which
 * the user may edit before running it. CloseWork closes the copy before deleting its files, and
 * OnExit adds the folder and the database object; it can run twice, since both leaving and
 * destruction call it.
 */
#include "apps/attrsieve/attrsieve_dlg.h"

#include "apps/attrsieve/attrsieve_templates.h"
#include "platform/desktop/file_dialog.h"
#include "platform/formats/ado_database.h"
#include "platform/formats/dbf_code_page.h"
#include "tools/common/tool_files.h"
#include "tools/common/ui/message_box_reporter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>

#include <filesystem>

namespace attrsieve {

namespace {

// Each value doubles as the control ID of its radio button, so a template left out of this list
// would have a button with no handler.
constexpr SqlTemplate kTemplates[] = {
    SqlTemplate::CountSum, SqlTemplate::MaxMin, SqlTemplate::Group,     SqlTemplate::Like,
    SqlTemplate::Between,  SqlTemplate::Floor,  SqlTemplate::Histogram, SqlTemplate::User,
};

// A statement that runs long shows a progress dialog with a cancel button.
// SQLite asks the watch between steps on this thread, so the events are
// handled from there: the window keeps answering and the connection never
// leaves its thread. The modal dialog keeps every other control out of
// reach meanwhile.
class StatementProgress : public platform::QueryWatch {
public:
    explicit StatementProgress(QWidget* parent)
        : m_dialog(QStringLiteral("SQL式を実行中..."), QStringLiteral("中止"), 0, 0, parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("Attrsieve"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        // A new QProgressDialog arms a timer that would show it unasked. reset() stops that timer
        // and has to follow setMinimumDuration(), which can start it again; from then on
        // StopRequested alone decides when the dialog appears.
        m_dialog.reset();
        m_started.start();
        m_pumped.start();
    }

    bool StopRequested() override
    {
        // Calls less than 50 ms after the last pump only return the cancel flag, so a statement
        // with many short steps does not spend its time in the event loop.
        if (m_pumped.elapsed() < kPumpMilliseconds)
            return m_dialog.wasCanceled();
        m_pumped.restart();
        // Showing is tied to a pump at 500 ms or later, so a statement that ends after 300 ms
        // never flashes a dialog. It precedes processEvents() so that the same pump can paint it.
        if (!m_dialog.isVisible() && m_started.elapsed() >= kShowAfterMilliseconds)
            m_dialog.show();
        QCoreApplication::processEvents();
        return m_dialog.wasCanceled();
    }

private:
    static constexpr qint64 kPumpMilliseconds = 50;
    static constexpr qint64 kShowAfterMilliseconds = 500;
    QProgressDialog m_dialog;
    QElapsedTimer m_started;
    QElapsedTimer m_pumped;
};

} // namespace

CAttrsieveDlg::CAttrsieveDlg(QWidget* parent)
    : toolcommon::ToolDialog(MainDialogTemplate(), attrsieve::ProgramIcon(), AboutInfo(), parent)
{
}

CAttrsieveDlg::~CAttrsieveDlg()
{
    // Covers a dialog destroyed without OnCancel. After OnCancel the path, folder and database are
    // already empty, and the second pass has nothing left to remove.
    OnExit();
}

bool CAttrsieveDlg::OnInitDialog()
{
    toolcommon::ToolDialog::OnInitDialog();
    workPath_.clear();
    // Must exist before PickSource, which uses it without a null check once a work copy has been
    // made.
    database_ = std::make_unique<platform::CADODatabase>();
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_RESULT, [this] { OnBrowseResult(); });
    // The template is captured by value because the loop variable is gone by the time a button is
    // clicked.
    for (SqlTemplate kind : kTemplates)
        OnClicked(static_cast<int>(kind), [this, kind] { OnTemplate(kind); });
    connect(ComboBox(IDC_FIELDS), &QComboBox::currentIndexChanged, this, &CAttrsieveDlg::OnFieldSelected);
    // A statement wraps at any character: it has no words to break at.
    MultiLineEdit(IDC_SQL)->setWordWrapMode(QTextOption::WrapAnywhere);
    return true;
}

void CAttrsieveDlg::OnBrowseSource()
{
    platform::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = "Shapeファイル (*.shp)|*.shp|全てのファイル(*.*)|*.*||";
    request.fileMustExist = true;
    // A cancelled picker gives no path, and the present source and its work copy then stay as they
    // are.
    const std::optional<QString> path = platform::RunFileDialog(request, this);
    if (path)
        PickSource(path->toStdString());
}

void CAttrsieveDlg::CloseWork()
{
    // Null before OnInitDialog and after OnExit. Database and shape are closed first so that
    // neither holds the files deleted below. workPath_ keeps its old value here; the callers
    // replace or clear it.
    if (database_)
        database_->Close();
    workShape_.Close();
    toolcommon::MessageBoxReporter reporter(this);
    DeleteWorkFiles(workPath_, reporter);
}

void CAttrsieveDlg::PickSource(const std::string& path)
{
    CloseWork();
    // Made at the first pick and reused by later ones; only OnExit removes it.
    if (workFolder_.empty())
        workFolder_ = MakePrivateWorkFolder();
    sourcePath_ = path;
    SetDlgItemText(IDC_SOURCE, QString::fromStdString(path));
    toolcommon::MessageBoxReporter reporter(this);
    workPath_ = PrepareWorkCopy(sourcePath_, workFolder_, reporter);
    // A refused source is no pick: 実行 then says nothing is chosen
    // instead of running on a database that was never opened.
    if (workPath_.empty()) {
        sourcePath_.clear();
        SetDlgItemText(IDC_SOURCE, QString());
    }
    const std::string proposal = workPath_.empty() ? std::string() : ProposedResultPath(sourcePath_);
    // resultPath_ follows only when the field accepted the proposal, so a result typed by the user
    // is kept.
    if (proposedResult_.Propose(*this, IDC_RESULT, QString::fromStdString(proposal)))
        resultPath_ = proposal;
    workShape_.Open(workPath_);
    if (!workPath_.empty()) {
        // Swaps the last three characters, so the copy's extension must have three letters:
        // "town.shp" becomes "town.dbf", and its stem "town" is the table name used in the
        // statement.
        workShape_.tablePath = workPath_.substr(0, workPath_.size() - 3) + "dbf";
        workShape_.tableName = std::filesystem::path(workShape_.tablePath).stem().string();
    } else {
        workShape_.tablePath.clear();
        workShape_.tableName.clear();
    }

    QComboBox* fields = ComboBox(IDC_FIELDS);
    // Clearing, filling and selecting each can emit currentIndexChanged. Without this flag
    // OnFieldSelected would take those for user choices and overwrite chosenField_ and the
    // statement.
    filling_ = true;
    fields->clear();
    // Named as the SQL stand-in names its columns: decoded by the table's encoding.
    for (const std::string& name : platform::DbfFieldNames(workShape_.dbf))
        fields->addItem(QString::fromStdString(name));
    chosenField_ = "gsID";
    // findText() gives -1 when the name is absent, as after a refused source, and the box then
    // shows no selection.
    fields->setCurrentIndex(fields->findText(QString::fromStdString(chosenField_), Qt::MatchExactly));
    filling_ = false;

    RadioButton(static_cast<int>(SqlTemplate::CountSum))->setChecked(true);
    // setChecked() does not emit clicked(), so the statement is built by a direct call. It needs
    // chosenField_ and the table name set above.
    OnTemplate(SqlTemplate::CountSum);

    if (!workPath_.empty()) {
        // The data source is the table's folder, and the table is then loaded by name. Errors are
        // shown after both steps, so a failed Open is reported as well as a failed load.
        database_->SetConnectionString("Provider = VFPOLEDB; Data Source = " + toolcommon::GetPathFolder(workShape_.tablePath));
        if (database_->Open())
            database_->LoadTable(workShape_.tableName);
        ShowDatabaseErrors(*database_, reporter);
    }
}

void CAttrsieveDlg::OnBrowseResult()
{
    platform::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = "shpファイル (*.shp)|*.shp|全てのファイル(*.*)|*.*||";
    request.initialPath = GetDlgItemText(IDC_RESULT);
    if (const std::optional<QString> path = platform::RunFileDialog(request, this)) {
        resultPath_ = path->toStdString();
        SetDlgItemText(IDC_RESULT, *path);
    }
}

void CAttrsieveDlg::OnFieldSelected(int index)
{
    // An index below zero means the box has no selection, so there is no field name to put in.
    if (filling_ || index < 0)
        return;
    previousField_ = chosenField_;
    chosenField_ = ComboBox(IDC_FIELDS)->itemText(index).toStdString();
    // Works on sqlText_, the statement last generated or run, not on the control, so text typed
    // since then is replaced. Going from gsID to NAME turns COUNT("gsID") into COUNT("NAME").
    sqlText_ = ReplaceField(sqlText_, previousField_, chosenField_);
    SetDlgItemText(IDC_SQL, QString::fromStdString(sqlText_));
}

void CAttrsieveDlg::OnTemplate(SqlTemplate kind)
{
    sqlText_ = BuildSqlTemplate(kind, chosenField_, workShape_.tableName);
    SetDlgItemText(IDC_SQL, QString::fromStdString(sqlText_));
}

SqlExtractOutcome CAttrsieveDlg::RunSqlExtract()
{
    // The controls are read again because the user may have edited the statement or the result
    // path since the members were set.
    sqlText_ = GetDlgItemText(IDC_SQL).toStdString();
    resultPath_ = GetDlgItemText(IDC_RESULT).toStdString();
    SqlExtractRequest request;
    request.sourcePath = GetDlgItemText(IDC_SOURCE).toStdString();
    request.database = database_.get();
    request.work = &workShape_;
    request.sql = sqlText_;
    request.resultPath = resultPath_;
    StatementProgress progress(this);
    // The request holds plain pointers to the watch, the database and the work shape, so all three
    // have to outlive the call below.
    request.watch = &progress;
    toolcommon::MessageBoxReporter reporter(this);
    return attrsieve::RunSqlExtract(request, reporter);
}

void CAttrsieveDlg::OnOK()
{
    RunSqlExtract();
}

void CAttrsieveDlg::OnExit()
{
    // CloseWork needs workPath_ and database_, so both are cleared after it. The folder goes last,
    // once nothing in it is open, and the empty check keeps a second call from passing an empty
    // path to the removal.
    CloseWork();
    workPath_.clear();
    database_.reset();
    if (!workFolder_.empty())
        toolcommon::RemoveFolderTree(workFolder_);
    workFolder_.clear();
}

void CAttrsieveDlg::OnCancel()
{
    OnExit();
    EndDialog(IDCANCEL);
}

} // namespace attrsieve
