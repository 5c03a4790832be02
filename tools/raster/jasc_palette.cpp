/*
 * Reads and writes JASC-PAL palettes. Reading loads the whole file, lets ParseJascPalette turn the
 * lines after the header into colours, and then compares their number with the declared count. The
 * caller's vector is replaced only after that check passes. Parsing is lenient: a number that is
 * missing or unreadable becomes 0.
 */
#include "tools/raster/jasc_palette.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace raster {

namespace {

// atoi's reading (blanks, a sign, digits) without its overflow.
std::uint8_t ChannelValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    // The cap at each step keeps the product small however many digits follow, while 1000 still
    // lies above 255. "99999" runs 9, 99, 999, 1000, 1000 and ends as 255.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long>(value * 10 + (text[i] - '0'), 1000);
    return static_cast<std::uint8_t>(negative ? 0 : std::min<long>(value, 255));
}

// Splits at the first two spaces. "12 34" gives 12, 34, 0, and a CR left at the line's end stops
// the digits of the last number without harm.
PaletteColour EntryOf(std::string_view line)
{
    PaletteColour colour;
    const std::size_t first = line.find(' ');
    colour.red = ChannelValue(line.substr(0, first));
    if (first == std::string_view::npos)
        return colour;
    const std::size_t second = line.find(' ', first + 1);
    colour.green = ChannelValue(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
    if (second != std::string_view::npos)
        colour.blue = ChannelValue(line.substr(second + 1));
    return colour;
}

} // namespace

std::vector<PaletteColour> ParseJascPalette(std::string_view text)
{
    std::vector<PaletteColour> entries;
    std::size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline still counts, while a newline at the very end of the text
        // starts no further entry.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        if (line >= 3)
            entries.push_back(EntryOf(text.substr(at, end - at)));
        at = next;
    }
    return entries;
}

PaletteFileStatus ReadJascPaletteFile(const QString& path, std::vector<PaletteColour>& entries, QString* problem)
{
    if (!QFileInfo::exists(path))
        return PaletteFileStatus::Missing;
    QFile file(path);
    // Something that exists but is not a regular file, such as a folder, is reported as
    // Unreadable, not Missing.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return PaletteFileStatus::Unreadable;
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::vector<PaletteColour> read = ParseJascPalette(text);
    // The count line is the third.
    std::size_t at = 0;
    for (int line = 0; line < 2 && at != std::string_view::npos; ++line) {
        at = text.find('\n', at);
        at = at == std::string_view::npos ? at : at + 1;
    }
    // atol needs a terminated string, so a short piece of the view is copied. A missing or
    // unreadable count gives 0, which turns the check below off; more entries than declared are
    // accepted.
    const long declared = at == std::string_view::npos ? 0 : std::atol(std::string(text.substr(at, 12)).c_str());
    if (declared > 0 && read.size() < static_cast<std::size_t>(declared)) {
        if (problem)
            *problem = QStringLiteral("パレットファイル「%1」は %2 色と書かれていますが、%3 色しかありません。")
                           .arg(path)
                           .arg(declared)
                           .arg(read.size());
        return PaletteFileStatus::Short;
    }
    entries = std::move(read);
    return PaletteFileStatus::Read;
}

bool WriteJascPalette(const QString& path, const std::vector<std::array<std::string, 3>>& rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "JASC-PAL\r\n0100\r\n" + QByteArray::number(static_cast<qulonglong>(rows.size())) + "\r\n";
    for (const auto& row : rows)
        text += QByteArray::fromStdString(row[0] + " " + row[1] + " " + row[2]) + "\r\n";
    // QFile buffers its writes, so the flush is needed for a write failure to show in the result.
    return file.write(text) == text.size() && file.flush();
}

} // namespace raster
