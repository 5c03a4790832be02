/*
 * Finds the coordinate-system list files through the profile and scans them line by line for
 * names, codes, PROJ.4 texts or WKT names. Every search opens its file anew and keeps nothing
 * between calls, so an edited list takes effect at the next search. The EPSG searches share one
 * check of where the marks of a code line stand, with slightly different limits, and skip lines
 * that fail it.
 */
#include "viewer/crs/crs_lists.h"

#include "platform/system/number_text.h"
#include "platform/system/profile.h"
#include "viewer/canvas/program_folder.h"

#include <QString>

#include <fstream>

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kUnset = "TEST";

// The two parts are joined as they are, so the program folder has to end with a separator.
std::string DefaultPath(const char* file)
{
    return GetProgramFolder() + file;
}

std::string ProfilePath(const char* entry, const char* defaultFile)
{
    // An empty or unset value falls back here too, so the path functions work even if
    // SettleCrsListDefaults has not run.
    const QString value = platform::GetProfileString(kSection, entry, QString());
    if (value.isEmpty() || value == kUnset)
        return DefaultPath(defaultFile);
    return value.toStdString();
}

// Lines of a list file as text mode reads them: a carriage return before the
// line feed is not part of the line.
class ListFile {
public:
    explicit ListFile(const std::string& path)
        : in_(path, std::ios::binary)
    {
    }
    bool IsOpen() const { return in_.is_open(); }
    bool Next(std::string* line)
    {
        // A last line without a line feed is still delivered; false comes only when nothing is
        // left to read.
        if (!std::getline(in_, *line))
            return false;
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        return true;
    }

private:
    std::ifstream in_;
};

// Two characters are required because the callers take the name from position 2; a line of just
// those two gives an empty name.
bool IsNameLine(const std::string& line)
{
    return line.size() >= 2 && line[0] == '#';
}

// Position of the ">" that ends the code and of the "<" after it in a code
// line, within the list format's limits.
bool CodeLineMarks(const std::string& line, std::size_t maxGt, std::size_t ltFrom, std::size_t* gt, std::size_t* lt)
{
    *gt = line.find('>', 1);
    // In "<2451> +proj=longlat <>" the ">" is at 5 and the closing "<" at 21. A limit of 8 admits
    // codes of seven characters, a limit of 7 only six.
    if (*gt == std::string::npos || *gt > maxGt)
        return false;
    *lt = line.find('<', *gt + ltFrom);
    return *lt != std::string::npos && *lt <= 255;
}

} // namespace

void SettleCrsListDefaults()
{
    // Passing the unset mark as the default lets one comparison cover both a missing entry and one
    // that stores the mark.
    if (platform::GetProfileString(kSection, "EPSGFile", kUnset) == kUnset)
        platform::WriteProfileString(kSection, "EPSGFile", QString::fromStdString(DefaultPath("csv/epsg")));
    if (platform::GetProfileString(kSection, "WKTFile", kUnset) == kUnset) {
        platform::WriteProfileString(kSection, "WKTFile", QString::fromStdString(DefaultPath("csv/esri_epsg.wkt")));
        platform::WriteProfileString(kSection, "WKTEXTRAFile",
                                     QString::fromStdString(DefaultPath("csv/esri_extra.wkt")));
    }
}

std::string EpsgListPath()
{
    return ProfilePath("EPSGFile", "csv/epsg");
}

std::string EsriWktListPath()
{
    return ProfilePath("WKTFile", "csv/esri_epsg.wkt");
}

bool AddMatchingEntries(const std::string& path, const std::string& filter, std::vector<std::string>* entries)
{
    ListFile file(path);
    if (!file.IsOpen())
        return false;
    std::string line;
    std::string codeLine;
    while (file.Next(&line)) {
        if (!IsNameLine(line))
            continue;
        const std::string name = line.substr(2);
        if (!file.Next(&codeLine))
            break;
        if (name.size() > 254)
            continue;
        std::size_t gt = 0, lt = 0;
        if (!CodeLineMarks(codeLine, 8, 1, &gt, &lt))
            continue;
        // A code is looked up as users know systems by it ("4267").
        const std::string code = codeLine.substr(1, gt - 1);
        // An empty filter is found in every name, so it lists all usable entries. The code, in
        // contrast, must match as a whole.
        if (name.find(filter) == std::string::npos && code != filter)
            continue;
        entries->push_back(code + " " + name);
    }
    return true;
}

bool GetProj4OfCode(const std::string& path, const std::string& code, std::string* proj4)
{
    ListFile file(path);
    if (!file.IsOpen())
        return false;
    // The brackets make the whole code count: "<245>" does not match a line that starts with
    // "<2451>".
    const std::string key = "<" + code + ">";
    std::string line;
    while (file.Next(&line)) {
        if (line.size() < 2 || line[0] == '#' || line.compare(0, key.size(), key) != 0)
            continue;
        std::size_t gt = 0, lt = 0;
        // With ">" at 5 and "<" at 21, the copy below runs from 6 to 19, leading blank included.
        // When "<" follows ">" directly, as in "<2451><>", the text is empty.
        if (!CodeLineMarks(line, 8, 1, &gt, &lt))
            continue;
        // From after ">" up to the blank before "<>", which is left out.
        const std::size_t end = lt > gt + 1 ? lt - 1 : gt + 1;
        *proj4 = line.substr(gt + 1, end - (gt + 1));
        // The first usable line wins; a line with the right code but bad marks lets the search go
        // on.
        break;
    }
    return true;
}

std::string CodeTextOfEntry(const std::string& entry)
{
    const std::size_t blank = entry.size() > 1 ? entry.find(' ', 1) : std::string::npos;
    if (blank != std::string::npos && blank <= 7)
        return entry.substr(0, blank);
    return entry;
}

int EpsgOfEntry(const std::string& entry)
{
    const std::string code = CodeTextOfEntry(entry);
    // Only the leading digits count: a sign or blank gives no code.
    return !code.empty() && code[0] >= '0' && code[0] <= '9' ? platform::LeadingInteger(code) : 0;
}

bool FindEpsgByProj4(const std::string& path, const std::string& proj4, std::vector<std::string>* entries,
                     int* firstCode)
{
    ListFile file(path);
    if (!file.IsOpen())
        return false;
    bool found = false;
    std::string name;
    std::string line;
    while (file.Next(&line)) {
        if (line.size() < 2)
            continue;
        // The name is kept until the next name line, so it goes with each code line that follows
        // it.
        if (line[0] == '#') {
            name = line.substr(2);
            continue;
        }
        std::size_t gt = 0, lt = 0;
        // The distance of three keeps the compared length from going below zero. With ">" at 5 and
        // "<" at 21, the 13 characters from position 7 are compared, so `proj4` must come without
        // surrounding blanks.
        if (!CodeLineMarks(line, 7, 2, &gt, &lt) || lt < gt + 3)
            continue;
        // Between the blank after ">" and the blank before "<".
        if (line.compare(gt + 2, lt - 1 - (gt + 2), proj4) != 0)
            continue;
        const std::size_t open = line.find('<');
        if (open == std::string::npos || open > 8)
            continue;
        const std::size_t close = line.find('>', open + 1);
        if (close == std::string::npos || close > 255 || close - open - 1 > 11)
            continue;
        const std::string code = line.substr(open + 1, close - open - 1);
        entries->push_back(code + " " + name);
        // Written for the first match only; without a match the caller's value stays as it was.
        if (!found)
            *firstCode = platform::LeadingInteger(code);
        found = true;
    }
    return found;
}

bool FindEsriCode(const std::string& path, const std::string& key, int* epsg)
{
    ListFile file(path);
    if (!file.IsOpen())
        return false;
    std::string line;
    while (file.Next(&line)) {
        if (line.size() < 2 || line[0] == '#')
            continue;
        const std::size_t first = line.find(',', 1);
        if (first == std::string::npos || first > 11)
            continue;
        // The field ends at the first comma after the code, which in WKT follows the quoted name.
        // A key that itself contains a comma can therefore never match.
        const std::size_t second = line.find(',', first + 1);
        if (second == std::string::npos || second - first - 1 > 127)
            continue;
        if (line.compare(first + 1, second - first - 1, key) == 0) {
            *epsg = platform::LeadingInteger(line.substr(0, first));
            return true;
        }
    }
    return false;
}
