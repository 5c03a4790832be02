#pragma once
// Reads a GML file of the agency's layout line by line for the feature
// converters. Lines come whole however long they are (a long name or
// description is never split), without their line end ("\n" or "\r\n"); a
// last line without a line end is a line too. Nothing is parsed as XML: the
// converters rely on the files' layout of one element per line.
//
// Fails only by returning false: a file that cannot be opened, the end of the
// file, or a read error (which ends the file where it broke).

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gmlharvest {

class GmlLineReader {
public:
    bool Open(const std::string& path);

    // The next line into *line, valid until the next call. False at the end
    // of the file; every later call is false too. Throws std::bad_alloc when
    // a line does not fit in memory.
    bool Next(std::string_view* line);

    // Reads calls of the file so far, the last one that met the end included.
    long long Reads() const { return m_reads; }

    // The number of reads a whole pass over the file makes (its lines plus
    // the read that meets the end); -1 when it cannot be opened.
    static long long CountReads(const std::string& path);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };

    bool Fill();

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_searched = 0;
    bool m_atEof = false;
    bool m_done = false;
    long long m_reads = 0;
};

} // namespace gmlharvest
