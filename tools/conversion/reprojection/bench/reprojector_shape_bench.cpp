// Converts one Shape file with Reprojector's Shape job, for scripts/bench.sh:
// reprojector_shape_bench SOURCE TARGET TARGET_PROJ ("" for degrees).

#include "platform/button_ids.h"
#include "tools/common/job_reporter.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class ConsoleReporter : public toolcommon::JobReporter {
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
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: reprojector_shape_bench SOURCE TARGET TARGET_PROJ\n");
        return 2;
    }
    reprojection::ReprojectJob job;
    job.systems = reprojection::ReadCoordinateSystems("4612 JGD2000", "0 JGD2000 / target", "", argv[3]);
    job.source = argv[1];
    job.target = argv[2];
    ConsoleReporter reporter;
    return reprojection::ConvertShapeFile(job, reporter) ? 0 : 1;
}
