#include "tools/common/ui/progress_dlg.h"

#include "platform/desktop/message_box.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

namespace toolcommon {

ProgressDlg::ProgressDlg(const platform::DialogTemplate& dialog, QWidget* parent)
    : platform::TemplateDialog(dialog, parent),
      keepAwake_(QApplication::applicationName(), QString::fromUtf8(dialog.caption ? dialog.caption : ""))
{
}

ProgressDlg::~ProgressDlg()
{
    if (worker_.joinable()) {
        // Only when the modal loop was left early (the application quitting):
        // the worker may be waiting on this thread, so keep serving it while
        // it winds down.
        if (!workerDone_.load()) {
            runState_.store(kRunStateCancel);
            while (!workerDone_.load())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        worker_.join();
    }
    if (keepAwakeTimerId_)
        killTimer(keepAwakeTimerId_);
}

void ProgressDlg::SetJob(ToolJob job, ToolJobOptions options)
{
    job_ = std::move(job);
    options_ = options;
}

bool ProgressDlg::OnInitDialog()
{
    if (!worker_.joinable())
        worker_ = std::thread([this] { ThreadProc(); });
    return true;
}

void ProgressDlg::OnCancel()
{
    // Cooperative: the worker finishes the file or row in hand and then ends.
    runState_.store(kRunStateCancel);
}

void ProgressDlg::ThreadProc()
{
    if (options_.setsRunState)
        runState_.store(kRunStateRunning);
    if (options_.keepAwake) {
        RunOnDialogThread([this] {
            EnableKeepAwakeTimer(true);
            SetKeepSystemAwake(true);
        });
    }

    const int result = job_ ? job_(reporter_) : 1;
    // A failure outweighs a cancel request that came before it.
    if (result == 0 && options_.setsRunState && options_.failureSetsState)
        runState_.store(kRunStateFailed);

    if (options_.keepAwake) {
        RunOnDialogThread([this] {
            EnableKeepAwakeTimer(false);
            SetKeepSystemAwake(false);
        });
    }
    jobResult_.store(result);
    workerDone_.store(true);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QPushButton* ok = Button(IDOK))
                ok->click();
            else
                OnOK();
        },
        Qt::QueuedConnection);
}

void ProgressDlg::RunOnDialogThread(const std::function<void()>& call)
{
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

void ProgressDlg::EnableKeepAwakeTimer(bool on)
{
    if (on && !keepAwakeTimerId_) {
        keepAwakeTimerId_ = startTimer(kKeepAwakeIntervalMs);
    } else if (!on && keepAwakeTimerId_) {
        killTimer(keepAwakeTimerId_);
        keepAwakeTimerId_ = 0;
    }
}

bool ProgressDlg::SetKeepSystemAwake(bool on)
{
    const bool previous = keepSystemAwake_;
    keepSystemAwake_ = on;
    if (on)
        keepAwake_.Acquire();
    else
        keepAwake_.Release();
    return previous;
}

void ProgressDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == keepAwakeTimerId_)
        OnTimer();
    platform::TemplateDialog::timerEvent(event);
}

void ProgressDlg::OnTimer()
{
    // A session that was not there, or dropped our request, is asked again.
    if (keepSystemAwake_)
        keepAwake_.Acquire();
}

void ProgressDlg::Reporter::SetText(int controlId, const QString& text)
{
    ProgressDlg* dlg = &dlg_;
    QMetaObject::invokeMethod(
        dlg, [dlg, controlId, text] { dlg->SetDlgItemText(controlId, text); }, Qt::QueuedConnection);
}

void ProgressDlg::Reporter::SetPos(int controlId, int position)
{
    ProgressDlg* dlg = &dlg_;
    QMetaObject::invokeMethod(
        dlg,
        [dlg, controlId, position] {
            if (QProgressBar* bar = dlg->Progress(controlId))
                bar->setValue(position);
        },
        Qt::QueuedConnection);
}

int ProgressDlg::Reporter::Message(const QString& text, const QString& caption, UINT type)
{
    // The platform's box carries the call over to the dialog's thread and
    // keeps the worker waiting for the answer.
    return platform::MessageBox(text, caption, type);
}

} // namespace toolcommon
