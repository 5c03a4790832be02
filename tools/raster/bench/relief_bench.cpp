// The relief of one Float32 DEM GeoTIFF from the command line, for
// scripts/bench.sh: relief_bench DEM CLASSES OUTPUT. Hillshade, colours,
// blend, sea level and the geographic RGB file, as a 5 m mesh tile of the
// job makes them, written beside OUTPUT by the tile's naming rule and then
// moved to OUTPUT.
#include "tools/raster/relief_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gdal.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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
    const int width = builder.tile.width;
    const int height = builder.tile.height;
    builder.floatGrid.resize(static_cast<std::size_t>(width) * height);
    // The tool's own readers fill the grid straight from the file; so does
    // this one, a band of rows at a time, past GDAL's block cache.
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    constexpr int kBand = 256;
    std::vector<float> rows(static_cast<std::size_t>(width) * kBand);
    CPLErr read = CE_None;
    for (int y = 0; y < height && read == CE_None; y += kBand) {
        const int count = std::min(kBand, height - y);
        read = GDALRasterIOEx(band, GF_Read, 0, y, width, count, rows.data(), width, count, GDT_Float32, 0, 0,
                              nullptr);
        std::copy_n(rows.data(), static_cast<std::size_t>(width) * count,
                    builder.floatGrid.data() + static_cast<std::size_t>(y) * width);
        GDALFlushRasterCache(band);
    }
    GDALClose(dataset);
    if (read != CE_None)
        return 1;
    builder.tile.meshCode = "533945";
    const QFileInfo output(QString::fromLocal8Bit(argv[3]));
    const QString folder = output.absolutePath() + "/relief_bench_tiles";
    if (!builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", {}, folder))
        return 1;
    QFile::remove(output.absoluteFilePath());
    const bool moved = QFile::rename(folder + "/5339/533945.tif", output.absoluteFilePath());
    QDir(folder).removeRecursively();
    return moved ? 0 : 1;
}
