// libFuzzer target of the map-definition ini file: the input is the file.
// Every section is read as a background layer's section, then one value is
// written back, which edits the file line by line.

#include "platform/testing/fuzz_support.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-map-ini");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool hooked = [] {
        platform::testing::AnswerEveryMessageBox();
        return true;
    }();
    (void)hooked;
    if (Folder().empty())
        return 0;
    const std::string path = Folder() + "/Chartwise.ini";
    platform::testing::WriteFuzzFile(path, data, size);

    CIniFile ini;
    ini.SetPath(path);
    std::vector<std::string> sections;
    ini.GetSectionNames(sections);
    sections.push_back("GSIMap");
    CImageObj layer;
    layer.MapIni.SetPath(path);
    unsigned char block[16];
    for (const std::string& section : sections) {
        layer.Name = section;
        layer.ReadMapIniSection();
        std::string text;
        ini.GetString(section, "URL", text, "none", 8);
        (void)ini.GetStruct(section, "Block", block, sizeof block);
    }
    ini.WriteString(sections.front(), "SavePath", "\xE5\x9C\xB0\xE5\x9B\xB3");
    ini.WriteDouble("New", "ViewCenterX", 139.5);
    ini.DeleteKey(sections.front(), "URL");
    return 0;
}
