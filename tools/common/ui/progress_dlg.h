#pragma once
// The job runner of the tool programs: a modal progress dialog that starts
// one worker thread when it opens, lets the user ask for a cancel, and closes
// itself (through its hidden OK button) when the worker ends. The worker
// reports through the dialog's JobReporter only; it never touches widgets.
//
// The dialog is built from the tool's template, which holds a hidden IDOK
// button, the IDCANCEL button and the bars and texts the job writes by id.
// Cancel (the button, Escape, the close box) only sets the run state to -1;
// the job notices it between files or rows and ends, and only then does the
// dialog close. After DoModal the caller reads RunState(): 1 finished, -1
// cancelled, 0 failed.
//
// While a job that asks for it runs, the machine and the display are kept
// awake through the desktop session, with a 30-second timer on the dialog's
// thread that renews the request; where no session answers the job simply
// runs without it.
//
// The destructor waits for the worker; when the dialog is destroyed while a
// job still runs (the modal loop left early), it asks the job to stop first.

#include "platform/desktop/template_dialog.h"
#include "platform/system/keep_awake.h"
#include "tools/common/job_reporter.h"

#include <atomic>
#include <functional>
#include <thread>

namespace toolcommon {

// A job returns nonzero for success and 0 for failure.
using ToolJob = std::function<int(JobReporter&)>;

struct ToolJobOptions {
    bool keepAwake = false;        // hold the machine and display awake while it runs
    bool setsRunState = true;      // false: the worker leaves the run state as the caller set it
    bool failureSetsState = true;  // false: a failed job still ends as finished or cancelled
};

class ProgressDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit ProgressDlg(const platform::DialogTemplate& dialog, QWidget* parent = nullptr);
    ~ProgressDlg() override;

    // No job runs nothing and counts as success.
    void SetJob(ToolJob job, ToolJobOptions options = {});

    int RunState() const { return runState_.load(); }
    void SetRunState(int state) { runState_.store(state); }
    // What the job returned; 1 when there was none.
    int JobResult() const { return jobResult_.load(); }

    // Both on the dialog's thread; the worker reaches them through it.
    void EnableKeepAwakeTimer(bool on);
    // Returns whether the machine was being kept awake before.
    bool SetKeepSystemAwake(bool on);
    int KeepAwakeTimerId() const { return keepAwakeTimerId_; }

    static constexpr int kKeepAwakeIntervalMs = 30000;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ThreadProc();
    void OnTimer();
    void RunOnDialogThread(const std::function<void()>& call);

    // The dialog as the worker sees it.
    class Reporter : public JobReporter {
    public:
        explicit Reporter(ProgressDlg& dlg) : dlg_(dlg) {}
        void SetText(int controlId, const QString& text) override;
        void SetPos(int controlId, int position) override;
        int Message(const QString& text, const QString& caption, UINT type) override;
        std::atomic<int>& RunState() override { return dlg_.runState_; }

    private:
        ProgressDlg& dlg_;
    };

    ToolJob job_;
    ToolJobOptions options_;
    std::thread worker_;
    int keepAwakeTimerId_ = 0;
    platform::KeepAwake keepAwake_;
    bool keepSystemAwake_ = false;
    std::atomic<int> runState_{kRunStateRunning};
    std::atomic<int> jobResult_{1};
    std::atomic<bool> workerDone_{false};
    Reporter reporter_{*this};
};

} // namespace toolcommon
