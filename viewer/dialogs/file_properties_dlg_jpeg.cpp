/*
 * Builds the property rows of a JPEG file in two separate readings. The first checks the two start
 * bytes, then has libjpeg parse the header and copies size, components, colour space and an
 * estimated quality into a plain struct; the second opens the path again through libexif for the
 * resolutions. The quality is found by trying 1 to 100 and comparing the file's quantisation
 * tables with the scaled standard ones. A libjpeg error comes back to ReadHeader through longjmp
 * and turns into a plain false.
 */
#include "viewer/dialogs/file_properties_dlg_readers.h"

#include "platform/system/handles.h"
#include "viewer/crs/format_text.h"

#include <QFile>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace {

// The example tables of the JPEG standard (Annex K), natural order.
constexpr unsigned short kStdLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr unsigned short kStdChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Sums the absolute differences between the file's table and the standard one scaled for
// `quality`; 0 is an exact match. `quality` must be at least 1, because values below 50 are used
// as a divisor.
long TableDistance(const unsigned short* table, const unsigned short* standard, int quality)
{
    // A percentage: quality 25 gives 200, 50 gives 100, 75 gives 50 and 100 gives 0.
    const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    long distance = 0;
    for (int i = 0; i < 64; ++i) {
        // Adding 50 rounds to the nearest whole number: an entry of 16 at quality 75 becomes (16 *
        // 50 + 50) / 100 = 8. At quality 100 the result is 0 and is raised to 1; at quality 1 it
        // is 800 and is cut to 255, the limit of an 8-bit table.
        long expected = (standard[i] * scale + 50) / 100;
        expected = expected < 1 ? 1 : expected > 255 ? 255 : expected;
        distance += std::labs(long(table[i]) - expected);
    }
    return distance;
}

const char* ColorSpaceName(int code)
{
    switch (code) {
    case JCS_GRAYSCALE: return "JCS_GRAYSCALE";
    case JCS_RGB: return "JCS_RGB";
    case JCS_YCbCr: return "JCS_YCbCr";
    case JCS_CMYK: return "JCS_CMYK";
    case JCS_YCCK: return "JCS_YCCK";
    default: return "";
    }
}

// `manager` must stay the first member: libjpeg hands back a pointer to it, and OnFatalError casts
// that pointer to the whole struct to reach `jump`.
struct FatalError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. The library does not expect this
// call to return, so it jumps to the setjmp in ReadHeader.
[[noreturn]] void OnFatalError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<FatalError*>(cinfo->err)->jump, 1);
}

// Warnings of a damaged file are not the user's concern here: the header
// facts are shown as far as they can be read.
void OnMessage(j_common_ptr) {}

struct HeaderFacts {
    int width = 0;
    int height = 0;
    int components = 0;
    int colorSpace = 0;
    int quality = 0;
};

// Kept apart from every object with a destructor: a fatal library error
// jumps back into this frame.
bool ReadHeader(std::FILE* file, HeaderFacts* facts)
{
    // Zeroed so that jpeg_destroy_decompress finds no memory manager to release if the creation
    // itself fails.
    jpeg_decompress_struct cinfo{};
    FatalError error{};
    // jpeg_std_error fills in all the default handlers, so the two replacements have to follow it.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnFatalError;
    error.manager.output_message = OnMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    facts->width = int(cinfo.image_width);
    facts->height = int(cinfo.image_height);
    facts->components = cinfo.num_components;
    facts->colorSpace = cinfo.jpeg_color_space;
    const JQUANT_TBL* luminance = nullptr;
    const JQUANT_TBL* chrominance = nullptr;
    // A table number may name a slot the file never filled; the pointer is then null, and without
    // a luminance table the quality stays 0. With a single component `chrominance` stays null and
    // the luminance table decides alone.
    if (cinfo.num_components > 0 && cinfo.comp_info[0].quant_tbl_no < NUM_QUANT_TBLS)
        luminance = cinfo.quant_tbl_ptrs[cinfo.comp_info[0].quant_tbl_no];
    if (cinfo.num_components > 1 && cinfo.comp_info[1].quant_tbl_no < NUM_QUANT_TBLS)
        chrominance = cinfo.quant_tbl_ptrs[cinfo.comp_info[1].quant_tbl_no];
    if (luminance)
        facts->quality = EstimateJpegQuality(luminance->quantval, chrominance ? chrominance->quantval : nullptr);
    // The tables belong to the decompressor, so the estimate has to be finished before this call.
    jpeg_destroy_decompress(&cinfo);
    return true;
}


struct Resolution {
    double x = 0.0;
    double y = 0.0;
    int unit = 2; // inches, the unit EXIF assumes when the tag is missing
};

// Gives 0.0 for a missing, mistyped or short entry and for a zero denominator; the caller takes
// that as no resolution. A rational is two 4-byte integers, hence the size check against 8;
// 720000/10000 gives 72.0.
double RationalOf(ExifContent* ifd, ExifTag tag, ExifByteOrder order)
{
    ExifEntry* entry = exif_content_get_entry(ifd, tag);
    if (!entry || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 1 || entry->size < 8)
        return 0.0;
    const ExifRational value = exif_get_rational(entry->data, order);
    return value.denominator ? double(value.numerator) / value.denominator : 0.0;
}

// The resolutions as the file's EXIF data holds them, without the defaults
// the library would otherwise add for tags the standard requires.
bool ReadExifResolution(const std::string& path, Resolution* resolution)
{
    platform::ExifLoaderKeeper loader(exif_loader_new());
    if (!loader)
        return false;
    exif_loader_write_file(loader.get(), path.c_str());
    const unsigned char* buffer = nullptr;
    unsigned int size = 0;
    // The buffer still belongs to the loader, which therefore has to live until the data is
    // parsed.
    exif_loader_get_buf(loader.get(), &buffer, &size);
    if (!buffer || size == 0)
        return false;
    platform::ExifDataKeeper data(exif_data_new());
    if (!data)
        return false;
    // Has to come before the load, since the defaults would be added during it.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), buffer, size);
    ExifContent* ifd = data->ifd[EXIF_IFD_0];
    if (!ifd)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    resolution->x = RationalOf(ifd, EXIF_TAG_X_RESOLUTION, order);
    resolution->y = RationalOf(ifd, EXIF_TAG_Y_RESOLUTION, order);
    ExifEntry* unit = exif_content_get_entry(ifd, EXIF_TAG_RESOLUTION_UNIT);
    if (unit && unit->format == EXIF_FORMAT_SHORT && unit->size >= 2)
        resolution->unit = exif_get_short(unit->data, order);
    // True means that EXIF data was found; x and y may still be 0.
    return true;
}

} // namespace

// The strict comparison lets the lower quality win a tie. `best == 0` marks the first round, which
// is taken whatever its distance.
int EstimateJpegQuality(const unsigned short* luminance, const unsigned short* chrominance)
{
    if (!luminance)
        return 0;
    int best = 0;
    long bestDistance = 0;
    for (int quality = 1; quality <= 100; ++quality) {
        long distance = TableDistance(luminance, kStdLuminance, quality);
        if (chrominance)
            distance += TableDistance(chrominance, kStdChrominance, quality);
        if (best == 0 || distance < bestDistance) {
            best = quality;
            bestDistance = distance;
        }
    }
    return best;
}

FilePropertyRows ReadJpegProperties(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return {};
    // Another kind of file named ".jpg" lists nothing, like any other reader's.
    unsigned char start[2] = {0, 0};
    if (std::fread(start, 1, 2, file.get()) != 2 || start[0] != 0xFF || start[1] != 0xD8)
        return {};
    // The check above consumed the two start bytes, and libjpeg reads from the current position.
    std::rewind(file.get());
    FilePropertyRows rows{{"画像名拡張子", "Extension", "jpg", ""}};
    HeaderFacts facts;
    // After a library error the list ends with the extension row, and the EXIF data is not tried.
    if (!ReadHeader(file.get(), &facts))
        return rows;
    rows.push_back({"画像幅", "Width", std::to_string(facts.width), ""});
    rows.push_back({"画像高", "Height", std::to_string(facts.height), ""});
    rows.push_back({"チャネル数", "num_components", std::to_string(facts.components), ""});
    rows.push_back({"色空間", "out_color_space", std::to_string(facts.colorSpace), ColorSpaceName(facts.colorSpace)});

    Resolution resolution;
    if (ReadExifResolution(path, &resolution) && resolution.x > 0 && resolution.y > 0) {
        rows.push_back({"X解像度", "XResolution", FormatText("%5.2f", resolution.x), ""});
        rows.push_back({"Y解像度", "YResolution", FormatText("%5.2f", resolution.y), ""});
        rows.push_back({"解像度単位", "Resolution Unit", std::to_string(resolution.unit), ""});
    }
    if (facts.quality > 0)
        rows.push_back({"画質", "quality", std::to_string(facts.quality), ""});
    return rows;
}
