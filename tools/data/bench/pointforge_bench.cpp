// Converts a CSV of "id,lon,lat" lines to a point Shape file with
// Pointforge's CSV page, for scripts/bench.sh:
// pointforge_bench INPUT.csv OUTPUT.shp
#include "platform/button_ids.h"
#include "tools/common/job_reporter.h"
#include "tools/data/pointforge_csv.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Discards progress and prints messages to stderr, so the conversion runs without a window.
class ConsoleReporter : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        // A question is answered with yes at once; nobody is there to reply.
        return IDYES;
    }
    // The state starts as running, and nothing in this program changes it.
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pointforge_bench INPUT.csv OUTPUT.shp\n");
        return 2;
    }
    pointforge::CsvToShapeRequest request;
    request.inputPath = argv[1];
    request.outputPath = argv[2];
    request.form = pointforge::CoordForm::Decimal;
    // Column indexes count from 0: in "id,lon,lat" the X value is lon at 1 and the Y value is lat
    // at 2.
    request.xIndex = 1;
    request.yIndex = 2;
    // One entry per CSV column, in column order, so lon and lat are kept as attributes besides
    // forming the point.
    request.fields = {{true, "id", "Integer", "10"}, {true, "lon", "Double", "20"}, {true, "lat", "Double", "20"}};
    ConsoleReporter reporter;
    // The exit code tells the calling script whether the conversion succeeded: 0 for success, 1
    // for failure.
    return pointforge::ConvertCsvToShape(request, reporter) ? 0 : 1;
}
