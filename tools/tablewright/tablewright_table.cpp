#include "tools/tablewright/tablewright_table.h"

#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "platform/system/text_codec.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_outputs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace tablewright {
namespace {

std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool IsNumeric(DBFFieldType type)
{
    return type == FTInteger || type == FTDouble;
}

// The longest beginning of UTF-8 text within `width` bytes, whole characters only.
std::string ToTableText(platform::DbfEncoding encoding, const std::string& utf8, std::size_t width)
{
    return toolcommon::TableText(encoding, utf8, width);
}

// Whether the text is a plain decimal (an optional minus, digits, and
// optionally a point and more digits); *fraction gets the digits after the
// point, -1 without one.
bool ReadPlainNumber(const std::string& text, int* fraction)
{
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digitsStart)
        return false;
    *fraction = -1;
    if (i < text.size() && text[i] == '.') {
        const std::size_t first = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == first)
            return false;
        *fraction = static_cast<int>(i - first);
    }
    return i == text.size();
}

bool IsPlainNumber(const std::string& text)
{
    int fraction = 0;
    return ReadPlainNumber(text, &fraction);
}

// A number text already in the form a table stores for these decimals is
// kept byte for byte: that way a value read and not edited is written back
// as it was, whatever its size.
bool IsStoredNumberForm(const std::string& text, int decimals)
{
    int fraction = 0;
    if (!ReadPlainNumber(text, &fraction))
        return false;
    return fraction < 0 ? decimals <= 0 : decimals > 0 && fraction == decimals;
}

// An edited numeric cell as the table stores it: 64-bit integers without
// decimals, otherwise the double printed with the field's decimals.
std::string NumberTextFor(const std::string& text, int decimals)
{
    if (IsStoredNumberForm(text, decimals))
        return text;
    char buffer[400];
    if (decimals <= 0) {
        errno = 0;
        char* end = nullptr;
        const long long whole = std::strtoll(text.c_str(), &end, 10);
        if (errno == 0 && end != text.c_str() && (*end == '\0' || *end == '.'))
            return std::to_string(whole);
        const double value = std::strtod(text.c_str(), nullptr);
        std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value));
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 100), std::strtod(text.c_str(), nullptr));
    return buffer;
}

// The text a numeric cell is stored as, or false when it does not fit the
// field. A number that another program stored with fewer decimals than its
// field (1234567.89 in N(10,3)) does not fit once reformatted, but fits as
// it stands, and a cell left alone is written back so.
bool StoredNumberFor(const std::string& number, int width, int decimals, std::string* stored)
{
    *stored = NumberTextFor(number, decimals);
    if (static_cast<int>(stored->size()) <= width)
        return true;
    if (IsPlainNumber(number) && static_cast<int>(number.size()) <= width) {
        *stored = number;
        return true;
    }
    return false;
}

std::string RightJustified(const std::string& text, int width)
{
    if (static_cast<int>(text.size()) >= width)
        return text;
    return std::string(width - text.size(), ' ') + text;
}

// Logical cells hold the code of their character; a lone letter typed in
// is taken as itself.
char LogicalCharFor(const std::string& text)
{
    const int code = std::atoi(text.c_str());
    if (code > 0 && code < 256)
        return static_cast<char>(code);
    if (text.size() == 1 && (text[0] < '0' || text[0] > '9'))
        return text[0];
    return ' ';
}

constexpr const char* kTemporaryMark = ".tw";

// A hidden file beside `path` of the form ".<stem>.tw<pid>-<n>.<extension>":
// the process id lets a later save tell a killed save's leftovers from the
// files of a save still running elsewhere.
std::string TemporaryPathBeside(const std::string& path, const char* extension)
{
    static int counter = 0;
    const std::filesystem::path target(path);
    const std::string name = "." + target.stem().string() + kTemporaryMark + std::to_string(::getpid()) + "-"
        + std::to_string(++counter) + "." + extension;
    return (target.parent_path() / name).string();
}

bool ProcessIsGone(long pid)
{
    return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Leftovers of a save of this table that was killed: the same stem, a
// process that no longer runs (or this one, which has no save under way).
void RemoveStaleTemporaries(const std::string& path)
{
    const std::filesystem::path target(path);
    const std::string prefix = "." + target.stem().string() + kTemporaryMark;
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* digits = name.c_str() + prefix.size();
        char* dash = nullptr;
        const long pid = std::strtol(digits, &dash, 10);
        if (dash == digits || *dash != '-')
            continue;
        char* dot = nullptr;
        std::strtol(dash + 1, &dot, 10);
        if (dot == dash + 1 || *dot != '.')
            continue;
        const std::string extension = dot + 1;
        if (extension != "dbf" && extension != "cpg" && extension != "old")
            continue;
        std::error_code ignored;
        if ((pid == ::getpid() || ProcessIsGone(pid)) && it->is_regular_file(ignored) && !it->is_symlink(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}

// The whole text, every write and the close checked.
bool WriteSmallFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string ReadCodePageFile(const std::string& dbfPath)
{
    const std::vector<std::string> found = platform::FindShapeSiblings(dbfPath, "cpg");
    if (found.empty())
        return {};
    std::ifstream in(found.front(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteTableContents(DBFHandle dbf, const TableData& table, const TableFormat& format)
{
    std::vector<FieldDefinition> definitions;
    for (const FieldRow& row : table.fields) {
        FieldDefinition definition = ReadFieldDefinition(row);
        const std::string name = ToTableText(format.encoding, definition.name, 11);
        if (DBFAddField(dbf, name.c_str(), definition.type, definition.width, definition.decimals) < 0)
            return false;
        // shapelib may have adjusted width or decimals; write by what it keeps.
        const int index = static_cast<int>(definitions.size());
        DBFGetFieldInfo(dbf, index, nullptr, &definition.width, &definition.decimals);
        definitions.push_back(definition);
    }
    for (std::size_t r = 0; r < table.records.size(); ++r) {
        const int record = static_cast<int>(r);
        for (std::size_t c = 0; c < definitions.size(); ++c) {
            const int field = static_cast<int>(c);
            const FieldDefinition& definition = definitions[c];
            const std::string text = c < table.records[r].size() ? table.records[r][c] : std::string();
            bool written = true;
            switch (definition.type) {
            case FTInteger:
            case FTDouble: {
                const std::string number = Trimmed(text);
                if (number.empty()) {
                    // As the table stores its NULL numbers: other programs
                    // read either form, but a cell left alone stays as it was.
                    std::string cell(static_cast<std::size_t>(definition.width), format.numericNull);
                    written = DBFWriteAttributeDirectly(dbf, record, field, cell.data());
                    break;
                }
                std::string stored;
                if (!StoredNumberFor(number, definition.width, definition.decimals, &stored))
                    return false;
                std::string cell = RightJustified(stored, definition.width);
                written = DBFWriteAttributeDirectly(dbf, record, field, cell.data());
                break;
            }
            case FTLogical: {
                char value[2] = {LogicalCharFor(Trimmed(text)), '\0'};
                written = DBFWriteAttributeDirectly(dbf, record, field, value);
                break;
            }
            case FTInvalid:
                written = DBFWriteNULLAttribute(dbf, record, field);
                break;
            case FTDate: {
                // shapelib's string writer takes a date field for a number.
                std::string cell = ToTableText(format.encoding, text, static_cast<std::size_t>(definition.width));
                cell.resize(static_cast<std::size_t>(definition.width), ' ');
                written = DBFWriteAttributeDirectly(dbf, record, field, cell.data());
                break;
            }
            default:
                written = DBFWriteStringAttribute(
                    dbf, record, field,
                    ToTableText(format.encoding, text, static_cast<std::size_t>(definition.width)).c_str());
                break;
            }
            if (!written)
                return false;
        }
    }
    return true;
}

// The table's own format, unless it is CP932 and a name or text has no place
// there (𠮷): the table is then saved as UTF-8 with a .cpg saying so, not with '?'.
TableFormat SavedFormat(const TableData& table)
{
    TableFormat format = table.format;
    if (format.encoding != platform::DbfEncoding::Cp932)
        return format;
    std::string out;
    const auto fits = [&](const std::string& utf8) { return platform::Utf8ToCp932(utf8, out); };
    bool all = true;
    for (const FieldRow& row : table.fields)
        all = all && fits(ReadFieldDefinition(row).name);
    for (std::size_t r = 0; all && r < table.records.size(); ++r)
        for (const std::string& cell : table.records[r])
            if (!fits(cell)) {
                all = false;
                break;
            }
    if (!all) {
        format.encoding = platform::DbfEncoding::Utf8;
        format.languageDriver = 0;
        format.codePage = toolcommon::kUtf8CodePage;
    }
    return format;
}

// Every write and the close are checked: shapelib writes the last record
// and the header inside DBFClose and says nothing when that fails.
bool WriteTableFile(const std::string& path, const TableData& table, const TableFormat& format)
{
    platform::ShapeWriteCheck check;
    const std::string languageDriver = "LDID/" + std::to_string(format.languageDriver);
    platform::DbfKeeper dbf(DBFCreateLL(path.c_str(), languageDriver.c_str(), check.Hooks()));
    if (!dbf)
        return false;
    const bool written = WriteTableContents(dbf.get(), table, format);
    dbf.reset();
    return written && !check.Failed();
}

} // namespace

const char* FieldTypeWord(DBFFieldType type)
{
    switch (type) {
    case FTString:
        return "Character";
    case FTInteger:
    case FTDouble:
        return "Numberic";
    case FTLogical:
        return "Logical";
    case FTDate:
        return "Date";
    default:
        return "NULL";
    }
}

FieldDefinition ReadFieldDefinition(const FieldRow& row)
{
    FieldDefinition definition;
    definition.name = row.name;
    definition.width = std::atoi(row.width.c_str());
    definition.decimals = std::atoi(row.decimals.c_str());
    if (row.type == "Character")
        definition.type = FTString;
    else if (row.type == "Logical")
        definition.type = FTLogical;
    else if (row.type == "Date")
        definition.type = FTDate;
    else if (row.type == "NULL")
        definition.type = FTInvalid;
    else
        definition.type = definition.decimals > 0 ? FTDouble : FTInteger;
    return definition;
}

bool LoadDbfTable(const std::string& path, TableData& table)
{
    platform::DbfKeeper dbf(DBFOpen(path.c_str(), "rb"));
    if (!dbf)
        return false;
    TableData loaded;
    loaded.format.encoding = platform::DbfTextEncoding(dbf.get());
    loaded.format.languageDriver = dbf->iLanguageDriver;
    loaded.format.codePage = ReadCodePageFile(path);
    bool nullSeen = false;
    const int fields = DBFGetFieldCount(dbf.get());
    // A damaged header may claim more records than the file holds; only
    // those present are read.
    const int records = platform::DbfRecordsInFile(dbf.get());
    std::vector<DBFFieldType> types;
    for (int f = 0; f < fields; ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(dbf.get(), f, name, &width, &decimals);
        types.push_back(type);
        loaded.fields.push_back({platform::DbfDisplayText(loaded.format.encoding, name), FieldTypeWord(type),
                                 std::to_string(width), std::to_string(decimals)});
    }
    loaded.records.reserve(static_cast<std::size_t>(records));
    for (int k = 0; k < records; ++k) {
        std::vector<std::string> cells;
        cells.reserve(types.size());
        for (int f = 0; f < fields; ++f) {
            if (IsNumeric(types[f])) {
                const char* stored = DBFReadStringAttribute(dbf.get(), k, f);
                if (DBFIsAttributeNULL(dbf.get(), k, f)) {
                    if (!nullSeen && stored)
                        loaded.format.numericNull = stored[0] == '*' ? '*' : ' ';
                    nullSeen = true;
                    stored = "";
                }
                cells.push_back(Trimmed(stored ? stored : ""));
            } else if (types[f] == FTLogical) {
                const char* stored = DBFReadLogicalAttribute(dbf.get(), k, f);
                const unsigned char first = stored ? static_cast<unsigned char>(stored[0]) : 0;
                cells.push_back(first == 0 || first == ' ' ? std::string() : std::to_string(first));
            } else {
                const char* stored = DBFReadStringAttribute(dbf.get(), k, f);
                cells.push_back(platform::DbfDisplayText(loaded.format.encoding, stored ? stored : ""));
            }
        }
        loaded.records.push_back(std::move(cells));
    }
    table = std::move(loaded);
    return true;
}

bool WriteDbfTable(const std::string& path, const TableData& table)
{
    RemoveStaleTemporaries(path);
    const std::string temporary = TemporaryPathBeside(path, "dbf");
    const std::string cpgTemporary = TemporaryPathBeside(path, "cpg");
    std::error_code ignored;
    const auto removeTemporaries = [&] {
        std::filesystem::remove(temporary, ignored);
        std::filesystem::remove(cpgTemporary, ignored);
    };
    const TableFormat format = SavedFormat(table);
    const bool withCpg = !format.codePage.empty();
    if (!WriteTableFile(temporary, table, format) || (withCpg && !WriteSmallFile(cpgTemporary, format.codePage))) {
        removeTemporaries();
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        removeTemporaries();
        return false;
    }
    const std::string cpg = platform::ShapeSiblingPath(path, "cpg", platform::SiblingCase::Lower);
    if (!withCpg) {
        // A .cpg left by another table under this name would misname this one's text.
        if (std::filesystem::exists(cpg, ignored))
            return std::filesystem::remove(cpg, ignored);
        return true;
    }
    if (::rename(cpgTemporary.c_str(), cpg.c_str()) != 0) {
        removeTemporaries();
        return false;
    }
    return true;
}

std::string NumberThatDoesNotFit(const TableData& table)
{
    for (std::size_t c = 0; c < table.fields.size(); ++c) {
        const FieldDefinition definition = ReadFieldDefinition(table.fields[c]);
        if (!IsNumeric(definition.type))
            continue;
        for (std::size_t r = 0; r < table.records.size(); ++r) {
            const std::string number = c < table.records[r].size() ? Trimmed(table.records[r][c]) : std::string();
            std::string stored;
            if (number.empty() || StoredNumberFor(number, definition.width, definition.decimals, &stored))
                continue;
            return "フィールド「" + definition.name + "」のレコード " + std::to_string(r + 1) + " の数値「" + number +
                   "」は、幅 " + std::to_string(definition.width) + "・小数 " + std::to_string(definition.decimals) +
                   " 桁のフィールドに収まりません。値を直してから保存してください。";
        }
    }
    return {};
}

std::string BackupPathOf(const std::string& path)
{
    return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "old";
}

SaveResult SaveDbfTableOverwrite(const std::string& path, const TableData& table)
{
    RemoveStaleTemporaries(path);
    const std::string backup = BackupPathOf(path);
    const std::string temporary = TemporaryPathBeside(path, "old");
    std::error_code error;
    std::filesystem::copy_file(path, temporary, std::filesystem::copy_options::overwrite_existing, error);
    if (error || ::rename(temporary.c_str(), backup.c_str()) != 0) {
        std::filesystem::remove(temporary, error);
        return SaveResult::BackupFailed;
    }
    return WriteDbfTable(path, table) ? SaveResult::Saved : SaveResult::WriteFailed;
}

std::string ReformatDecimals(const std::string& text, int decimals)
{
    if (decimals < 0)
        return text;
    const std::string number = Trimmed(text);
    if (number.empty())
        return number;
    if (decimals == 0) {
        errno = 0;
        const long long whole = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == 0)
            return std::to_string(whole);
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(std::strtod(number.c_str(), nullptr)));
        return buffer;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 100), std::strtod(number.c_str(), nullptr));
    return buffer;
}

} // namespace tablewright
