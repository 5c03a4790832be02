#pragma once
// The reporter of a job that runs on its dialog's own thread (no progress
// dialog, no worker): every message is the platform's message box over the
// dialog, and its answer is the job's; texts and bar positions have nowhere
// to go. The run state starts as running and is only read.

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"

class QWidget;

namespace toolcommon {

class MessageBoxReporter : public JobReporter {
public:
    explicit MessageBoxReporter(QWidget* owner = nullptr) : owner_(owner) {}

    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString& caption, UINT type) override
    {
        return platform::MessageBox(text, caption, type, owner_);
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    QWidget* owner_;
    std::atomic<int> state_{kRunStateRunning};
};

} // namespace toolcommon
