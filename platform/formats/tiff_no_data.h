#pragma once
// The text of GDAL's no-data tag (42113) of the current TIFF directory,
// whichever way the tag is known to libtiff: registered by an extender
// (without a count) or met as an unknown tag (with one). Null when the file
// has none. Callers link libtiff themselves.

#include <tiffio.h>

#include <cstdint>

namespace platform {

inline constexpr ttag_t kTiffNoDataTag = 42113;

inline const char* TiffNoDataText(TIFF* tif)
{
    const TIFFField* field = TIFFFindField(tif, kTiffNoDataTag, TIFF_ANY);
    if (!field || TIFFFieldDataType(field) != TIFF_ASCII)
        return nullptr;
    char* text = nullptr;
    if (!TIFFFieldPassCount(field))
        return TIFFGetField(tif, kTiffNoDataTag, &text) ? text : nullptr;
    if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
        std::uint32_t count = 0;
        return TIFFGetField(tif, kTiffNoDataTag, &count, &text) && count > 0 ? text : nullptr;
    }
    std::uint16_t count = 0;
    return TIFFGetField(tif, kTiffNoDataTag, &count, &text) && count > 0 ? text : nullptr;
}

} // namespace platform
