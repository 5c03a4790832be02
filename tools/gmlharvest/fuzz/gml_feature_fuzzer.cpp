// Feeds arbitrary bytes to the GML feature converters as a GML file. The
// first byte picks the member (and with it the shape kind and markers); the
// same output set is appended to while it stays small, so the paths that
// reopen an existing set run too.
#include "tools/common/shape_files.h"
#include "tools/gmlharvest/gml_feature_converter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A private folder for the run, removed when the fuzzer exits.
struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/gml-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

const std::string& WorkFolder()
{
    static const Folder folder;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto& members = gmlharvest::GmlMembers();
    const auto& member = members[data[0] % members.size()];
    const std::string gml = WorkFolder() + "/in.xml";
    const std::string shp = WorkFolder() + "/" + member.name + ".shp";
    std::FILE* file = std::fopen(gml.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    static unsigned runs = 0;
    if (++runs % 64 == 0)
        toolcommon::DeleteShapeFileSet(shp);
    gmlharvest::GmlFeatureConverter().Convert(member.member, gml, shp);
    return 0;
}
