/*
 * Hands out the lines of a file as views into one buffer that grows as needed. m_begin is where
 * the current line starts, m_searched how far it has been searched for a line end, and m_end where
 * the data ends, in that order. Next searches and calls Fill when the data runs out; Fill may move
 * or reallocate the buffer, which ends the life of the view given out before.
 */
#include "tools/data/gml_line_reader.h"

#include <cstring>

namespace gmlharvest {
namespace {

constexpr std::size_t kBlock = 1 << 16;

} // namespace

bool GmlLineReader::Open(const std::string& path)
{
    m_file.reset(std::fopen(path.c_str(), "rb"));
    m_buffer.assign(kBlock, '\0');
    m_begin = m_end = m_searched = 0;
    m_atEof = m_done = false;
    m_reads = 0;
    return m_file != nullptr;
}

// Moves the unread rest to the front, grows the buffer when the rest fills
// it, and reads more. False when nothing more can be read.
bool GmlLineReader::Fill()
{
    if (m_atEof || !m_file)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_searched -= m_begin;
        m_begin = 0;
    }
    // Still full after the move, so a single line fills the whole buffer: 65536 bytes become
    // 131072.
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    const std::size_t got = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file.get());
    m_end += got;
    if (got == 0) {
        m_atEof = true;
        return false;
    }
    return true;
}

bool GmlLineReader::Next(std::string_view* line)
{
    if (m_done)
        return false;
    ++m_reads;
    for (;;) {
        const char* start = m_buffer.data() + m_searched;
        const void* newline = m_searched < m_end ? std::memchr(start, '\n', m_end - m_searched) : nullptr;
        if (newline) {
            const std::size_t at = static_cast<const char*>(newline) - m_buffer.data();
            std::size_t length = at - m_begin;
            if (length > 0 && m_buffer[at - 1] == '\r')
                --length;
            *line = std::string_view(m_buffer.data() + m_begin, length);
            m_begin = m_searched = at + 1;
            return true;
        }
        // Only the bytes that Fill adds are searched next, so a long line is not scanned again
        // from its start.
        m_searched = m_end;
        if (!Fill()) {
            if (m_begin < m_end) {
                std::size_t length = m_end - m_begin;
                if (m_buffer[m_end - 1] == '\r')
                    --length;
                *line = std::string_view(m_buffer.data() + m_begin, length);
                m_begin = m_searched = m_end;
                return true;
            }
            m_done = true;
            m_file.reset();
            return false;
        }
    }
}

long long GmlLineReader::CountReads(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return -1;
    std::vector<char> block(kBlock);
    long long lines = 0;
    char last = '\n';
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        for (const char* p = block.data(), *end = p + got;
             (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
            ++lines;
        last = block[got - 1];
    }
    // "a\nb" has one newline, one more line for "b" and the read that meets the end: 3. An empty
    // file gives 1, as last starts out as a newline.
    if (last != '\n')
        ++lines;
    return lines + 1;
}

} // namespace gmlharvest
