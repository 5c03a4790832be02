// libFuzzer target of a Shape file's ".prj" as the new-map dialog reads it:
// the input is the .prj beside a missing .shp; the system is detected, the
// information lines made and the choice judged. The text also goes through
// the ESRI WKT reading on its own, as GDAL may turn it down.

#include "platform/testing/fuzz_support.h"
#include "viewer/crs/new_map_detection.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-prj");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (Folder().empty())
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::testing::WriteFuzzFile(Folder() + "/base.prj", text.data(), size);

    NewMapFileFacts facts;
    CandidateBox box;
    if (DetectBaseFile(Folder() + "/base.shp", &facts, &box).empty()) {
        (void)NewMapInfoLines(&facts, &box);
        (void)CheckNewMap(facts);
        (void)facts.CoordinateSystem();
    }
    NewMapFileFacts raw;
    ApplyEsriWkt(&raw, text);
    return 0;
}
