#pragma once
// Counts what GDAL reports as failed on this thread while it lives, quietly:
// all of it, and what is about creating or writing files. Some writers of
// GDAL report a write that failed (a full disk) and still return success,
// and a close returns nothing, so a job that writes through GDAL reads these
// counts besides the results.

#include <cpl_error.h>

#include <string>

namespace raster {

class GdalFailures {
public:
    GdalFailures() { CPLPushErrorHandlerEx(&GdalFailures::Handler, this); }
    ~GdalFailures() { CPLPopErrorHandler(); }
    GdalFailures(const GdalFailures&) = delete;
    GdalFailures& operator=(const GdalFailures&) = delete;

    int Count() const { return count_; }
    int Writing() const { return writing_; }

private:
    static void CPL_STDCALL Handler(CPLErr type, CPLErrorNum number, const char* message)
    {
        if (type < CE_Failure)
            return;
        auto* self = static_cast<GdalFailures*>(CPLGetErrorHandlerUserData());
        ++self->count_;
        const std::string text = message ? message : "";
        if (number == CPLE_FileIO || number == CPLE_OpenFailed || text.find("rite") != std::string::npos)
            ++self->writing_;
    }

    int count_ = 0;
    int writing_ = 0;
};

} // namespace raster
