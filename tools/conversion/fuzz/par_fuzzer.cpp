/*
 * Feeds the input as one file to both grid readers, runs datum look-ups over the rows they load
 * and then decodes the first line.
 */
#include "tools/conversion/fuzz/fuzz_folder.h"
#include "tools/conversion/grid_shift.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteNamedInput("grid.par", data, size);
    conversion::ClearGridParameters();
    if (conversion::ReadGridParameterFile(path) > 0) {
        // Look-ups over whatever the file put into the table.
        double lat = 0, lon = 0;
        for (double b = 20.0; b < 46.0; b += 1.7)
            for (double l = 120.0; l < 154.0; l += 2.3) {
                conversion::ShiftDatumForward(b, l, lat, lon);
                conversion::ShiftDatumInverse(b, l, lat, lon);
            }
    }
    // Loading appends, so without this the second reader would add to the rows of the first and
    // its look-ups would see both.
    conversion::ClearGridParameters();
    if (conversion::ReadGridParameterFileAfterTwoLines(path) > 0) {
        double lat = 0, lon = 0;
        conversion::ShiftDatumForward(36.1, 140.1, lat, lon);
        conversion::ShiftDatumInverse(36.1, 140.1, lat, lon);
    }
    std::string title;
    conversion::ReadFirstLine(path, title);
    conversion::ClearGridParameters();
    return 0;
}
