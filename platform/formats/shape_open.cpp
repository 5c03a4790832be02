#include "platform/formats/shape_open.h"

#include "platform/formats/shape_index.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

constexpr std::uintmax_t kHeaderBytes = 100;

bool HeaderFits(const std::string& shx)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(shx, error);
    if (error || size > kHeaderBytes)
        return true; // missing, or shapelib checks the length itself
    std::ifstream in(shx, std::ios::binary);
    unsigned char header[28] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return true; // shapelib refuses a cut header itself
    // The file length in 16-bit words, big-endian, as shapelib reads it.
    const std::uintmax_t words = (std::uintmax_t(header[24] & 0x7F) << 24) | (std::uintmax_t(header[25]) << 16)
                                 | (std::uintmax_t(header[26]) << 8) | header[27];
    return words * 2 <= size;
}

} // namespace

bool ShapeIndexHeaderFits(const std::string& path)
{
    return HeaderFits(ReplaceShapeExtension(path, "shx")) && HeaderFits(ReplaceShapeExtension(path, "SHX"));
}

SHPHandle OpenShape(const std::string& path, const char* access, SAHooks* hooks)
{
    if (!ShapeIndexHeaderFits(path))
        return nullptr;
    if (hooks)
        return SHPOpenLL(path.c_str(), access, hooks);
    return SHPOpen(path.c_str(), access);
}

} // namespace platform
