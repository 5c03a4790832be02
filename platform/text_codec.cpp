/*
 * Converts text strictly between CP932 and UTF-8 through iconv, with a lenient variant and two Qt
 * conveniences built on the strict pair. Each thread keeps one open descriptor per direction and
 * resets it at the start of every conversion, so a failed call cannot colour the next. A
 * conversion either delivers the whole text or leaves the output empty and gives the offset where
 * it stopped; the lenient variant uses that offset to step over one bad character at a time.
 */
#include "platform/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// One descriptor per direction and thread: iconv_t is not thread-safe and
// opening one per call is needlessly slow for DBF tables with many records.
class Converter {
public:
    // iconv_open takes the target encoding first. A failed open is kept as -1 and makes each Run
    // fail.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Run(std::string_view in, std::string& out, CodecError* error)
    {
        // The output is cleared before the input is read, so `in` must not be a view into `out`.
        out.clear();
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            if (error)
                error->offset = 0;
            return false;
        }
        // Returns the descriptor to its initial state, since an earlier Run may have stopped in
        // the middle of a text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // The 16 extra bytes keep the buffer from being empty, so doubling it below always makes
        // room.
        std::string buffer(in.size() * 2 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t produced = 0;
        while (true) {
            char* dst = buffer.data() + produced;
            size_t dstLeft = buffer.size() - produced;
            size_t rc = iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
            produced = buffer.size() - dstLeft;
            if (rc != static_cast<size_t>(-1)) {
                if (srcLeft == 0)
                    break;
                continue;
            }
            // iconv has already moved src and srcLeft past what it converted, so the next round
            // goes on from there. The write pointer is worked out anew from `produced`, because
            // the resize may move the buffer.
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
        // Each round handles the text up to one bad character. For an A, a four-byte emoji and a
        // B, the first round fails at offset 1, adds the A and the substitute and drops five
        // bytes; the second adds the B.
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
        // The lead byte tells the length of the sequence; a stray continuation byte counts as one.
        // The loop shortens it where a continuation byte is missing: in E3 81 41 two bytes are
        // skipped and 41 is kept for the next round.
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
    // The result needs no test: a failed conversion leaves `out` empty, which is the value
    // promised for bad input.
    Utf8ToCp932(text.toStdString(), out);
    return out;
}

} // namespace platform
