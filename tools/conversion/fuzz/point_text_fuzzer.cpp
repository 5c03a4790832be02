// The point text reader on arbitrary text: the first byte picks the mode,
// the packed form and the datum pair, the rest is the file.
#include "tools/conversion/point_text_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using conversion::PointTextMode;
    static const PointTextMode modes[] = {
        PointTextMode::LatLonForward,        PointTextMode::LatLonInverse,
        PointTextMode::LatLonToPlaneForward, PointTextMode::LatLonToPlaneInverse,
        PointTextMode::PlaneToLatLonForward, PointTextMode::PlaneToLatLonInverse,
        PointTextMode::PlaneForward,         PointTextMode::PlaneInverse,
    };
    const std::uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string output;
    std::string error;
    conversion::ConvertPointText(text, output, modes[choice & 7], (choice & 8) != 0, 1 + (choice >> 4) % 19,
                                 (choice & 16) ? conversion::DatumPair::Jgd2000Jgd2011 : conversion::DatumPair::TokyoJgd2000,
                                 &error);
    return 0;
}
