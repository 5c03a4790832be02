// Reliefmaker's GeoTIFF tiles through the whole tile pipeline: elevation
// file, hillshade, colours and the Web Mercator relief. The first byte picks
// SRTM (even) or ALOS (odd); an ALOS input holds the DSM, kSeparator and
// its mask.
#include "tools/raster/color_class.h"
#include "tools/raster/dem_sources.h"
#include "tools/raster/relief_builder.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Eight bytes. The first occurrence counts, so a DSM that held them itself would be cut there.
constexpr std::string_view kSeparator = "\n#mask#\n";

// Mode "wb" empties the file first, so no tail of a longer earlier input stays behind. An empty
// view leaves an empty file.
void Write(const std::string& path, std::string_view bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Highest value first, with one class below zero so that negative elevations have a colour too.
// The rows are copied into their own allocations because the table holds pointers.
raster::ColorClassTable Classes()
{
    raster::ColorClassTable table;
    for (const raster::ColorClass c : {raster::ColorClass{3000, 255, 255, 255}, raster::ColorClass{500, 200, 120, 30},
                                       raster::ColorClass{0, 30, 160, 40}, raster::ColorClass{-100, 0, 0, 255}})
        table.push_back(std::make_unique<raster::ColorClass>(c));
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        char name[] = "/tmp/relief_tif_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    static const raster::ColorClassTable classes = Classes();
    if (size < 1)
        return 0;
    // Bit 0 picks the tile kind and bit 1 turns Web Mercator off: 0 is SRTM with it, 3 is ALOS
    // without it.
    const bool alos = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The SRTM reader chooses its tile fixes by title, so this fixed name decides which of them
    // can apply.
    const std::string dsm = folder + (alos ? "/ALPSMLC30_N035E139_DSM.tif" : "/srtm_64_05.tif");
    const std::string mask = folder + "/ALPSMLC30_N035E139_MSK.tif";
    // For SRTM, npos makes substr take all the bytes. An ALOS input without the separator also
    // goes whole to the DSM and gets an empty mask, not the one of an earlier input. With the
    // separator at 3, the mask starts at 11.
    const std::size_t cut = alos ? rest.find(kSeparator) : std::string_view::npos;
    Write(dsm, rest.substr(0, cut));
    if (alos)
        Write(mask, cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kSeparator.size()));

    raster::ReliefBuilder builder;
    builder.colorClasses = &classes;
    builder.ecwOutput = 0;
    builder.webMercator = data[0] & 2 ? 0 : 1;
    const QString demFolder = QString::fromStdString(folder + "/dem");
    // A DEM folder is given, so the elevation file is part of each run.
    raster::BuildReliefFromTif(builder, QString::fromStdString(dsm), QString::fromStdString(folder + "/relief/r.tif"),
                               alos ? QString::fromStdString(mask) : QString(), demFolder, demFolder + "/d.tif");
    return 0;
}
