#include "platform/formats/world_file.h"

#include "platform/system/number_text.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>

namespace platform {

namespace {

// A world file is a few hundred bytes; what lies beyond this is not one.
constexpr std::streamsize kMostBytes = 64 * 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

bool StartsWithWord(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if ((text[i] | 0x20) != word[i])
            return false;
    }
    return true;
}

// The leading number of a line; a comma before any point is the decimal
// mark, as written where the comma is one. False for a non-finite number.
bool ParseNumber(std::string_view line, double* value)
{
    std::string_view unsigned_ = line;
    if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-'))
        unsigned_.remove_prefix(1);
    if (StartsWithWord(unsigned_, "inf") || StartsWithWord(unsigned_, "nan"))
        return false;
    std::string text(line);
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos && comma < text.find('.'))
        text[comma] = '.';
    *value = LeadingDecimal(text);
    // LeadingDecimal stands the largest double in for a number beyond range.
    return std::isfinite(*value) && std::fabs(*value) != std::numeric_limits<double>::max();
}

} // namespace

void WorldFile::Extent(int width, int height, double* left, double* top, double* right, double* bottom) const
{
    *left = values[4] - values[0] / 2;
    *top = values[5] - values[3] / 2;
    *right = *left + width * values[0];
    *bottom = *top + height * values[3];
}

bool ReadWorldFile(const std::string& path, WorldFile* world)
{
    *world = WorldFile{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes(static_cast<std::size_t>(kMostBytes), '\0');
    in.read(bytes.data(), kMostBytes);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string_view rest(bytes);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    while (world->count < 6 && !rest.empty()) {
        // A line ends at LF, CR LF or a lone CR; the empty line between CR and LF is skipped.
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = Trimmed(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty())
            continue;
        if (!ParseNumber(line, &world->values[world->count]))
            return false;
        ++world->count;
    }
    return true;
}

} // namespace platform
