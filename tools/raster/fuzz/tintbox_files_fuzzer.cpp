// Damaged palette files, land-use mesh XML, reference-system XML and palette
// TIFFs through Tintbox's readers, from a temporary file.
#include "tools/raster/jasc_palette.h"
#include "tools/raster/land_use_converter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The bytes go through the palette parser from memory first, then through the file readers, all on
// one converter, so what one step sets is there for the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath("in.dat");
    const QString output = QDir(dir.path()).filePath("out.tif");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    raster::ParseJascPalette(std::string_view(reinterpret_cast<const char*>(data), size));
    raster::LandUseConverter converter;
    converter.ReadJascPalette(source);
    // Four equal entries replace whatever the palette reader left, so the conversions below have
    // colours even when the input is no palette.
    converter.red.assign(4, 10);
    converter.green.assign(4, 20);
    converter.blue.assign(4, 30);
    // The code comes from the same bytes that are then converted.
    converter.epsg = raster::ReadXmlReferenceSystem(source);
    converter.ConvertLandUseXmlToTiff(source, output);
    converter.ReplacePalette(source, output);
    return 0;
}
