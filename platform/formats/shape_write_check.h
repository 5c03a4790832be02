#pragma once
// shapelib leaves many of its write results unlooked at: the last record and
// the header of a table go out inside DBFClose, the index and the header of a
// Shape file inside SHPClose, and both return nothing. A ShapeWriteCheck
// gives hooks whose files remember every short write, failed seek or flush
// and failed close, so that a writer can close its handles and then ask
// whether everything reached the disk before it puts a file into place.
// The files buffer their writes across shapelib's seeks, so a write that
// fails may be seen only at a later flush or the close: Failed() is the
// answer once the handles are closed.
//
// Files opened through Hooks() report to the newest check alive on the
// thread when they were opened, so checks nest as scopes do (the newest
// goes first) and each must outlive its handles. The error printer is quiet.

#include "platform/system/win_types.h" // before shapelib's TRUE and FALSE macros
#include <shapefil.h>

#include <atomic>
#include <memory>

namespace platform {

class ShapeWriteCheck {
public:
    ShapeWriteCheck();
    ~ShapeWriteCheck();
    ShapeWriteCheck(const ShapeWriteCheck&) = delete;
    ShapeWriteCheck& operator=(const ShapeWriteCheck&) = delete;

    // For SHPCreateLL, DBFCreateLL, SHPOpenLL, DBFOpenLL.
    SAHooks* Hooks() { return &hooks_; }
    // Whether any write, seek, flush or close of those files failed so far
    // (a close that has not happened yet has not failed).
    bool Failed() const { return failed_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> failed_;
    ShapeWriteCheck* previous_;
    SAHooks hooks_;
};

} // namespace platform
