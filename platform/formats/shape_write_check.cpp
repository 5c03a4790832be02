#include "platform/formats/shape_write_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Hooks are plain function pointers without user data: the check that is
// newest on this thread owns the files opened meanwhile, and each file
// carries its own flag from then on.
thread_local ShapeWriteCheck* t_current = nullptr;
thread_local std::shared_ptr<std::atomic<bool>> t_currentFlag;

// shapelib seeks before every record it writes, and a stdio stream flushes
// and seeks the descriptor on each of those: a per-record system call pair
// that came to most of a writer's time. This file keeps one window of the
// file in memory instead, which seeks only move into or out of; the window
// goes to disk when a read or write leaves it, at a flush and at the close.
// Because writes land later than they are made, a failure is remembered on
// the file's flag and answered again by the flush and the close.
class CheckedFile {
public:
    static constexpr std::size_t kWindow = 64 * 1024;

    CheckedFile(int fd, off_t size, bool append, std::shared_ptr<std::atomic<bool>> failed)
        : fd_(fd), size_(size), append_(append), failed_(std::move(failed))
    {
    }

    std::size_t Read(char* p, std::size_t bytes)
    {
        if (InWindow(pos_, bytes)) {
            std::memcpy(p, window_.data() + (pos_ - start_), bytes);
            pos_ += static_cast<off_t>(bytes);
            return bytes;
        }
        Flush();
        if (bytes >= kWindow) {
            const std::size_t got = ReadAt(p, bytes, pos_);
            pos_ += static_cast<off_t>(got);
            return got;
        }
        window_.resize(kWindow);
        start_ = pos_;
        length_ = ReadAt(window_.data(), kWindow, pos_);
        const std::size_t got = std::min(bytes, length_);
        std::memcpy(p, window_.data(), got);
        pos_ += static_cast<off_t>(got);
        return got;
    }

    void Write(const char* p, std::size_t bytes)
    {
        if (append_)
            pos_ = size_;
        // Into the window where the write starts inside it or at its end and
        // fits; otherwise the window moves to the write.
        const bool fits = pos_ >= start_ && pos_ <= start_ + static_cast<off_t>(length_)
            && static_cast<std::size_t>(pos_ - start_) + bytes <= kWindow;
        if (!fits) {
            Flush();
            if (bytes >= kWindow) {
                length_ = 0; // the window may hold what this overwrites
                WriteAt(p, bytes, pos_);
                Advance(bytes);
                return;
            }
            start_ = pos_;
            length_ = 0;
        }
        window_.resize(kWindow);
        const std::size_t at = static_cast<std::size_t>(pos_ - start_);
        std::memcpy(window_.data() + at, p, bytes);
        length_ = std::max(length_, at + bytes);
        dirtyFrom_ = std::min(dirtyFrom_, at);
        dirtyTo_ = std::max(dirtyTo_, at + bytes);
        Advance(bytes);
    }

    bool Seek(long offset, int whence)
    {
        off_t base = 0;
        if (whence == SEEK_CUR)
            base = pos_;
        else if (whence == SEEK_END)
            base = size_;
        else if (whence != SEEK_SET)
            return false;
        if (offset < 0 && base < -static_cast<off_t>(offset))
            return false;
        pos_ = base + offset;
        return true;
    }

    off_t Tell() const { return pos_; }

    // Puts the window's changes on disk; false once anything has failed.
    bool Flush()
    {
        if (dirtyFrom_ < dirtyTo_)
            WriteAt(window_.data() + dirtyFrom_, dirtyTo_ - dirtyFrom_, start_ + static_cast<off_t>(dirtyFrom_));
        dirtyFrom_ = kWindow;
        dirtyTo_ = 0;
        return !failed_->load();
    }

    bool Close()
    {
        Flush();
        if (::close(fd_) != 0)
            failed_->store(true);
        return !failed_->load();
    }

    void Fail() { failed_->store(true); }

private:
    bool InWindow(off_t at, std::size_t bytes) const
    {
        return at >= start_ && static_cast<std::size_t>(at - start_) + bytes <= length_;
    }

    void Advance(std::size_t bytes)
    {
        pos_ += static_cast<off_t>(bytes);
        size_ = std::max(size_, pos_);
    }

    std::size_t ReadAt(char* p, std::size_t bytes, off_t at)
    {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t got = ::pread(fd_, p + done, bytes - done, at + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    void WriteAt(const char* p, std::size_t bytes, off_t at)
    {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t put = ::pwrite(fd_, p + done, bytes - done, at + static_cast<off_t>(done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                failed_->store(true);
                return;
            }
            done += static_cast<std::size_t>(put);
        }
    }

    int fd_;
    off_t size_;     // the file's size with the window's changes
    bool append_;
    std::shared_ptr<std::atomic<bool>> failed_;
    off_t pos_ = 0;
    std::vector<char> window_;  // kWindow bytes once used
    off_t start_ = 0;           // the file offset of window_[0]
    std::size_t length_ = 0;    // bytes of the window that hold the file
    std::size_t dirtyFrom_ = kWindow, dirtyTo_ = 0; // changed since the last flush
};

CheckedFile* Of(SAFile file)
{
    return reinterpret_cast<CheckedFile*>(file);
}

// The open flags of an fopen mode ("rb", "r+b", "wb+", "ab" ...).
bool OpenFlags(const char* access, int& flags)
{
    if (!access)
        return false;
    const bool update = std::strchr(access, '+') != nullptr;
    switch (access[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT; break;
    default: return false;
    }
    flags |= O_CLOEXEC;
    return true;
}

SAFile CheckedOpen(const char* name, const char* access)
{
    int flags = 0;
    if (!name || !OpenFlags(access, flags))
        return nullptr;
    int fd = -1;
    do
        fd = ::open(name, flags, 0666);
    while (fd < 0 && errno == EINTR);
    struct stat facts {};
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &facts) != 0) {
        ::close(fd);
        return nullptr;
    }
    return reinterpret_cast<SAFile>(new CheckedFile(fd, facts.st_size, access[0] == 'a',
                                                    t_currentFlag ? t_currentFlag
                                                                  : std::make_shared<std::atomic<bool>>(false)));
}

SAOffset CheckedRead(void* p, SAOffset size, SAOffset count, SAFile file)
{
    if (size == 0 || count == 0)
        return 0;
    return Of(file)->Read(static_cast<char*>(p), size * count) / size;
}

SAOffset CheckedWrite(void* p, SAOffset size, SAOffset count, SAFile file)
{
    // shapelib writes empty blocks (a table without records) from a null
    // pointer: nothing to write is a complete write.
    if (size == 0 || count == 0)
        return count;
    Of(file)->Write(static_cast<const char*>(p), size * count);
    return count;
}

SAOffset CheckedSeek(SAFile file, SAOffset offset, int whence)
{
    if (Of(file)->Seek(static_cast<long>(offset), whence))
        return 0;
    Of(file)->Fail();
    return static_cast<SAOffset>(-1);
}

SAOffset CheckedTell(SAFile file)
{
    return static_cast<SAOffset>(Of(file)->Tell());
}

int CheckedFlush(SAFile file)
{
    return Of(file)->Flush() ? 0 : EOF;
}

int CheckedClose(SAFile file)
{
    CheckedFile* checked = Of(file);
    const bool closed = checked->Close();
    delete checked;
    return closed ? 0 : EOF;
}

void QuietError(const char*) {}

} // namespace

ShapeWriteCheck::ShapeWriteCheck()
    : failed_(std::make_shared<std::atomic<bool>>(false))
    , previous_(t_current)
{
    SASetupDefaultHooks(&hooks_);
    hooks_.FOpen = CheckedOpen;
    hooks_.FRead = CheckedRead;
    hooks_.FWrite = CheckedWrite;
    hooks_.FSeek = CheckedSeek;
    hooks_.FTell = CheckedTell;
    hooks_.FFlush = CheckedFlush;
    hooks_.FClose = CheckedClose;
    hooks_.Error = QuietError;
    t_current = this;
    t_currentFlag = failed_;
}

ShapeWriteCheck::~ShapeWriteCheck()
{
    t_current = previous_;
    t_currentFlag = previous_ ? previous_->failed_ : nullptr;
}

} // namespace platform
