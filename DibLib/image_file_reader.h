#pragma once
// Binary input of a picture file with every read checked: a read is either
// complete or reported as failed, so truncated files never repeat stale data.

#include "platform/system/win_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class ImageFileReader {
public:
    explicit ImageFileReader(const char* path);
    ~ImageFileReader();
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    std::FILE* File() const { return m_file; }
    // Length of the file in bytes (0 when it could not be found).
    std::uint64_t Size() const { return m_size; }
    std::uint64_t Tell() const;
    std::uint64_t Remaining() const;
    bool Seek(std::uint64_t offset);
    bool Skip(std::uint64_t bytes);
    // True only when all `bytes` were read.
    bool Read(void* dst, std::size_t bytes);
    bool ReadByte(BYTE& value);
    // Reads up to `bytes`; the count actually read.
    std::size_t ReadSome(void* dst, std::size_t bytes);

private:
    std::FILE* m_file = nullptr;
    std::uint64_t m_size = 0;
};
