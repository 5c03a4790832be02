/*
 * Turns version texts into comparable numbers, decides how the bytes of a work file are read, and
 * guards the save of an XML document. A version text goes through two decimal reads, the second
 * starting where the first stopped, and both results are scaled, truncated and added. Bytes are
 * handed on unchanged when they identify their own encoding or pass as UTF-8; CP932 is the last
 * resort.
 */
#include "viewer/workfile/work_file.h"

#include "viewer/workfile/chartwise_version.h"

#include "platform/formats/xml.h"
#include "platform/system/text_codec.h"

#include <QString>
#include <QStringDecoder>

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
    bool negative = false;
    // from_chars takes no leading plus sign, so the sign is read by hand.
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

// A double outside the range of int has no defined conversion, so the value is clamped first; NaN,
// which clamp cannot order, gives 0.
int Truncated(double value)
{
    constexpr double high = std::numeric_limits<int>::max();
    constexpr double low = std::numeric_limits<int>::min();
    if (!(value == value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, low, high)));
}

bool DeclaresEncoding(std::string_view bytes)
{
    if (bytes.substr(0, 5) != "<?xml")
        return false;
    // Looks inside the declaration alone, so the word encoding in the body does not count.
    const std::size_t end = bytes.find("?>");
    return end != std::string_view::npos && bytes.substr(0, end).find("encoding") != std::string_view::npos;
}

bool StartsAsUnicode(std::string_view bytes)
{
    using namespace std::string_view_literals;
    // The sv literals keep the zero bytes, at which a plain C string would end.
    const std::string_view head = bytes.substr(0, 4);
    // A mark, or a first "<" in UTF-16 or UTF-32 without one.
    return head.starts_with("\xEF\xBB\xBF"sv) || head.starts_with("\xFE\xFF"sv) || head.starts_with("\xFF\xFE"sv)
        || head == "<\0?\0"sv || head == "\0<\0?"sv || head == "<\0\0\0"sv || head == "\0\0\0<"sv;
}

bool IsUtf8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

} // namespace

bool WorkFileText(std::string_view bytes, std::string& text)
{
    text.clear();
    if (StartsAsUnicode(bytes) || DeclaresEncoding(bytes) || IsUtf8(bytes)) {
        text.assign(bytes);
        return true;
    }
    return platform::Cp932ToUtf8(bytes, text);
}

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

bool WorkFileVersionAccepted(std::string_view fileVersion, std::string_view programVersion)
{
    // For whole numbers, below n + 1 means at most n; the wider type keeps the addition from
    // overflowing.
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
