/*
 * Writes the input to the temporary file, asks GetPngInfo for its size and decodes it only when
 * TooLarge lets it pass.
 */
#include "DibLib/dib_stream.h"
#include "DibLib/png_codec.h"
#include "DibLib/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = fuzz::WriteInput(data, size);
    int width = 0, height = 0, bits = 0;
    if (!GetPngInfo(path, &width, &height, &bits) || fuzz::TooLarge(width, height))
        return 0;
    DibStream dib;
    ReadPngDib(path, &dib, nullptr, 0);
    return 0;
}
