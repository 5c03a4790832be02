// Hueramp's colouring from the command line, for scripts/bench.sh:
// colorize_bench SOURCE CLASSES OUTPUT. A Float32 GeoTIFF to 24-bit RGB.
#include "tools/raster/colorize_raster.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: colorize_bench SOURCE CLASSES OUTPUT\n");
        return 2;
    }
    raster::ColorClassTable classes;
    if (!raster::ReadClassTableFile(QString::fromLocal8Bit(argv[2]), classes))
        return 1;
    raster::ColorizeContext context;
    context.classes = &classes;
    QString error;
    if (!context.ColorizeRaster(raster::kOutputRgb, raster::kInputFloat32, QString::fromLocal8Bit(argv[1]),
                                QString::fromLocal8Bit(argv[3]), &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
