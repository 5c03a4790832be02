#include "platform/text_codec.h"

#include <cerrno>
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
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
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
    Utf8ToCp932(text.toStdString(), out);
    return out;
}

} // namespace platform
