/*
 * Builds the new file under a temporary name and swaps it in by rename. The constructor opens the
 * stream, failures gather in m_ok, and Commit() or Discard() ends the work; m_done marks that end,
 * so the destructor does not clean up again.
 */
#include "DibLib/image_file_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by all writers of the process; together with the process id it gives each attempt its own
// name, also across threads.
std::atomic<unsigned> g_tempCounter{0};

} // namespace

ImageFileWriter::ImageFileWriter(const char* path)
{
    if (!path || !*path)
        return;
    m_path = path;
    // O_EXCL with a name of our own: a temp file is never shared, and the
    // usual 0666 & ~umask mode applies to the final file.
    for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
        m_tempPath = m_path + ".tmp" + std::to_string(::getpid()) + "_"
            + std::to_string(g_tempCounter.fetch_add(1));
        const int fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name is worth another try; an error such as a missing directory would
            // just repeat.
            if (errno == EEXIST)
                continue;
            break;
        }
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            ::close(fd);
            ::unlink(m_tempPath.c_str());
        }
    }
    // Cleared so that Discard() cannot unlink a file of somebody else after EEXIST.
    if (!m_file)
        m_tempPath.clear();
    m_ok = m_file != nullptr;
}

ImageFileWriter::~ImageFileWriter()
{
    if (!m_done)
        Discard();
}

void ImageFileWriter::CloseStream()
{
    if (!m_file)
        return;
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(m_file) != 0)
        m_ok = false;
    m_file = nullptr;
    m_streamClosed = true;
}

bool ImageFileWriter::Write(const void* data, std::size_t bytes)
{
    if (!m_ok || !m_file)
        return m_ok = false;
    if (bytes && std::fwrite(data, 1, bytes, m_file) != bytes)
        m_ok = false;
    return m_ok;
}

bool ImageFileWriter::Commit()
{
    if (m_done)
        return false;
    if (m_file) {
        if (std::fflush(m_file) != 0 || std::ferror(m_file))
            m_ok = false;
        CloseStream();
    }
    if (!m_ok || m_tempPath.empty() || std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        Discard();
        return false;
    }
    m_done = true;
    return true;
}

void ImageFileWriter::Discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    m_done = true;
    m_ok = false;
}
