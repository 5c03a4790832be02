/*
 * Finds the CSV index of a folder of map sheets, works out its scale, lists the sheets whose
 * images are on disk, and writes shortened copies of an index. The path from FindIndexFile can go
 * to DetectIndexScale, and the scale found there tells ReadSheetEntries how the image folders are
 * laid out. The functions share no changing state, and each opens the files it needs itself.
 */
#include "tools/sheetwarp/sheet_index.h"

#include "platform/formats/tile_path_finder.h"
#include "platform/system/ends_with.h"
#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "tools/sheetwarp/csv_file.h"

#include <QFileInfo>

#include <filesystem>
#include <fstream>

namespace sheetwarp {

// The order is the priority: FindIndexFile returns the first name that it finds.
const char* const kIndexFileNames[4] = {"KANRI2KT.CSV", "KANRI2KZ.CSV", "KANRI2K.CSV", "KANRI.CSV"};

namespace {

bool IsFile(const std::string& path)
{
    std::error_code ec;
    // The error_code form makes a missing or unreadable path count as no file instead of throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// A sheet name as text: CP932 as written, or the bytes as they are.
std::string NameText(const std::string& field)
{
    std::string utf8;
    return platform::Cp932ToUtf8(field, utf8) ? utf8 : field;
}

} // namespace

std::string FolderOf(const std::string& path)
{
    // A path without a slash has an empty folder, and so does a file directly under the root.
    // Backslashes do not separate.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindIndexFile(const std::string& folder)
{
    TilePathFinder finder;
    // Both spellings of a name are tried before the next name, so an earlier name in another
    // letter case wins over a later one that matches exactly.
    for (const char* name : kIndexFileNames) {
        // Exactly, then in another case as copies from Windows name it.
        const std::string exact = folder + "/" + name;
        if (IsFile(exact))
            return exact;
        const std::string found = finder.Find(folder, {name});
        if (!found.empty() && IsFile(found))
            return found;
    }
    return {};
}

IndexScale DetectIndexScale(const std::string& path)
{
    IndexScale r;
    if (platform::EndsWithNoCase(path, "kanri2kt.csv")) {
        r = {25, 1, 0, true, false};
        return r;
    }
    if (platform::EndsWithNoCase(path, "kanri2kz.csv")) {
        r = {200, 0, 0, true, false};
        return r;
    }
    CCsvFile csv;
    // For other file names the scale must come from the contents. If the file cannot be opened,
    // the default IndexScale is returned.
    if (!csv.Open(path))
        return r;
    std::string field5;
    csv.ReadRecord();
    csv.GetString(5, field5);
    std::string utf8;
    // This title in column 5 of the header marks a 1:50,000 index.
    if (platform::Cp932ToUtf8(field5, utf8) && QString::fromStdString(utf8).compare(
                                                   QStringLiteral("北方四島ﾌﾗｸﾞ"), Qt::CaseInsensitive) == 0) {
        r.scale = 50;
    } else {
        csv.ReadRecord();
        // Otherwise the first data record decides: a sheet number of five or more digits, such as
        // 533945, means 1:25,000, and a four-digit one, such as 5339, means 1:200,000.
        r.scale = csv.GetInt(0) > 9999 ? 25 : 200;
    }
    if (platform::EndsWithNoCase(path, "kanri2k.csv"))
        r.geodetic = 0;
    else if (platform::EndsWithNoCase(path, "kanri.csv"))
        r = {r.scale, 0, 1, false, true};
    return r;
}

std::string SheetImagePath(const std::string& sourceFolder, const std::string& number, int scale)
{
    if (scale == 200)
        return sourceFolder + "/" + number + ".tif";
    // Smaller sheets lie in a folder named by their first four digits: 533945 is at
    // 5339/533945.tif.
    return sourceFolder + "/" + number.substr(0, 4) + "/" + number + ".tif";
}

bool ReadSheetEntries(const std::string& indexPath, int scale, int jobMode, const std::string& sourceFolder,
                      std::vector<SheetEntry>& entries)
{
    CCsvFile csv;
    if (!csv.Open(indexPath))
        return false;
    // Cleared only once the index is open, so a failed call leaves the caller's list as it was.
    entries.clear();
    const int nameColumn = jobMode == 1 ? 5 : platform::EndsWithNoCase(indexPath, "kanri2kz.csv") ? 4 : 1;
    TilePathFinder finder;
    std::string name;
    // Skips the header record.
    csv.ReadRecord();
    while (csv.ReadRecord()) {
        // Passing through an integer drops leading zeros, so the number matches the plain digits
        // of the image name.
        const std::string number = std::to_string(csv.GetInt(jobMode == 1 ? 1 : 0));
        const std::string image = SheetImagePath(sourceFolder, number, scale);
        // The engine finds images in any letter case; so does this list.
        const std::string found = scale == 200 ? finder.Find(sourceFolder, {number + ".tif"})
                                               : finder.Find(sourceFolder, {number.substr(0, 4), number + ".tif"});
        if (!IsFile(image) && found.empty())
            continue;
        std::string field;
        if (csv.GetString(nameColumn, field))
            name = NameText(field);
        entries.push_back({0, number, name});
    }
    return true;
}

bool FilterSheetList(const std::string& source, const std::string& target, const std::set<std::string>& numbers)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    // Opening the target empties it before any line is read, so it must not be the source file.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // Windows line ends are cut here and lines are written with a bare newline. Other bytes
        // pass unchanged, so CP932 names keep their encoding.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (header) {
            out << line << "\n";
            header = false;
            continue;
        }
        // A line without a comma counts as having an empty number. The first field is compared as
        // text, so "05339" does not match "5339".
        const std::size_t comma = line.find(',');
        const std::string first = comma == std::string::npos ? std::string() : line.substr(0, comma);
        if (numbers.count(first))
            out << line << "\n";
    }
    // Flushing before the test lets a late write error, such as a full disk, reach the result.
    return static_cast<bool>(out.flush());
}

} // namespace sheetwarp
