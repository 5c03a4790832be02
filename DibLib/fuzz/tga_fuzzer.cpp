/*
 * Writes each input to the temporary file and has ReadTgaDib decode it into a fresh DibStream.
 */
#include "DibLib/dib_stream.h"
#include "DibLib/tga_codec.h"
#include "DibLib/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = fuzz::WriteInput(data, size);
    DibStream dib;
    ReadTgaDib(path, &dib, nullptr, 0);
    return 0;
}
