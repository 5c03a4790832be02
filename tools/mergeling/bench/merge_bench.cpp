// Merges every .shp of a folder with Mergeling's job, for scripts/bench.sh:
// merge_bench SOURCE_FOLDER DESTINATION.shp
#include "tools/common/bench/console_reporter.h"
#include "tools/mergeling/merge_job.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: merge_bench SOURCE_FOLDER DESTINATION.shp\n");
        return 2;
    }
    mergeling::MergeJob job;
    // With no FileName column the job reads no names beforehand to work out a width, so the run is
    // the plain merge.
    job.fileNameMode = mergeling::FileNameMode::None;
    job.sourceFolder = argv[1];
    job.destination = argv[2];
    job.workParent = QCoreApplication::applicationDirPath().toStdString();
    toolcommon::ScanSourceFolder(job.sourceFolder, "shp", job.jobs);
    for (toolcommon::GsiCode& code : job.jobs)
        code.selected = 1;
    toolcommon::ConsoleReporter reporter;
    // One problem, such as a source that does not open, is enough for exit code 1; 2 is kept for
    // wrong arguments.
    return mergeling::RunMergeJob(job, reporter).result == mergeling::MergeResult::Complete ? 0 : 1;
}
