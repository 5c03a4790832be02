#pragma once
// Progress callback shared by the image codecs: called once per finished row
// with row index / row count and the caller's value; a result of 0 stops the
// codec, which then returns FALSE. A null callback means no reporting.

#include "platform/system/win_types.h"

#include <cstdint>

using ImageProgressFn = BYTE (*)(float fraction, std::int32_t user);

// Reports row `row` of `rows`; true when the codec may go on.
inline bool ReportImageProgress(ImageProgressFn progress, std::int32_t user, long row, long rows)
{
    if (!progress || rows <= 0)
        return true;
    return progress(static_cast<float>(row) / static_cast<float>(rows), user) != 0;
}
