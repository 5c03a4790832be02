/*
 * Hosts the seven source pages behind a tab control and runs the visible page's conversion on a
 * worker thread. OnOK reads what was typed, collects the page's values into a request held by the
 * job, and starts the thread; the job then talks to the dialog through Reporter. Two atomics are
 * shared between the threads: running_ tells whether a job is under way, and runState_ carries the
 * wish to stop. Closing or destroying the dialog goes through StopWorker, which must finish before
 * the members the worker uses are gone.
 */
#include "apps/pointforge/pointforge_dlg.h"

#include "apps/pointforge/pointforge_pages.h"
#include "apps/pointforge/pointforge_templates.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/tab_control.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

namespace pointforge {

// The dialog as the worker sees it: widget changes are queued to the
// dialog's thread (never waited for, so closing cannot deadlock with them);
// a message box waits for its answer there. Once a stop was asked for, no
// box is shown and a question answers No.
class CPointforgeDlg::Reporter : public toolcommon::JobReporter {
public:
    explicit Reporter(CPointforgeDlg& dlg) : dlg_(dlg) {}

    void SetText(int id, const QString& text) override
    {
        // The lambda runs after this call has returned, so it holds copies of the id and the text,
        // and the dialog's pointer rather than this reporter.
        CPointforgeDlg* dlg = &dlg_;
        QMetaObject::invokeMethod(dlg, [dlg, id, text] { dlg->SetDlgItemText(id, text); }, Qt::QueuedConnection);
    }
    void SetPos(int id, int position) override
    {
        CPointforgeDlg* dlg = &dlg_;
        QMetaObject::invokeMethod(
            dlg,
            [dlg, id, position] {
                // An id without a bar is passed over.
                if (QProgressBar* bar = dlg->Progress(id)) {
                    bar->setValue(position);
                    bar->repaint();
                }
            },
            Qt::QueuedConnection);
    }
    int Message(const QString& text, const QString& caption, UINT type) override
    {
        // The mask strips icon and default button flags, so MB_YESNO with a question icon is still
        // seen as a question and gets IDNO. Other kinds get their default answer.
        if (CancelRequested())
            return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : platform::DefaultMessageBoxAnswer(type);
        return platform::MessageBox(text, caption, type);
    }
    // The same atomic that StopWorker sets, which is how a stop reaches the running job.
    std::atomic<int>& RunState() override { return dlg_.runState_; }

private:
    CPointforgeDlg& dlg_;
};

CPointforgeDlg::CPointforgeDlg(QWidget* parent)
    : toolcommon::ToolDialog(MainDialogTemplate(), pointforge::ProgramIcon(), AboutInfo(), parent),
      reporter_(std::make_unique<Reporter>(*this))
{
}

// Destroying a std::thread that is still joinable ends the program, and the job uses reporter_ and
// runState_, so the worker has to be finished before the members are destroyed.
CPointforgeDlg::~CPointforgeDlg()
{
    StopWorker();
}

platform::TabControl* CPointforgeDlg::Tabs() const
{
    return Tab(IDC_TAB);
}

bool CPointforgeDlg::OnInitDialog()
{
    toolcommon::ToolDialog::OnInitDialog();
    Progress(IDC_PROGRESS)->setRange(0, 100);
    Progress(IDC_PROGRESS)->setValue(0);
    dbfPage_ = std::make_unique<CDbfToShapeDlg>();
    csvPage_ = std::make_unique<CCsvToShapeDlg>();
    nmeaPage_ = std::make_unique<CGenToShapeDlg>();
    gpxPage_ = std::make_unique<CGpxToShapeDlg>();
    meshPage_ = std::make_unique<MeshToShapeDlg>();
    degreePage_ = std::make_unique<DMesuToShapeDlg>();
    jpegPage_ = std::make_unique<CJpgToShapeDlg>();
    // The position in this list is the tab index, which ShowPage and CurrentPage rely on; the tabs
    // are inserted from the same list.
    pages_ = {
        {PageKind::Dbf, "DBF", dbfPage_.get()},
        {PageKind::Csv, "CSV", csvPage_.get()},
        {PageKind::Nmea, "NMEA", nmeaPage_.get()},
        {PageKind::Gpx, "GPX", gpxPage_.get()},
        {PageKind::Mesh, "Mesh", meshPage_.get()},
        {PageKind::DegreeMesh, "DMesh", degreePage_.get()},
        {PageKind::Jpeg, "JPG", jpegPage_.get()},
    };
    platform::TabControl* tabs = Tabs();
    for (std::size_t i = 0; i < pages_.size(); ++i)
        tabs->InsertItem(static_cast<int>(i), QString::fromUtf8(pages_[i].text));
    // Asked for after the tabs are in, so that the area is measured with their labels present.
    const QRect area = tabs->DisplayRect();
    for (const Page& page : pages_) {
        page.dialog->Create(this);
        page.dialog->setGeometry(area);
    }
    connect(tabs, &platform::TabControl::selectionChanged, this, &CPointforgeDlg::OnTabSelChange);
    // ShowPage is called directly, because OnTabSelChange returns at once for the tab that is
    // already current.
    currentTab_ = 0;
    ShowPage(0);
    tabs->SetCurSel(0);
    pages_.front().dialog->setFocus();
    return false;
}

// Hides every page first, so at most one is visible; an index outside the list, such as -1, leaves
// none.
void CPointforgeDlg::ShowPage(int tab)
{
    for (const Page& page : pages_)
        page.dialog->hide();
    if (tab >= 0 && tab < static_cast<int>(pages_.size())) {
        pages_[tab].dialog->show();
        pages_[tab].dialog->raise();
    }
}

void CPointforgeDlg::OnTabSelChange(int tab)
{
    if (tab == currentTab_)
        return;
    currentTab_ = tab;
    ShowPage(tab);
}

PageKind CPointforgeDlg::CurrentPage() const
{
    // at() throws for an index outside the list, which includes any call before OnInitDialog has
    // filled it.
    return pages_.at(currentTab_).kind;
}

void CPointforgeDlg::ReadTypedSource()
{
    // A source typed without leaving its field is still the job's, with what
    // picking it would have set (fields, proposed output).
    switch (CurrentPage()) {
    case PageKind::Dbf:
        dbfPage_->ReadTypedInput();
        break;
    case PageKind::Csv:
        csvPage_->ReadTypedInput();
        break;
    case PageKind::Nmea:
        nmeaPage_->ReadTypedInput();
        break;
    case PageKind::Gpx:
        gpxPage_->ReadTypedInput();
        break;
    case PageKind::Mesh:
        meshPage_->ReadTypedInput();
        break;
    // The photo folder and degree grid pages have no typed source to read.
    default:
        break;
    }
}

// Each capture calls Collect here, on the calling thread, and keeps the request by value. The job
// can then run on the worker without touching a widget. An unknown kind gives an empty function,
// which OnOK takes as nothing to do.
std::function<void(toolcommon::JobReporter&)> CPointforgeDlg::CollectJob() const
{
    switch (CurrentPage()) {
    case PageKind::Dbf:
        return [request = dbfPage_->Collect()](toolcommon::JobReporter& r) { ConvertDbfToShape(request, r); };
    case PageKind::Csv:
        return [request = csvPage_->Collect()](toolcommon::JobReporter& r) { ConvertCsvToShape(request, r); };
    case PageKind::Nmea:
        return [request = nmeaPage_->Collect()](toolcommon::JobReporter& r) { ConvertNmeaToShape(request, r); };
    case PageKind::Gpx:
        return [request = gpxPage_->Collect()](toolcommon::JobReporter& r) { ConvertGpxToShape(request, r); };
    case PageKind::Jpeg:
        return [request = jpegPage_->Collect()](toolcommon::JobReporter& r) { ConvertJpegFolderToShape(request, r); };
    case PageKind::Mesh:
        return [request = meshPage_->Collect()](toolcommon::JobReporter& r) { ConvertMeshListToShape(request, r); };
    case PageKind::DegreeMesh:
        return [request = degreePage_->Collect()](toolcommon::JobReporter& r) { BuildDegreeMeshShape(request, r); };
    default:
        return {};
    }
}

void CPointforgeDlg::OnOK()
{
    if (running_.load())
        return;
    // A finished worker stays joinable until it is joined, and assigning a new thread over it
    // would end the program.
    if (worker_.joinable())
        worker_.join();
    ReadTypedSource();
    std::function<void(toolcommon::JobReporter&)> job = CollectJob();
    if (!job)
        return;
    // Clears a stop left from an earlier run; otherwise the new job would begin as cancelled.
    runState_.store(toolcommon::kRunStateRunning);
    // Marked running before the thread exists, so that it cannot end first.
    running_.store(true);
    try {
        worker_ = std::thread([this, job = std::move(job)] {
            job(*reporter_);
            running_.store(false);
        });
    } catch (const std::system_error&) {
        // No thread was started, so nobody else would clear the mark, and WaitForRun would loop
        // for ever.
        running_.store(false);
    }
}

void CPointforgeDlg::WaitForRun()
{
    // A plain join could deadlock: the worker may be waiting for the answer to a message box,
    // which needs this thread to handle events.
    while (running_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    if (worker_.joinable())
        worker_.join();
    // The worker's last queued updates.
    QCoreApplication::processEvents();
}

void CPointforgeDlg::StopWorker()
{
    if (running_.load())
        runState_.store(toolcommon::kRunStateCancel);
    // Also called when nothing is running, to join a worker that has already ended.
    WaitForRun();
}

void CPointforgeDlg::OnCancel()
{
    // The worker must have ended before the dialog closes, as it still reports to its widgets.
    StopWorker();
    EndDialog(IDCANCEL);
}

} // namespace pointforge
