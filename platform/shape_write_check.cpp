#include "platform/shape_write_check.h"

#include <cstdio>

namespace platform {
namespace {

// Hooks are plain function pointers without user data: the check that is
// newest on this thread owns the files opened meanwhile, and each file
// carries its own flag from then on.
thread_local ShapeWriteCheck* t_current = nullptr;
thread_local std::shared_ptr<std::atomic<bool>> t_currentFlag;

struct CheckedFile {
    FILE* file;
    std::shared_ptr<std::atomic<bool>> failed;
};

CheckedFile* Of(SAFile file)
{
    return reinterpret_cast<CheckedFile*>(file);
}

SAFile CheckedOpen(const char* name, const char* access)
{
    FILE* file = std::fopen(name, access);
    if (!file)
        return nullptr;
    return reinterpret_cast<SAFile>(
        new CheckedFile{file, t_currentFlag ? t_currentFlag : std::make_shared<std::atomic<bool>>(false)});
}

SAOffset CheckedRead(void* p, SAOffset size, SAOffset count, SAFile file)
{
    return std::fread(p, size, count, Of(file)->file);
}

SAOffset CheckedWrite(void* p, SAOffset size, SAOffset count, SAFile file)
{
    // shapelib writes empty blocks (a table without records) from a null
    // pointer: nothing to write is a complete write.
    if (size == 0 || count == 0)
        return count;
    const SAOffset written = std::fwrite(p, size, count, Of(file)->file);
    if (written != count)
        Of(file)->failed->store(true);
    return written;
}

SAOffset CheckedSeek(SAFile file, SAOffset offset, int whence)
{
    const int result = std::fseek(Of(file)->file, static_cast<long>(offset), whence);
    if (result != 0)
        Of(file)->failed->store(true);
    return static_cast<SAOffset>(result);
}

SAOffset CheckedTell(SAFile file)
{
    return static_cast<SAOffset>(std::ftell(Of(file)->file));
}

int CheckedFlush(SAFile file)
{
    const int result = std::fflush(Of(file)->file);
    if (result != 0)
        Of(file)->failed->store(true);
    return result;
}

int CheckedClose(SAFile file)
{
    CheckedFile* checked = Of(file);
    const int result = std::fclose(checked->file);
    if (result != 0)
        checked->failed->store(true);
    delete checked;
    return result;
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
