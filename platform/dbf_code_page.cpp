/*
 * Finds the text encoding of a DBF file from its code page name and converts its text to UTF-8.
 * One conversion is strict and fails on the first bad byte; the other is for display and puts a
 * mark in place of what it cannot read. Both rely on the same check of UTF-8 sequences.
 */
#include "platform/dbf_code_page.h"

#include "platform/text_codec.h"

#include <QString>

#include <algorithm>

namespace platform {

namespace {

// U+FFFD, the replacement character, in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of text, 0 when invalid
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text)
{
    // Reads the first byte unchecked, so text must not be empty; both callers see to that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // These limits hold for the second byte only, where some lead bytes allow less. E0 80 80 fails
    // because E0 needs at least A0, and ED A0 80, a surrogate, because ED allows at most 9F.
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
    // The size test comes first, so a sequence cut off at the end is rejected without reading past
    // it.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

DbfEncoding DbfEncodingOfCodePage(std::string_view codePage)
{
    // "utf-8", "UTF_8" and " 65001 " all match after this. Any other name, an empty one included,
    // means CP932.
    const QString name = QString::fromLatin1(codePage.data(), static_cast<qsizetype>(codePage.size()))
                             .trimmed()
                             .toUpper()
                             .remove(QLatin1Char('-'))
                             .remove(QLatin1Char('_'));
    return name == QLatin1String("UTF8") || name == QLatin1String("65001") ? DbfEncoding::Utf8 : DbfEncoding::Cp932;
}

DbfEncoding DbfTextEncoding(DBFHandle dbf)
{
    // A missing handle or code page also falls back to CP932.
    const char* codePage = dbf ? DBFGetCodePage(dbf) : nullptr;
    return codePage ? DbfEncodingOfCodePage(codePage) : DbfEncoding::Cp932;
}

bool DbfTextToUtf8(DbfEncoding encoding, std::string_view text, std::string& out)
{
    // Cleared before text is read, so text must not point into out. Bad UTF-8 leaves out empty.
    out.clear();
    if (encoding == DbfEncoding::Cp932)
        return Cp932ToUtf8(text, out);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (!length)
            return false;
        i += length;
    }
    out.assign(text);
    return true;
}

std::string DbfDisplayText(DbfEncoding encoding, std::string_view text)
{
    std::string out;
    if (encoding == DbfEncoding::Utf8) {
        while (!text.empty()) {
            // A bad byte gives one mark and a step of one, so the bytes 41 FF 42 become A, mark,
            // B.
            const std::size_t length = Utf8SequenceLength(text);
            out += length ? text.substr(0, length) : kReplacement;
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
        // With the bad byte at offset 3 of 10, three bytes are converted, four are dropped and the
        // loop goes on with six. The limit keeps the step within the text.
        text.remove_prefix(std::min(error.offset + 1, text.size()));
    }
    return out;
}

} // namespace platform
