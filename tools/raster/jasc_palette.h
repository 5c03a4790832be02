#pragma once
// JASC-PAL palette files: "JASC-PAL", "0100", a count, then one "R G B" line
// per entry. Readers take every line after the three header lines as an
// entry (an empty line is black); the count line only tells a file cut
// short, which holds fewer entries than it declares.

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace raster {

struct PaletteColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const PaletteColour&, const PaletteColour&) = default;
};

// The entries of a palette file's text. Each number is read as atoi reads it
// and clipped to 0-255.
std::vector<PaletteColour> ParseJascPalette(std::string_view text);

enum class PaletteFileStatus { Read, Missing, Unreadable, Short };

// Reads the file at `path` into `entries` (replaced only when it was read).
// Short: fewer entries than the count line declares; `problem`, when given,
// then names the file and both counts.
PaletteFileStatus ReadJascPaletteFile(const QString& path, std::vector<PaletteColour>& entries,
                                      QString* problem = nullptr);

// Writes rows of red, green and blue texts as they stand, lines ending CR LF.
bool WriteJascPalette(const QString& path, const std::vector<std::array<std::string, 3>>& rows);

} // namespace raster
