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

// True when `lead` is the first byte of a two-byte CP932 character.
constexpr bool IsCp932LeadByte(unsigned char lead)
{
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
}

} // namespace platform
