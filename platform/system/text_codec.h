#pragma once
// Conversion between CP932 (the encoding of the suite's text files: DBF text
// fields, CSV, ini, logs) and UTF-8 (all text in memory). Conversion is strict:
// bytes that are not CP932 (or characters CP932 cannot hold) make it fail
// with the offset of the first bad byte, never a silent '?'.

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct CodecError {
    std::size_t offset = 0;    // byte offset of the first unconvertible input byte
    std::string Message() const; // Japanese text for a message box
};

// Both return false (and fill *error when given) on input they cannot convert;
// out is then left empty.
bool Cp932ToUtf8(std::string_view cp932, std::string& utf8, CodecError* error = nullptr);
bool Utf8ToCp932(std::string_view utf8, std::string& cp932, CodecError* error = nullptr);

// The lenient direction for texts that must be written whatever they hold:
// each character CP932 cannot hold, and each byte that is not UTF-8, becomes
// `substitute`.
std::string Utf8ToCp932Lenient(std::string_view utf8, char substitute = ' ');

// Conveniences for the screen and for file names. On bad input they return
// an empty value; callers that must tell the user use the two above.
QString QStringFromCp932(std::string_view cp932);
std::string Cp932FromQString(const QString& text);

// The two encodings of the suite's files.
enum class TextEncoding { Cp932, Utf8 };

// Length of the well-formed UTF-8 sequence that starts `text` (overlong
// forms, surrogates and values beyond U+10FFFF are not), 0 when none does.
std::size_t Utf8SequenceLength(std::string_view text);
// Whether the whole text is well-formed UTF-8.
bool IsUtf8Text(std::string_view text);

// Bytes in `encoding` to UTF-8 and back, strictly: false, with out empty,
// when a byte is not valid in the encoding or a character has no place in it.
bool TextToUtf8(TextEncoding encoding, std::string_view text, std::string& out);
bool TextFromUtf8(TextEncoding encoding, std::string_view utf8, std::string& out);
// For the screen: each byte not valid in the encoding shows as U+FFFD.
std::string DisplayText(TextEncoding encoding, std::string_view text);
// The longest beginning of a text in `encoding` that fits `width` bytes
// without splitting a character.
std::string CutText(TextEncoding encoding, std::string_view text, std::size_t width);

// The decision on a CSV or other text file: a UTF-8 byte-order mark, else a
// strict UTF-8 check of all its bytes, else CP932. A text of ASCII alone is
// CP932, the suite's default, so that what a tool adds to it (Japanese tags,
// names typed on a page) is written as before. Fed in pieces as the file
// is read, so that a file is never held whole for it.
class TextEncodingDetector {
public:
    void Feed(std::string_view bytes);
    bool HasMark() const { return mark_; }
    // A marked text is UTF-8 whatever follows; its bad bytes are errors of a UTF-8 text.
    TextEncoding Encoding() const
    {
        return mark_ || (valid_ && nonAscii_ && carry_.empty()) ? TextEncoding::Utf8 : TextEncoding::Cp932;
    }

private:
    bool started_ = false;
    bool mark_ = false;
    bool valid_ = true;
    bool nonAscii_ = false;
    std::string carry_; // the start of a character cut by a piece's end
};

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct DetectedTextEncoding {
    TextEncoding encoding = TextEncoding::Cp932;
    bool mark = false;
    bool readable = false; // false when the file could not be read
};
DetectedTextEncoding DetectTextEncoding(std::string_view wholeText);
DetectedTextEncoding DetectFileTextEncoding(const std::string& path);

// True when `lead` is the first byte of a two-byte CP932 character.
constexpr bool IsCp932LeadByte(unsigned char lead)
{
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
}

} // namespace platform
