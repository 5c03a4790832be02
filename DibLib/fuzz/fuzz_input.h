#pragma once
// The readers open files by path: each fuzz input is written to one
// temporary file of the process, which the reader then opens.

#include "platform/system/win_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

// Largest picture a fuzz input may declare; the readers accept larger ones
// from real files, but allocating them would only measure memory.
inline constexpr std::int64_t kMaxPixels = 4 * 1024 * 1024;

inline const char* WriteInput(const std::uint8_t* data, std::size_t size)
{
    static std::string path = [] {
        char name[] = "/tmp/diblib_fuzz_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0)
            std::abort();
        ::close(fd);
        return std::string(name);
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path.c_str();
}

inline bool TooLarge(std::int64_t width, std::int64_t height)
{
    if (width < 0)
        width = -width;
    if (height < 0)
        height = -height;
    return width * height > kMaxPixels;
}

} // namespace fuzz
