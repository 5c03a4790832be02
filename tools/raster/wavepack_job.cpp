/*
 * Compresses a list of TIFFs to ECW one after another. For each image RunCompressJob reads the
 * georeference, derives the target path, decodes the picture into a DIB, turns it into plain RGB
 * rows and hands these to the compressor. Progress and the outcome go through the reporter, whose
 * run state is shared with whoever cancels the job. An oversized source is skipped, while a cancel
 * or a compression error ends the loop.
 */
#include "tools/raster/wavepack_job.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tiff_codec.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/ecw_writer.h"
#include "platform/formats/world_file.h"
#include "platform/system/handles.h"
#include "tools/raster/mem_recompressor.h"

#include <QString>

#include <geo_normalize.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace wavepack {
namespace {

// The upper pair follows the list of files; the lower pair is handed to the compressor for the
// current image.
constexpr int kUpperBar = 1008;
constexpr int kLowerBar = 1009;
constexpr int kUpperText = 1010;
constexpr int kLowerText = 1011;

// The picture as bottom-up rows of red, green, blue padded to 4 bytes, the
// compressor's three-byte form: palettes of any size are looked up here.
std::vector<std::uint8_t> RgbRows(const DibStream& dib)
{
    const int width = dib.GetWidth();
    const int height = dib.GetAbsHeight();
    const int bitCount = dib.GetBitCount();
    // Rounds the row up to whole 32-bit words: 3 pixels are 72 bits, which gives 3 words or 12
    // bytes. The 3 spare bytes stay zero.
    const std::size_t stride = ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4;
    std::vector<std::uint8_t> rows(stride * height, 0);
    const RGBQUAD* colours = dib.GetColors();
    const int colourCount = bitCount <= 8 ? dib.GetColorCount() : 0;
    for (int y = 0; y < height; ++y) {
        const BYTE* src = dib.GetRowFromTop(y);
        // The top row goes to the end of the buffer, which makes the result bottom-up.
        std::uint8_t* dst = rows.data() + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t r = 0, g = 0, b = 0;
            if (bitCount == 24 || bitCount == 32) {
                const BYTE* p = src + static_cast<std::size_t>(x) * (bitCount / 8);
                // DIB pixels store blue first, so the order is reversed here; the fourth byte of
                // 32-bit pixels is dropped.
                b = p[0];
                g = p[1];
                r = p[2];
            } else if (bitCount <= 8 && colours) {
                // Leftmost pixels sit in the highest bits. At 4 bits, x = 0 gives shift 4 and x =
                // 1 gives shift 0; at 8 bits the shift is 0 for each pixel.
                const int perByte = 8 / bitCount;
                const int shift = 8 - bitCount * (x % perByte + 1);
                const int index = (src[x / perByte] >> shift) & ((1 << bitCount) - 1);
                // An index past the palette's end leaves the pixel black instead of reading beyond
                // the table.
                if (index < colourCount) {
                    r = colours[index].rgbRed;
                    g = colours[index].rgbGreen;
                    b = colours[index].rgbBlue;
                }
            }
            dst[x * 3] = r;
            dst[x * 3 + 1] = g;
            dst[x * 3 + 2] = b;
        }
    }
    return rows;
}

} // namespace

// Swaps the last three characters for "tfw", so "a.tif" looks for "a.tfw". The bounds are written
// only when that file can be read.
bool CTIFImage::ReadWorldFile(const std::string& path, double& w, double& n, double& e, double& s) const
{
    if (path.size() < 3)
        return false;
    platform::WorldFile world;
    if (!platform::ReadWorldFile(path.substr(0, path.size() - 3) + "tfw", &world))
        return false;
    // The extent depends on the image size, so width and height must be set first, as
    // ReadGeoreference does.
    world.Extent(width, height, &w, &n, &e, &s);
    return true;
}

// Call it on a fresh object: bounds and code that aren't found keep their earlier values, and the
// test for missing bounds relies on their starting at zero.
bool CTIFImage::ReadGeoreference(const std::string& path)
{
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif)
        return false;
    platform::GtifKeeper gtif(GTIFNew(tif.get()));
    if (!gtif)
        return false;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    if (!ReadWorldFile(path, west, north, east, south)) {
        double x = 0, y = 0;
        // GTIFImageToPCS converts in place: pixel (0, 0) becomes the north-west corner, and
        // (width, height) the outer south-east corner.
        if (GTIFImageToPCS(gtif.get(), &x, &y)) {
            west = x;
            north = y;
        }
        x = width;
        y = height;
        if (GTIFImageToPCS(gtif.get(), &x, &y)) {
            east = x;
            south = y;
        }
    }
    // Four zeros mean that neither the world file nor the tags gave a position.
    if (west == 0 && east == 0 && north == 0 && south == 0)
        return false;
    GTIFDefn defn;
    // The code is optional: with no definition, or another kind of model, epsg stays 0 and the
    // bounds still count.
    if (GTIFGetDefn(gtif.get(), &defn)) {
        if (defn.Model == ModelTypeProjected)
            epsg = defn.PCS;
        else if (defn.Model == ModelTypeGeographic)
            epsg = defn.GCS;
    }
    return true;
}

// With source folder "/in" and output folder "/out", "/in/a/b.tif" becomes "/out/a/b.ecw". A
// source outside the source folder keeps its own folder.
std::string CompressTarget(const std::string& source, const std::string& sourceFolder,
                           const std::string& outputFolder)
{
    std::string target = source;
    // Only the leading folder: the same text deeper in the path stays.
    if (!sourceFolder.empty() && target.compare(0, sourceFolder.size(), sourceFolder) == 0)
        target = outputFolder + target.substr(sourceFolder.size());
    if (target.size() >= 3)
        target.replace(target.size() - 3, 3, "ecw");
    return target;
}

// An empty list, or one whose files were all skipped, returns the running state, which stands for
// success.
int RunCompressJob(const CompressJobSettings& settings, toolcommon::JobReporter& reporter)
{
    auto& state = reporter.RunState();
    state = toolcommon::kRunStateRunning;
    const int n = static_cast<int>(settings.images.size());
    for (int i = 0; i < n; ++i) {
        const auto& entry = settings.images[i];
        const std::string source = entry.folder + "/" + entry.name;
        std::error_code ec;
        // The error_code form doesn't throw; a file whose size can't be read is skipped with the
        // same message as one too large.
        const auto bytes = std::filesystem::file_size(source, ec);
        // The division drops the remainder, so 500,999,999 bytes still pass and 501,000,000 don't.
        if (ec || static_cast<long long>(bytes / 1000000) > kMaxSourceMegabytes) {
            reporter.Message(QStringLiteral("ファイル%1サイズが大きいため、圧縮しません。").arg(QString::fromStdString(source)),
                             {}, MB_OK);
            continue;
        }
        CTIFImage image;
        // A missing georeference doesn't stop the image; it is compressed without bounds.
        const bool georeferenced = image.ReadGeoreference(source);
        const std::string target = CompressTarget(source, settings.sourceFolder, settings.outputFolder);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
        // Counts the image being started, so the first of four already shows 25.
        reporter.SetPos(kUpperBar, (i + 1) * 100 / n);
        reporter.SetText(kUpperText, QStringLiteral("%1 -> %2  \r\n%3/%4 変換中 ")
                                         .arg(QString::fromStdString(source), QString::fromStdString(target))
                                         .arg(i + 1)
                                         .arg(n));
        DibStream dib;
        // This starting value stands if ReadTiffDib fails, so an unreadable TIFF ends the job as
        // kRunStateUnsupported.
        int error = platform::kEcwInvalidParameter;
        if (ReadTiffDib(source.c_str(), &dib, nullptr, 0, 0)) {
            // The compressor gets a bare pointer to these rows, so they must outlive Compress.
            const std::vector<std::uint8_t> rows = RgbRows(dib);
            reporter.SetPos(kLowerBar, 0);
            raster::CMemRecompressor compressor;
            compressor.reporter = &reporter;
            compressor.barId = kLowerBar;
            compressor.textId = kLowerText;
            compressor.bits = rows.data();
            compressor.bytesPerPixel = 3;
            if (georeferenced) {
                compressor.georeferenced = true;
                compressor.west = image.west;
                compressor.east = image.east;
                compressor.north = image.north;
                compressor.south = image.south;
                compressor.epsg = image.epsg;
            }
            error = compressor.Compress(dib.GetWidth(), dib.GetAbsHeight(), target, settings.ratio);
        }
        // Tested before the error code, so that a cancelled image isn't recorded as a failed one.
        if (state.load() <= toolcommon::kRunStateCancel)
            break;
        if (error == platform::kEcwInvalidParameter) {
            state = kRunStateUnsupported;
            break;
        }
        if (error != platform::kEcwSuccess) {
            state = toolcommon::kRunStateFailed;
            break;
        }
    }
    return state.load();
}

} // namespace wavepack
