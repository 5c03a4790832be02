/*
 * Converts text between CP932 and UTF-8 through iconv, and validates, cuts and identifies text in
 * either encoding. The strict conversions share one routine that reports the offset of the first
 * bad byte; the lenient and display forms use that offset to convert what precedes it, put in a
 * mark and go on behind it. The UTF-8 checks rest on a single function that measures one sequence,
 * which the detector also uses on pieces of a file, keeping its state between calls.
 */
#include "platform/system/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iconv.h>

namespace platform {
namespace {

// One descriptor per direction and thread: iconv_t is not thread-safe and
// opening one per call is needlessly slow for DBF tables with many records.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        // iconv_open reports failure as -1, which must not be closed; Run then fails with offset
        // 0.
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Run(std::string_view in, std::string& out, CodecError* error)
    {
        out.clear();
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            if (error)
                error->offset = 0;
            return false;
        }
        // The descriptor is reused, so state left by an earlier call, perhaps a failed one, is
        // reset first.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // A first guess that can be too small: 20 half-width katakana get 56 bytes but need 60 in
        // UTF-8, so the E2BIG branch doubles the buffer to 112.
        std::string buffer(in.size() * 2 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t produced = 0;
        while (true) {
            char* dst = buffer.data() + produced;
            size_t dstLeft = buffer.size() - produced;
            // Empty input passes a null source, which iconv takes as a reset; it returns 0 and the
            // loop ends with empty output.
            size_t rc = iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
            produced = buffer.size() - dstLeft;
            if (rc != static_cast<size_t>(-1)) {
                if (srcLeft == 0)
                    break;
                continue;
            }
            // iconv has moved src past what it converted and produced counts the bytes written, so
            // the next turn resumes there. dst is worked out anew because resize may move the
            // buffer.
            if (errno == E2BIG) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // EILSEQ: a bad byte; EINVAL: input ends inside a character.
            if (error)
                error->offset = in.size() - srcLeft;
            return false;
        }
        buffer.resize(produced);
        out = std::move(buffer);
        return true;
    }

private:
    iconv_t cd_;
};

} // namespace

std::string CodecError::Message() const
{
    return "文字コード(CP932)として読めないバイトがあります（" + std::to_string(offset) +
           "バイト目）。";
}

bool Cp932ToUtf8(std::string_view cp932, std::string& utf8, CodecError* error)
{
    thread_local Converter converter("UTF-8", "CP932");
    return converter.Run(cp932, utf8, error);
}

bool Utf8ToCp932(std::string_view utf8, std::string& cp932, CodecError* error)
{
    thread_local Converter converter("CP932", "UTF-8");
    return converter.Run(utf8, cp932, error);
}

std::string Utf8ToCp932Lenient(std::string_view utf8, char substitute)
{
    std::string result;
    std::string piece;
    while (true) {
        // For a😀表 the first error is at 1: the a is converted, the substitute added and four bytes
        // skipped, then the next turn converts 表.
        CodecError error;
        if (Utf8ToCp932(utf8, piece, &error)) {
            result += piece;
            return result;
        }
        // Everything before the bad character converts; then skip that one
        // character (its whole UTF-8 sequence when it is well formed).
        const std::size_t bad = std::min(error.offset, utf8.size());
        if (bad > 0 && Utf8ToCp932(utf8.substr(0, bad), piece))
            result += piece;
        result += substitute;
        const unsigned char lead = bad < utf8.size() ? static_cast<unsigned char>(utf8[bad]) : 0;
        // The lead byte gives the expected length, and the loop shortens it at the first byte that
        // is not a continuation. FF FE starts with an expected 4 but is cut to 1, so FE is handled
        // on its own. The length stays at least 1, which keeps the outer loop advancing.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        for (std::size_t i = 1; i < length; ++i) {
            if (bad + i >= utf8.size() || (static_cast<unsigned char>(utf8[bad + i]) & 0xC0) != 0x80) {
                length = i;
                break;
            }
        }
        if (bad + length >= utf8.size())
            return result;
        utf8 = utf8.substr(bad + length);
    }
}

QString QStringFromCp932(std::string_view cp932)
{
    std::string utf8;
    if (!Cp932ToUtf8(cp932, utf8))
        return {};
    return QString::fromStdString(utf8);
}

std::string Cp932FromQString(const QString& text)
{
    std::string out;
    // The result can be ignored because a failed conversion leaves out empty.
    Utf8ToCp932(text.toStdString(), out);
    return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

std::size_t Utf8SequenceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Limits for the second byte, narrowed for four leads: E0 and F0 raise the lower one to shut
    // out overlong forms, ED lowers the upper one to shut out surrogates, and F4 to stop at
    // U+10FFFF. E0 80 80 thus fails, as 80 is below A0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool IsUtf8Text(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII runs are the common case of every file and skip the checks.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (!length)
            return false;
        i += length;
    }
    return true;
}

bool TextToUtf8(TextEncoding encoding, std::string_view text, std::string& out)
{
    // Cleared before text is read, so text must not be a view of out.
    out.clear();
    if (encoding == TextEncoding::Cp932)
        return Cp932ToUtf8(text, out);
    if (!IsUtf8Text(text))
        return false;
    out.assign(text);
    return true;
}

bool TextFromUtf8(TextEncoding encoding, std::string_view utf8, std::string& out)
{
    out.clear();
    if (encoding == TextEncoding::Cp932)
        return Utf8ToCp932(utf8, out);
    if (!IsUtf8Text(utf8))
        return false;
    out.assign(utf8);
    return true;
}

std::string DisplayText(TextEncoding encoding, std::string_view text)
{
    std::string out;
    if (encoding == TextEncoding::Utf8) {
        while (!text.empty()) {
            const std::size_t length = Utf8SequenceLength(text);
            out += length ? text.substr(0, length) : kReplacement;
            // A bad byte is dropped alone, so a sequence cut after two bytes shows as two marks.
            text.remove_prefix(std::max<std::size_t>(length, 1));
        }
        return out;
    }
    while (!text.empty()) {
        std::string part;
        CodecError error;
        if (Cp932ToUtf8(text, part, &error)) {
            out += part;
            break;
        }
        // Convert what precedes the bad byte, mark it and go on after it.
        if (error.offset > 0 && Cp932ToUtf8(text.substr(0, error.offset), part))
            out += part;
        out += kReplacement;
        // Only the byte at the offset goes. In 61 62 95 20 the 95 becomes a mark and the space
        // after it is read again as itself.
        text.remove_prefix(std::min(error.offset + 1, text.size()));
    }
    return out;
}

std::string CutText(TextEncoding encoding, std::string_view text, std::size_t width)
{
    if (text.size() <= width)
        return std::string(text);
    // Characters are counted from the start because a CP932 trail byte can have the value of a
    // lead byte, so the bytes near the cut alone do not show where a character begins.
    std::size_t end = 0;
    while (end < width) {
        const unsigned char lead = static_cast<unsigned char>(text[end]);
        std::size_t length = 1;
        if (encoding == TextEncoding::Cp932)
            length = IsCp932LeadByte(lead) ? 2 : 1;
        else if (lead >= 0x80)
            length = std::max<std::size_t>(Utf8SequenceLength(text.substr(end)), 1);
        if (end + length > width)
            break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

void TextEncodingDetector::Feed(std::string_view bytes)
{
    std::string joined;
    if (!started_) {
        // The first bytes gather here until the mark is confirmed or ruled out. With EF BB held
        // and BF 61 62 arriving, carry_ has five bytes; the mark is erased and the two letters go
        // on to the check.
        carry_.append(bytes.substr(0, std::min<std::size_t>(bytes.size(), 3)));
        bytes.remove_prefix(std::min<std::size_t>(bytes.size(), 3));
        if (carry_.size() < kUtf8Mark.size() && kUtf8Mark.starts_with(carry_))
            return; // too little yet to tell whether the mark is there
        started_ = true;
        if (carry_.starts_with(kUtf8Mark)) {
            mark_ = true;
            carry_.erase(0, kUtf8Mark.size());
        }
    }
    // One bad sequence settles the check for good, and the mark was already decided above.
    if (!valid_)
        return;
    if (!carry_.empty()) {
        // bytes becomes a view of joined, which therefore has to live until the function returns.
        joined = carry_;
        joined.append(bytes);
        carry_.clear();
        bytes = joined;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        nonAscii_ = true;
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length) {
            i += length;
            continue;
        }
        // A sequence cut by the end of this piece may complete in the next.
        const std::string_view rest = bytes.substr(i);
        const unsigned char lead = static_cast<unsigned char>(rest[0]);
        const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // If 点 (E7 82 B9) is cut after 82, two of three bytes are present and both are carried.
        // This tests only the general form of the continuation bytes; the narrower limits apply
        // once the sequence is joined and measured again.
        if (rest.size() < need && lead >= 0xC2 && lead <= 0xF4) {
            bool prefix = true;
            for (std::size_t k = 1; k < rest.size(); ++k)
                prefix = prefix && (static_cast<unsigned char>(rest[k]) & 0xC0) == 0x80;
            if (prefix) {
                carry_.assign(rest);
                return;
            }
        }
        valid_ = false;
        return;
    }
}

DetectedTextEncoding DetectTextEncoding(std::string_view wholeText)
{
    TextEncodingDetector detector;
    detector.Feed(wholeText);
    return {detector.Encoding(), detector.HasMark(), true};
}

DetectedTextEncoding DetectFileTextEncoding(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    TextEncodingDetector detector;
    std::string buffer(1 << 16, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        // The last, short read sets the stream's fail state but still delivers bytes, so the count
        // decides here and not the stream.
        if (got <= 0)
            break;
        detector.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // Reaching the end also sets failbit, so only bad() tells a read error from a normal finish.
    if (in.bad())
        return {};
    return {detector.Encoding(), detector.HasMark(), true};
}

} // namespace platform
