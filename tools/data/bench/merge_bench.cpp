// Merges every .shp of a folder with Mergeling's job, for scripts/bench.sh:
// merge_bench SOURCE_FOLDER DESTINATION.shp
#include "platform/button_ids.h"
#include "tools/common/job_reporter.h"
#include "tools/data/merge_job.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Stands in for the dialog: progress calls are dropped and messages go to stderr, which keeps the
// run unattended.
class ConsoleReporter : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        // Answers yes to any question, so the job never waits for a user.
        return IDYES;
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

int main(int argc, char** argv)
{
    // Must exist before applicationDirPath is called for the job's work folder below.
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: merge_bench SOURCE_FOLDER DESTINATION.shp\n");
        return 2;
    }
    datatools::MergeJob job;
    job.fileNameMode = datatools::FileNameMode::None;
    job.sourceFolder = argv[1];
    job.destination = argv[2];
    job.workParent = QCoreApplication::applicationDirPath().toStdString();
    toolcommon::ScanSourceFolder(job.sourceFolder, "shp", job.jobs);
    // Marks each file the scan found as selected, the choice a user would otherwise make.
    for (toolcommon::GsiCode& code : job.jobs)
        code.selected = 1;
    ConsoleReporter reporter;
    // Only a complete merge exits with 0; other results give 1, and wrong usage gives 2.
    return datatools::RunMergeJob(job, reporter).result == datatools::MergeResult::Complete ? 0 : 1;
}
