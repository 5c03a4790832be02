// Converts one Shape file with Reprojector's Shape job, for scripts/bench.sh:
// reprojector_shape_bench SOURCE TARGET TARGET_PROJ ("" for degrees).

#include "tools/common/bench/console_reporter.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"

#include <QCoreApplication>

#include <cstdio>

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
    toolcommon::ConsoleReporter reporter;
    return reprojection::ConvertShapeFile(job, reporter) ? 0 : 1;
}
