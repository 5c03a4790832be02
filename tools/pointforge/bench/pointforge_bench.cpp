// Converts a CSV of "id,lon,lat" lines to a point Shape file with
// Pointforge's CSV page, for scripts/bench.sh:
// pointforge_bench INPUT.csv OUTPUT.shp
#include "tools/common/bench/console_reporter.h"
#include "tools/pointforge/pointforge_csv.h"

#include <QCoreApplication>

#include <cstdio>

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
    request.xIndex = 1;
    request.yIndex = 2;
    request.fields = {{true, "id", "Integer", "10"}, {true, "lon", "Double", "20"}, {true, "lat", "Double", "20"}};
    toolcommon::ConsoleReporter reporter;
    return pointforge::ConvertCsvToShape(request, reporter) ? 0 : 1;
}
