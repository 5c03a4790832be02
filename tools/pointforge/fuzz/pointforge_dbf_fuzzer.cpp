// Pointforge's dBASE converter on arbitrary bytes: the field list, then the
// conversion with the first two fields as X and Y in both coordinate forms.
#include "tools/pointforge/fuzz/quiet_reporter.h"
#include "tools/pointforge/pointforge_dbf.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = pointforge::fuzzing::FuzzFolder("pointforge_dbf_fuzz");
    const std::string source = (folder / "in.dbf").string();
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<std::string> names;
    if (!pointforge::ReadDbfFieldNames(source, names) || names.empty())
        return 0;
    pointforge::fuzzing::QuietReporter reporter;
    const std::string& x = names.front();
    const std::string& y = names.size() > 1 ? names[1] : names.front();
    for (const auto form : {pointforge::CoordForm::Dms, pointforge::CoordForm::Decimal})
        pointforge::ConvertDbfToShape({source, (folder / "out.shp").string(), x, y, pointforge::ShapeKind::Point, form},
                                      reporter);
    return 0;
}
