#pragma once
// Output of a picture file that replaces the destination only when
// everything was written: data goes to a temporary file beside it, which
// Commit() closes, checks and renames into place. A writer destroyed without
// a successful Commit() removes the temporary file, so a failed write never
// leaves half a picture and never damages the file it would have replaced.

#include "platform/system/win_types.h"

#include <cstddef>
#include <cstdio>
#include <string>

class ImageFileWriter {
public:
    explicit ImageFileWriter(const char* path);
    ~ImageFileWriter();
    ImageFileWriter(const ImageFileWriter&) = delete;
    ImageFileWriter& operator=(const ImageFileWriter&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    // The stream to write to (null when the file could not be created).
    std::FILE* File() const { return m_file; }
    // Path of the temporary file, for libraries that open by name; call
    // CloseStream() first so that only they hold it.
    const std::string& TempPath() const { return m_tempPath; }
    void CloseStream();

    // Checked writes; once one fails, all later ones fail and Commit() too.
    bool Write(const void* data, std::size_t bytes);
    bool WriteByte(BYTE value) { return Write(&value, 1); }
    bool Ok() const { return m_ok && (m_file != nullptr || m_streamClosed); }
    void SetFailed() { m_ok = false; }

    // Flushes, closes and renames into place; false (and nothing left on
    // disk) when any step failed.
    bool Commit();

private:
    void Discard();

    std::string m_path;
    std::string m_tempPath;
    std::FILE* m_file = nullptr;
    bool m_ok = false;
    bool m_streamClosed = false;
    bool m_done = false;
};
