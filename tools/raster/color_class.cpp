/*
 * Reads and writes the comma-separated colour class table in two forms. For colouring, each line
 * is parsed into a ColorClass of four whole numbers, and text that is no number turns into 0
 * instead of an error. For editing, the cells stay as text, so what was typed survives a read.
 * Both readers go through ForEachLine and so agree on line ends, but only the parsing one skips
 * lines.
 */
#include "tools/raster/color_class.h"

#include <QSaveFile>

#include <fstream>

namespace raster {

// Reads like atoi: leading white space, one sign, then digits up to the first other character.
// Without digits the result is 0. Overlong numbers wrap at 32 bits, so 4294967295 gives -1.
std::int32_t ClassNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // Negating as unsigned avoids signed overflow: for "-5", 0 - 5 wraps to 4294967291, which
    // converts to -5.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// A short line repeats its last field: "10,255" gives 10, 255, 255, 255.
ColorClass ParseClassLine(std::string_view line)
{
    // Each field starts after the next comma; without one the start stays.
    std::int32_t fields[4] = {};
    std::string_view rest = line;
    for (int f = 0; f < 4; ++f) {
        fields[f] = ClassNumber(rest);
        if (f == 3)
            break;
        const std::size_t comma = rest.find(',');
        if (comma != std::string_view::npos)
            rest.remove_prefix(comma + 1);
    }
    return {fields[0], fields[1], fields[2], fields[3]};
}

namespace {

// Lines as text mode reads them: a CR before the LF is dropped.
template <typename Visit>
bool ForEachLine(const QString& path, Visit visit)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        visit(line);
    }
    return true;
}

} // namespace

// The table is emptied first, so it holds no old classes after a failure. Blank lines and lines
// that start with a space are skipped, and a file with no other lines counts as failed.
bool ReadClassTableFile(const QString& path, ColorClassTable& table)
{
    table.clear();
    const bool opened = ForEachLine(path, [&](const std::string& line) {
        if (line.empty() || line.front() == ' ')
            return;
        table.push_back(std::make_unique<ColorClass>(ParseClassLine(line)));
    });
    return opened && !table.empty();
}

// Keeps every line and cell: a blank line becomes a row with one empty cell, and "1,2," gives
// three cells, the last one empty.
bool ReadClassTableRows(const QString& path, std::vector<std::vector<std::string>>& rows)
{
    rows.clear();
    return ForEachLine(path, [&](const std::string& line) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            cells.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        rows.push_back(std::move(cells));
    });
}

// Writes exactly four columns: a row of "1" and "2" becomes "1,2,,", and cells after the fourth
// are dropped. QSaveFile replaces the old file only at commit, so a failed write leaves it as it
// was.
bool WriteClassTableRows(const QString& path, const std::vector<std::vector<std::string>>& rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::string text;
    for (const auto& row : rows) {
        for (int c = 0; c < 4; ++c) {
            if (c > 0)
                text += ',';
            if (c < static_cast<int>(row.size()))
                text += row[c];
        }
        text += "\r\n";
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace raster
