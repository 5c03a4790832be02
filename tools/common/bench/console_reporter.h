#pragma once
// The job reporter of the bench programs: no progress, messages on stderr
// (answered Yes), never cancelled.

#include "platform/desktop/button_ids.h"
#include "tools/common/job_reporter.h"

#include <atomic>
#include <cstdio>

namespace toolcommon {

class ConsoleReporter : public JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return IDYES;
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{kRunStateRunning};
};

} // namespace toolcommon
