/*
 * Wraps a stdio stream for input and measures the file once at opening, so that later jumps can be
 * checked against a fixed size. Reads go straight to the stream and are not limited by that size.
 */
#include "DibLib/image_file_reader.h"

#include <algorithm>

ImageFileReader::ImageFileReader(const char* path)
{
    if (!path)
        return;
    m_file = std::fopen(path, "rb");
    if (!m_file)
        return;
    if (fseeko(m_file, 0, SEEK_END) == 0) {
        const off_t end = ftello(m_file);
        if (end > 0)
            m_size = static_cast<std::uint64_t>(end);
    }
    fseeko(m_file, 0, SEEK_SET);
}

ImageFileReader::~ImageFileReader()
{
    if (m_file)
        std::fclose(m_file);
}

std::uint64_t ImageFileReader::Tell() const
{
    if (!m_file)
        return 0;
    const off_t at = ftello(m_file);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

std::uint64_t ImageFileReader::Remaining() const
{
    const std::uint64_t at = Tell();
    // Compared first, since the unsigned subtraction would wrap for a position beyond the size.
    return at < m_size ? m_size - at : 0;
}

bool ImageFileReader::Seek(std::uint64_t offset)
{
    // Seeking past the end is allowed by stdio; a picture file never needs it.
    if (!m_file || offset > m_size)
        return false;
    return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ImageFileReader::Skip(std::uint64_t bytes)
{
    const std::uint64_t at = Tell();
    // Comparing with what is left avoids overflow in at + bytes: at 90 of 100, skipping 10 lands
    // on the end and 11 is refused.
    if (bytes > m_size - std::min(at, m_size))
        return false;
    return Seek(at + bytes);
}

bool ImageFileReader::Read(void* dst, std::size_t bytes)
{
    if (!m_file)
        return false;
    // A short read gives false but may have filled part of dst and moved the position.
    return bytes == 0 || std::fread(dst, 1, bytes, m_file) == bytes;
}

bool ImageFileReader::ReadByte(BYTE& value)
{
    return Read(&value, 1);
}

std::size_t ImageFileReader::ReadSome(void* dst, std::size_t bytes)
{
    return m_file ? std::fread(dst, 1, bytes, m_file) : 0;
}
