// Pointforge's photo reader (JPEG markers and EXIF) on arbitrary bytes.
#include "tools/pointforge/pointforge_jpeg.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pointforge::JpegFacts facts;
    pointforge::ReadJpegFacts(std::string_view(reinterpret_cast<const char*>(data), size), facts);
    return 0;
}
