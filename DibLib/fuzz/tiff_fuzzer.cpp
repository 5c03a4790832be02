/*
 * Writes the input to the temporary file, then decodes directories 0 and 1 if GetTiffInfo succeeds
 * and TooLarge lets the size pass.
 */
#include "DibLib/dib_stream.h"
#include "DibLib/tiff_codec.h"

#include <tiffio.h>
#include "DibLib/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = fuzz::WriteInput(data, size);
    // A static initialiser runs once per process, which silences libtiff before the first file is
    // opened.
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
    int width = 0, height = 0, bits = 0;
    if (!GetTiffInfo(path, &width, &height, &bits) || fuzz::TooLarge(width, height))
        return 0;
    for (int directory : {0, 1}) {
        DibStream dib;
        ReadTiffDib(path, &dib, nullptr, 0, directory);
    }
    return 0;
}
