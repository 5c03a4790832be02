// Damaged numeric GeoTIFFs through the colouring, every output kind and both
// sample kinds, from a temporary file (libtiff reads files).
#include "tools/raster/colorize_raster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The folder lives as long as the process, and each input overwrites the same source file, so a
// long run leaves no pile of files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath("in.tif");
    const QString output = QDir(dir.path()).filePath("out.tif");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    // Built once and shared by pointer with each context. The classes run from the highest value
    // down, and v % 256 keeps the second field within a byte: 300 gives 44, the others stay as
    // they are.
    static const raster::ColorClassTable classes = [] {
        raster::ColorClassTable table;
        for (int v : {300, 200, 100, 0})
            table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{v, v % 256, 0, 255}));
        return table;
    }();
    raster::ColorizeContext context;
    context.classes = &classes;
    // Eight runs per input, all to the same output path, so a later run can meet the file an
    // earlier one left.
    for (int output_kind : {raster::kOutputReducedRgb, raster::kOutputRgb, raster::kOutputPalette256, raster::kOutputPalette16})
        for (int input_kind : {raster::kInputInt16, raster::kInputFloat32})
            context.ColorizeRaster(output_kind, input_kind, source, output);
    return 0;
}
