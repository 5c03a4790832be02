// Sheetwarp's own text files (settings, batch list, sheet indexes) through
// the line reader and each reader of them. The readers take paths, so each
// input is written to one scratch file first.
#include "tools/sheetwarp/csv_file.h"
#include "tools/sheetwarp/sheet_index.h"
#include "tools/sheetwarp/sheetwarp_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The folder is made by the first call and kept for the whole process. mkdtemp writes the final
// name into the array in place, and /tmp itself serves when it fails.
const std::string& Scratch()
{
    static const std::string folder = [] {
        char name[] = "/tmp/sheetwarp_fuzz_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The same remainder picks the reader below, so each file name meets its own kind of reader.
    static const char* const kNames[4] = {"Sheetwarp.ini", "Sheetwarp.csv", "KANRI2K.CSV", "KANRI2KZ.CSV"};
    const std::string path = Scratch() + "/" + kNames[data[0] % 4];
    {
        // The inner block closes the stream, so that the text is on disk before a reader opens the
        // path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    sheetwarp::CCsvFile csv;
    csv.OpenText(text);
    char buffer[9];
    // Indexes run from -1 to the field count, one beyond each end, to reach both range checks. The
    // nine-byte buffer holds the eight characters asked for and the zero.
    while (csv.ReadRecord())
        for (int i = -1; i <= csv.FieldCount(); ++i) {
            csv.GetInt(i);
            csv.GetDouble(i);
            csv.GetChars(i, buffer, 8);
        }
    switch (data[0] % 4) {
    case 0: {
        sheetwarp::SheetwarpSettings settings;
        sheetwarp::ColourTables tables = sheetwarp::ColourTables::BuiltIn();
        sheetwarp::ReadSettingsFile(path, settings, tables);
        // Whatever was read from the input is written out again, so the writer meets the same odd
        // values.
        sheetwarp::WriteSettingsFile(Scratch() + "/out.ini", settings, tables);
        break;
    }
    case 1: {
        std::vector<sheetwarp::BatchLine> lines;
        sheetwarp::ReadBatchList(path, lines);
        break;
    }
    default: {
        const sheetwarp::IndexScale scale = sheetwarp::DetectIndexScale(path);
        std::vector<sheetwarp::SheetEntry> entries;
        // The flag comes from the next bit of the first byte, apart from the name choice: 6 gives
        // KANRI2K.CSV with 1, and 2 the same name with 0.
        sheetwarp::ReadSheetEntries(path, scale.scale, (data[0] / 4) % 2, Scratch(), entries);
        sheetwarp::FilterSheetList(path, Scratch() + "/filtered.csv", {"533946", "0"});
        break;
    }
    }
    return 0;
}
