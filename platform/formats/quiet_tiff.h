#pragma once
// Silences libtiff's warning and error handlers for the life of the object:
// a user's broken or unusual file is reported by results, not on standard
// error. User-interface thread only (the handlers are process-wide).

#include <tiffio.h>

namespace platform {

class QuietTiff {
public:
    QuietTiff()
        : warning_(TIFFSetWarningHandler(nullptr)), error_(TIFFSetErrorHandler(nullptr))
    {
    }
    ~QuietTiff()
    {
        TIFFSetWarningHandler(warning_);
        TIFFSetErrorHandler(error_);
    }
    QuietTiff(const QuietTiff&) = delete;
    QuietTiff& operator=(const QuietTiff&) = delete;

private:
    TIFFErrorHandler warning_;
    TIFFErrorHandler error_;
};

} // namespace platform
