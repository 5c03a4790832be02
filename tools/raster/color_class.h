#pragma once
// Colour classes: an elevation (or data value) paired with a colour. A table
// runs from the highest value (first) down to the lowest (last); nothing
// sorts or checks it, the colour lookup and the colour bars rely on callers.
//
// The class table file holds one class a line, "value,red,green,blue" as
// decimal integers, lines ended by CR LF when written, LF or CR LF read.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace raster {

struct ColorClass {
    std::int32_t value = 0;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

using ColorClassTable = std::vector<std::unique_ptr<ColorClass>>;

// The C library's decimal conversion: leading blanks, an optional sign, the
// digits up to the first other character; 0 without digits. Wraps like a
// 32-bit int on overflow rather than failing.
std::int32_t ClassNumber(std::string_view text);

// One line of the start reader: value up to the first comma, red and green
// up to the next ones, blue the whole rest. A missing comma leaves the rest
// unshortened, so the number present repeats ("100,255" is 100; 255,255,255).
ColorClass ParseClassLine(std::string_view line);

// Empties `table` and appends one class per line that is neither empty nor
// led by a space. False when the file cannot be opened or yields no class.
bool ReadClassTableFile(const QString& path, ColorClassTable& table);

// The editor's reading: every line, empty ones too, split at each comma.
bool ReadClassTableRows(const QString& path, std::vector<std::vector<std::string>>& rows);

// Writes each row's first four texts joined by "," and ended by CR LF, as
// they stand. Goes through a temporary file beside `path` renamed at the end,
// so a failed save leaves an old file whole. False when it cannot be written.
bool WriteClassTableRows(const QString& path, const std::vector<std::vector<std::string>>& rows);

} // namespace raster
