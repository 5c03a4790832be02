#pragma once
// The job reporter of the tool fuzz targets: nothing shown, every message
// answered OK, never cancelled.

#include "platform/desktop/button_ids.h"
#include "tools/common/job_reporter.h"

#include <atomic>

namespace toolcommon {

class SilentReporter : public JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString&, const QString&, UINT) override { return IDOK; }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{kRunStateRunning};
};

} // namespace toolcommon
