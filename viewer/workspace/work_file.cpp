/*
 * Turns version texts into whole numbers, uses them to decide whether a work file may be read by
 * this program, and saves a work file's document as UTF-8. The comparison never looks at the texts
 * themselves, so the way they are turned into numbers fixes which versions count as equal.
 */
#include "viewer/workspace/work_file.h"

#include "viewer/workspace/chartwise_version.h"

#include "platform/xml.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// strtod of the C locale: white space, an optional sign, then the longest
// decimal number; `end` stays at `begin` when there is none.
double ReadDecimal(const char* begin, const char* last, const char** end)
{
    const char* p = begin;
    while (p < last && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    // std::from_chars accepts neither leading white space nor a plus sign, so both are consumed by
    // hand.
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    const auto [stop, error] = std::from_chars(p, last, value, std::chars_format::general);
    if (error != std::errc() && error != std::errc::result_out_of_range) {
        *end = begin;
        return 0.0;
    }
    *end = stop;
    return negative ? -value : value;
}

// Converting a double outside int's range is undefined, so the value is clamped before the cast.
// NaN is the one value not equal to itself and gives 0.
int Truncated(double value)
{
    constexpr double high = std::numeric_limits<int>::max();
    constexpr double low = std::numeric_limits<int>::min();
    if (!(value == value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, low, high)));
}

} // namespace

std::string GetProgramVersion()
{
    return QString::asprintf("%d.%d.%d.%d", kChartwiseVersion[0], kChartwiseVersion[1], kChartwiseVersion[2],
                             kChartwiseVersion[3])
        .toStdString();
}

int WorkFileVersionNumber(std::string_view text)
{
    const char* begin = text.data();
    const char* last = text.data() + text.size();
    const char* end = begin;
    const double major = ReadDecimal(begin, last, &end);
    const double minor = ReadDecimal(end, last, &end);
    const long long sum = static_cast<long long>(Truncated(major * 1000)) + Truncated(minor * 100);
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Less than the program's number plus one means up to and including it: for 1230, a file with 1230
// is accepted and one with 1231 is not. The wider type keeps the + 1 from overflowing.
bool WorkFileVersionAccepted(std::string_view fileVersion, std::string_view programVersion)
{
    return static_cast<long long>(WorkFileVersionNumber(fileVersion))
        < static_cast<long long>(WorkFileVersionNumber(programVersion)) + 1;
}

BOOL SaveDomIndented(const CXml* document, const std::string& path, const std::string& encoding)
{
    if (!document || document->GetRoot().IsNull())
        return FALSE;
    if (QString::fromStdString(encoding).compare("UTF-8", Qt::CaseInsensitive) != 0)
        return FALSE;
    return document->Save(path);
}
