/*
 * Picks a picture codec from the end of a file name and forwards the call to it. Both public
 * functions send the path through the same table lookup and switch on the result, so reading and
 * writing agree on what a name means. The contents of a file are not examined here, and no state
 * is kept between calls.
 */
#include "DibLib/image_file_dispatch.h"

#include "DibLib/dib_stream.h"
#include "DibLib/gif_codec.h"
#include "DibLib/iff_codec.h"
#include "DibLib/jpeg_codec.h"
#include "DibLib/png_codec.h"
#include "DibLib/pnm_codec.h"
#include "DibLib/tga_codec.h"
#include "DibLib/tiff_codec.h"
#include "DibLib/tim_codec.h"

#include <cstring>
#include <strings.h>

namespace {

enum class ImageType { None, Png, Tif, Jpg, Gif, Ppm, Pgm, Tga, Tim, Iff, Bmp };

// No dot is needed: a path of just "png" matches, and so does "xpng". A null path is turned away
// before strlen could read it.
ImageType TypeOf(const char* path)
{
    if (!path)
        return ImageType::None;
    const std::size_t length = std::strlen(path);
    if (length < 3)
        return ImageType::None;
    // "photo.JPG" has length 9, so last points at offset 6, "JPG"; the check above keeps this
    // offset from going below the start.
    const char* last = path + length - 3;
    static const struct {
        const char* name;
        ImageType type;
    } types[] = {
        {"png", ImageType::Png}, {"tif", ImageType::Tif}, {"jpg", ImageType::Jpg},
        {"gif", ImageType::Gif}, {"ppm", ImageType::Ppm}, {"pgm", ImageType::Pgm},
        {"tga", ImageType::Tga}, {"tim", ImageType::Tim}, {"iff", ImageType::Iff},
        {"bmp", ImageType::Bmp},
    };
    for (const auto& t : types) {
        if (strncasecmp(last, t.name, 3) == 0)
            return t.type;
    }
    return ImageType::None;
}

} // namespace

BOOL ReadImageFileByExtension(const char* path, DibStream* dib)
{
    if (!dib)
        return FALSE;
    switch (TypeOf(path)) {
    case ImageType::Png: return ReadPngDib(path, dib, nullptr, 0);
    case ImageType::Tif: return ReadTiffDib(path, dib, nullptr, 0, 0);
    case ImageType::Jpg: return ReadJpegDib(path, dib, nullptr, 0);
    case ImageType::Gif: return ReadGifDib(path, dib, nullptr, 0);
    // One reader serves both names, while writing has a separate function for each.
    case ImageType::Ppm:
    case ImageType::Pgm: return ReadPnmDib(path, dib, nullptr, 0);
    case ImageType::Tga: return ReadTgaDib(path, dib, nullptr, 0);
    case ImageType::Tim: return ReadTimDib(path, dib, nullptr, 0);
    case ImageType::Iff: return ReadIffDib(path, dib, nullptr, 0);
    case ImageType::Bmp: return dib->LoadBmp(path, 63);
    case ImageType::None: break;
    }
    return FALSE;
}

BOOL WriteImageFileByExtension(const char* path, DibStream* dib)
{
    if (!dib)
        return FALSE;
    // Only the name decides the format; the depth of the picture is not considered here.
    switch (TypeOf(path)) {
    case ImageType::Png: return WritePngDib(path, dib, nullptr, 0);
    case ImageType::Tif: return WriteTiffDib(path, dib, nullptr, 0);
    case ImageType::Jpg: return WriteJpegDib(path, dib, nullptr, 0);
    case ImageType::Gif: return WriteGifDib(path, dib, nullptr, 0);
    case ImageType::Ppm: return WritePpmDib(path, dib, nullptr, 0);
    case ImageType::Pgm: return WritePgmDib(path, dib, nullptr, 0);
    case ImageType::Tga: return WriteTgaDib(path, dib, nullptr, 0);
    case ImageType::Tim: return WriteTimDib(path, dib, nullptr, 0);
    case ImageType::Iff: return WriteIffDib(path, dib, nullptr, 0);
    case ImageType::Bmp: return dib->SaveBmp(path);
    case ImageType::None: break;
    }
    return FALSE;
}
