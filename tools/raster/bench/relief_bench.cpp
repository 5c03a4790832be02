// The relief of one Float32 DEM GeoTIFF from the command line, for
// scripts/bench.sh: relief_bench DEM CLASSES OUTPUT. Hillshade, colours,
// blend, sea level and the geographic RGB file, as a tile of the job.
#include "tools/raster/relief_builder.h"

#include <gdal.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: relief_bench DEM CLASSES OUTPUT\n");
        return 2;
    }
    raster::ColorClassTable classes;
    if (!raster::ReadClassTableFile(QString::fromLocal8Bit(argv[2]), classes))
        return 1;
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(argv[1], GA_ReadOnly);
    if (!dataset)
        return 1;
    raster::ReliefBuilder builder;
    builder.colorClasses = &classes;
    builder.webMercator = 0;
    builder.ecwOutput = 0;
    double gt[6] = {};
    GDALGetGeoTransform(dataset, gt);
    builder.tile.width = GDALGetRasterXSize(dataset);
    builder.tile.height = GDALGetRasterYSize(dataset);
    builder.tile.west = gt[0];
    builder.tile.north = gt[3];
    builder.tile.east = gt[0] + gt[1] * builder.tile.width;
    builder.tile.south = gt[3] + gt[5] * builder.tile.height;
    builder.tile.epsg = 6668;
    builder.floatGrid.resize(static_cast<std::size_t>(builder.tile.width) * builder.tile.height);
    const CPLErr read = GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, builder.tile.width,
                                     builder.tile.height, builder.floatGrid.data(), builder.tile.width,
                                     builder.tile.height, GDT_Float32, 0, 0);
    GDALClose(dataset);
    if (read != CE_None)
        return 1;
    const bool done = builder.ComputeHillshadeFloat() && builder.ColorizeDemFloat() &&
                      builder.BlendShadeAndColor(0.5) && builder.ApplySeaLevelColor() &&
                      builder.WriteRgbGeoTiff(QString::fromLocal8Bit(argv[3]), builder.blended);
    return done ? 0 : 1;
}
