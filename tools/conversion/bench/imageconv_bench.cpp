// Converts one image with the Reprojector build of the engine, for
// scripts/bench.sh: imageconv_bench SOURCE TARGET TARGET_PROJ EPSG.
// Prints the output grid (width height left bottom right top) so that a peer
// tool can be run on the same grid.

#include "tools/common/bench/console_reporter.h"
#include "tools/conversion/image_conv.h"
#include "tools/conversion/proj_point_transform.h"
#include "tools/raster/geotiff_epsg_keys.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: imageconv_bench SOURCE TARGET TARGET_PROJ EPSG\n");
        return 2;
    }
    toolcommon::ConsoleReporter reporter;
    conversion::ProjPointTransform transform("", argv[3]);
    raster::EpsgKeyWriter keys(std::atoi(argv[4]), raster::EpsgKeyTable::Full);
    conversion::ImageConv conv(reporter, transform, keys);
    conv.sourcePath = argv[1];
    conv.targetPath = argv[2];
    if (!conv.ConvertImage())
        return 1;
    std::int64_t w = 0, h = 0;
    // The grid of the written file, as gdalinfo reports it.
    const double left = conv.OutLeft();
    const double top = conv.OutTop();
    conv.ComputeOutputSize(w, h);
    std::printf("%lld %lld %.6f %.6f %.6f %.6f\n", static_cast<long long>(w), static_cast<long long>(h), left,
                conv.OutBottom(), conv.OutRight(), top);
    return 0;
}
