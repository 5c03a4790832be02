// Extracts every entry of each input archive into a fresh private folder and
// checks that nothing was written outside it.

#include "tools/common/zip_extract.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string g_scratch;

void RemoveScratch()
{
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
}

const std::string& Scratch()
{
    if (g_scratch.empty()) {
        char name[] = "/tmp/zip_extract_fuzz_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        g_scratch = name;
        std::atexit(RemoveScratch);
    }
    return g_scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string archive = Scratch() + "/input.zip";
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size))
        std::abort();
    std::fclose(file);

    toolcommon::PrivateWorkFolder work(Scratch(), "w-");
    if (work.Path().empty())
        std::abort();
    const toolcommon::ZipExtraction result = toolcommon::ExtractZipEntries(archive, work.Path(), {});
    for (const std::string& path : result.written) {
        if (path.compare(0, work.Path().size() + 1, work.Path() + "/") != 0)
            std::abort();
    }
    // Only the input and this run's folder may stand in the scratch folder.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(Scratch())) {
        (void)entry;
        ++entries;
    }
    if (entries != 2)
        std::abort();
    return 0;
}
