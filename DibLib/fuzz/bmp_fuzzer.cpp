#include "DibLib/bitmap_info.h"
#include "DibLib/dib_stream.h"
#include "DibLib/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = fuzz::WriteInput(data, size);
    // Run-length data may leave most of a declared picture empty.
    if (size >= 54) {
        const BITMAPINFOHEADER info = platform::ReadBitmapInfoHeader(data + 14);
        if (fuzz::TooLarge(info.biWidth, info.biHeight))
            return 0;
    }
    DibStream dib;
    dib.LoadBmp(path, 63);
    return 0;
}
