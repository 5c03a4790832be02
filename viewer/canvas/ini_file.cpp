/*
 * Reads and writes values in an INI text file kept in CP932, while callers pass and receive UTF-8.
 * A lookup converts the names, reads the whole file, splits it into lines, finds the section's
 * range and then the key's line in it. A write does the same, changes the list of lines and saves
 * all of them. The text is not kept between calls, so each one sees the file as it is on disk.
 * Binary data travels as hex text with a checksum, through the same string functions.
 */
#include "viewer/canvas/ini_file.h"

#include "platform/text_codec.h"
#include "platform/number_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace {

// Joining text and eol of all lines gives back the exact bytes of the file, so lines that a write
// does not touch keep their content and their kind of line end.
struct Line {
    std::string text; // CP932, without its line end
    std::string eol;  // "\r\n", "\n" or "" for a last line without one
};

using Lines = std::vector<Line>;

// Added lines get this ending even where the other lines of the file end in "\n" alone.
constexpr const char* kNewLine = "\r\n";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Works on bytes: a space or a tab is below every CP932 trail byte, so half a character is never
// cut off.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Length in bytes of the CP932 character starting at i.
std::size_t CharLength(std::string_view text, std::size_t i)
{
    // A lead byte that ends the text counts as one byte, so that loops adding this length never
    // step past the end.
    return platform::IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Single-byte letters folded to lower case; the trail byte of a two-byte
// character can look like a letter and must stay as it is.
std::string Fold(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = CharLength(text, i);
        // For example ア is 0x83 0x41, and its second byte equals 'A'; it arrives here with n == 2
        // and is copied unchanged.
        if (n == 1 && text[i] >= 'A' && text[i] <= 'Z')
            out += static_cast<char>(text[i] - 'A' + 'a');
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Both names must already be CP932, because Fold steps through them by that encoding.
    return Fold(a) == Fold(b);
}

// The name of a "[section]" line. A "]" is searched character by character
// because the trail byte of a two-byte character (マ is 0x83 0x5D) can be one.
std::optional<std::string_view> SectionName(std::string_view line)
{
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    text.remove_prefix(1);
    std::size_t i = 0;
    while (i < text.size() && text[i] != ']')
        i += CharLength(text, i);
    // Text after the "]" is ignored, and without a "]" the rest of the line is the name: "[ Map ]
    // x" and "[Map" both give "Map".
    return Trim(text.substr(0, i));
}

// The views point into the line given to EntryOf, so they hold only while that text lives and is
// not changed.
struct Entry {
    std::string_view key;
    std::string_view value;
    std::size_t valueStart = 0; // offset just after the "="
};

// '=' is below every CP932 trail byte, so a plain search is safe.
std::optional<Entry> EntryOf(std::string_view line)
{
    // The first "=" divides the line: "a=b=c" has the key "a" and the value "b=c". A leading ";"
    // has no special meaning here, so ";a=1" has the key ";a".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    Entry entry;
    entry.key = Trim(line.substr(0, eq));
    entry.value = Trim(line.substr(eq + 1));
    entry.valueStart = eq + 1;
    // One matching pair of quotes is dropped after trimming, which is how a value can keep blanks
    // at its ends. The size test stops a lone quote from counting as both ends of a pair.
    if (entry.value.size() >= 2 && (entry.value.front() == '"' || entry.value.front() == '\'')
        && entry.value.back() == entry.value.front())
        entry.value = entry.value.substr(1, entry.value.size() - 2);
    return entry;
}

// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. A line end at the end of the file adds no empty line
// after it, and empty input gives no lines.
Lines SplitLines(const std::string& bytes)
{
    Lines lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t nl = bytes.find('\n', start);
        Line line;
        if (nl == std::string::npos) {
            line.text = bytes.substr(start);
            start = bytes.size();
        } else {
            std::size_t end = nl;
            // On an empty line end equals start, and looking back would leave the line, or the
            // buffer when the file begins with "\n".
            if (end > start && bytes[end - 1] == '\r')
                --end;
            line.text = bytes.substr(start, end - start);
            line.eol = bytes.substr(end, nl + 1 - end);
            start = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The file's bytes; nullopt when it exists but cannot be read. A missing
// file reads as empty.
std::optional<std::string> ReadBytes(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    QFile file(QString::fromStdString(path));
    // The difference between empty and nullopt matters to the writers: a missing file is created
    // by the first write, while one that cannot be opened makes the write fail before anything is
    // replaced.
    if (!file.exists())
        return std::string();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool WriteBytes(const std::string& path, const Lines& lines)
{
    std::string bytes;
    for (const Line& line : lines)
        bytes += line.text + line.eol;
    // QSaveFile writes to a temporary file and puts it in place of the old one only in commit, so
    // a write that fails halfway leaves the old settings as they were.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A text for the file: CP932 and on one line.
std::optional<std::string> FileText(std::string_view utf8)
{
    // A line break inside a name or value would be saved as a further line, which the next read
    // could take for an entry or a header.
    if (utf8.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    std::string cp932;
    if (!platform::Utf8ToCp932(utf8, cp932))
        return std::nullopt;
    return cp932;
}

// The entries are the lines from header + 1 up to, but not including, end. Both are indexes into
// the list, so adding or removing lines makes end out of date.
struct Section {
    std::size_t header = 0; // index of the "[section]" line
    std::size_t end = 0;    // index of the next header, or the line count
};

// Of several sections with the same name only the first is found; keys in the later ones are not
// looked up.
std::optional<Section> FindSection(const Lines& lines, std::string_view name)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto found = SectionName(lines[i].text);
        if (!found || !SameName(*found, name))
            continue;
        Section section{i, i + 1};
        // With the lines "[A]", "x=1", "[B]", section A gets header 0 and end 2; the last section
        // runs to the line count.
        while (section.end < lines.size() && !SectionName(lines[section.end].text))
            ++section.end;
        return section;
    }
    return std::nullopt;
}

// The first of several equal keys wins, and reading, replacing and deleting all act on that same
// line.
std::optional<std::size_t> FindKey(const Lines& lines, const Section& section, std::string_view key)
{
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        const auto entry = EntryOf(lines[i].text);
        if (entry && SameName(entry->key, key))
            return i;
    }
    return std::nullopt;
}

// Where new keys of the section go: after its last line that is not blank,
// so that the blank lines separating it from the next section stay there.
std::size_t InsertPoint(const Lines& lines, const Section& section)
{
    // With the header at 0, "a=1" at 1 and a blank line at 2, the result is 2. A section without
    // entries gives the line just below its header.
    std::size_t at = section.header + 1;
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        if (!Trim(lines[i].text).empty())
            at = i + 1;
    }
    return at;
}

void InsertLines(Lines& lines, std::size_t at, const std::vector<std::string>& texts)
{
    // A last line without a line end would run into the added one: "b=2" and "c=3" would become
    // "b=2c=3".
    if (at > 0 && lines[at - 1].eol.empty())
        lines[at - 1].eol = kNewLine;
    std::vector<Line> added;
    for (const std::string& text : texts)
        added.push_back({text, kNewLine});
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

// Value bytes of the key, or nullopt when the file, section or key is absent.
std::optional<std::string> RawValue(const std::string& path, std::string_view section, std::string_view key)
{
    const auto fileSection = FileText(section);
    const auto fileKey = FileText(key);
    if (!fileSection || !fileKey)
        return std::nullopt;
    const auto bytes = ReadBytes(path);
    if (!bytes || bytes->empty())
        return std::nullopt;
    const Lines lines = SplitLines(*bytes);
    const auto found = FindSection(lines, *fileSection);
    if (!found)
        return std::nullopt;
    const auto index = FindKey(lines, *found, *fileKey);
    if (!index)
        return std::nullopt;
    // The value is copied because the view points into the local list of lines, which is gone
    // after the return.
    return std::string(EntryOf(lines[*index].text)->value);
}

// At most `limit` bytes, never half a two-byte character.
std::string CutAtCharacter(const std::string& text, std::size_t limit)
{
    // With a limit of 3 and two two-byte characters, the second would reach 4, so only the first 2
    // bytes are returned.
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t n = CharLength(text, end);
        if (end + n > limit)
            break;
        end += n;
    }
    return text.substr(0, end);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Takes the value from the file or else the default, cuts it in CP932 and only then converts it to
// UTF-8. The limit therefore counts CP932 bytes, and the text in out can be longer than that.
BOOL CIniFile::GetString(std::string_view section, std::string_view key, std::string& out,
                         std::string_view defaultText, int bufferSize) const
{
    const int size = bufferSize > 0 ? bufferSize : BufferSize;
    // One byte of the size is held back, as for a closing zero: a size of 10 leaves 9 bytes, and a
    // size of 1 leaves an empty text.
    const std::size_t limit = size > 1 ? static_cast<std::size_t>(size - 1) : 0;
    std::string value;
    if (const auto raw = RawValue(Path, section, key)) {
        value = *raw;
    } else {
        // The default is cut like a value read from the file.
        std::string_view fallback = defaultText;
        // Only blanks at the end of the default go; those at its start stay, unlike in a value
        // from the file.
        while (!fallback.empty() && IsBlank(fallback.back()))
            fallback.remove_suffix(1);
        std::string cp932;
        // A default that CP932 cannot express has no length in CP932 bytes, so it is returned
        // without being cut.
        if (!platform::Utf8ToCp932(fallback, cp932)) {
            out.assign(fallback);
            return TRUE;
        }
        value = cp932;
    }
    value = CutAtCharacter(value, limit);
    if (!platform::Cp932ToUtf8(value, out)) {
        // Bytes that are not CP932 cannot be shown as text; the default stands.
        out.assign(defaultText);
    }
    return TRUE;
}

// The default is used only when RawValue finds nothing; a key that is present goes to
// LeadingInteger whatever its text is.
int CIniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const auto raw = RawValue(Path, section, key);
    return raw ? platform::LeadingInteger(*raw) : defaultValue;
}

double CIniFile::GetDouble(std::string_view section, std::string_view key, double defaultValue) const
{
    std::string text;
    // The default takes the same way through text as a stored value, so it comes back as precisely
    // as FixedText writes it, not necessarily bit for bit.
    GetString(section, key, text, platform::FixedText(defaultValue, 6));
    return platform::LeadingDecimal(text);
}

// Adds to names without clearing it, in file order and with repeated sections repeated. Names that
// are not valid CP932 are left out, and an unreadable file adds nothing.
void CIniFile::GetSectionNames(std::vector<std::string>& names) const
{
    const auto bytes = ReadBytes(Path);
    if (!bytes)
        return;
    for (const Line& line : SplitLines(*bytes)) {
        const auto name = SectionName(line.text);
        std::string utf8;
        if (name && platform::Cp932ToUtf8(*name, utf8))
            names.push_back(utf8);
    }
}

// Reads what WriteStruct stores: two hex digits per byte, then two for the checksum. The data is
// written only after length, digits and checksum have all passed, so a FALSE leaves the caller's
// defaults intact.
BOOL CIniFile::GetStruct(std::string_view section, std::string_view key, void* data, UINT size) const
{
    // The length must fit exactly: a size of 2 needs 6 characters, which also rejects data saved
    // from a structure of another size.
    const auto raw = RawValue(Path, section, key);
    if (!raw || raw->size() != 2 * static_cast<std::size_t>(size) + 2)
        return FALSE;
    std::vector<BYTE> bytes(size + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit((*raw)[2 * i]);
        const int low = HexDigit((*raw)[2 * i + 1]);
        if (high < 0 || low < 0)
            return FALSE;
        bytes[i] = static_cast<BYTE>(high * 16 + low);
    }
    // The sum is kept to 8 bits: the bytes 01 FF add up to 0x100 and leave 00, so the stored text
    // is "01FF00".
    BYTE sum = 0;
    for (UINT i = 0; i < size; ++i)
        sum = static_cast<BYTE>(sum + bytes[i]);
    if (sum != bytes[size])
        return FALSE;
    if (size > 0)
        std::copy(bytes.begin(), bytes.begin() + size, static_cast<BYTE*>(data));
    return TRUE;
}

BOOL CIniFile::GetFileStatus(IniFileStatus& status) const
{
    if (Path.empty())
        return FALSE;
    const QFileInfo info(QString::fromStdString(Path));
    if (!info.exists())
        return FALSE;
    // Some file systems record no creation time; the time of the last metadata change then stands
    // in for it.
    status.Created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    status.Modified = info.lastModified();
    status.Accessed = info.lastRead();
    status.Size = info.size();
    status.Attributes = info.isWritable() ? 0 : IniFileReadOnly;
    status.FullName = info.absoluteFilePath().toStdString();
    return TRUE;
}

// Replaces the value of an existing key, adds the key to an existing section, or appends a new
// section with the key at the end of the file. All three texts are converted before the file is
// read, so one that cannot be stored changes nothing.
BOOL CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view text)
{
    const auto fileSection = FileText(section);
    const auto fileKey = FileText(key);
    const auto fileValue = FileText(text);
    if (!fileSection || !fileKey || !fileValue || fileKey->empty())
        return FALSE;
    const auto bytes = ReadBytes(Path);
    if (!bytes)
        return FALSE;
    Lines lines = SplitLines(*bytes);
    const auto found = FindSection(lines, *fileSection);
    if (!found) {
        InsertLines(lines, lines.size(), {"[" + *fileSection + "]", *fileKey + "=" + *fileValue});
    } else if (const auto index = FindKey(lines, *found, *fileKey)) {
        // Only the value changes: the key keeps its spelling and spacing.
        Line& line = lines[*index];
        // Everything after the "=" is replaced, blanks and quotes included: "Key = old" becomes
        // "Key =new". The line end is held apart in eol and stays.
        line.text = line.text.substr(0, EntryOf(line.text)->valueStart) + *fileValue;
    } else {
        InsertLines(lines, InsertPoint(lines, *found), {*fileKey + "=" + *fileValue});
    }
    return WriteBytes(Path, lines) ? TRUE : FALSE;
}

BOOL CIniFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

BOOL CIniFile::WriteDouble(std::string_view section, std::string_view key, double value)
{
    return WriteString(section, key, platform::FixedText(value, 6));
}

// Replaces all entries of a section by a list in which each entry ends with a zero, as in
// "a=1\0b=2\0\0". An empty list leaves just the header.
BOOL CIniFile::WriteSection(std::string_view section, std::string_view entries)
{
    const auto fileSection = FileText(section);
    if (!fileSection)
        return FALSE;
    std::vector<std::string> texts;
    while (!entries.empty()) {
        const std::size_t zero = entries.find('\0');
        // Without a further zero, substr takes all that is left, so the last entry counts even
        // when nothing closes it.
        const std::string_view entry = entries.substr(0, zero);
        if (entry.empty())
            break;
        const auto text = FileText(entry);
        if (!text)
            return FALSE;
        texts.push_back(*text);
        if (zero == std::string_view::npos)
            break;
        entries.remove_prefix(zero + 1);
    }
    const auto bytes = ReadBytes(Path);
    if (!bytes)
        return FALSE;
    Lines lines = SplitLines(*bytes);
    const auto found = FindSection(lines, *fileSection);
    if (!found) {
        texts.insert(texts.begin(), "[" + *fileSection + "]");
        InsertLines(lines, lines.size(), texts);
    } else {
        const std::size_t keep = InsertPoint(lines, *found);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found->header + 1),
                    lines.begin() + static_cast<std::ptrdiff_t>(keep));
        InsertLines(lines, found->header + 1, texts);
    }
    return WriteBytes(Path, lines) ? TRUE : FALSE;
}

// The checksum must be formed just as GetStruct does it, or stored data would no longer be
// accepted.
BOOL CIniFile::WriteStruct(std::string_view section, std::string_view key, const void* data, UINT size)
{
    static const char digits[] = "0123456789ABCDEF";
    const BYTE* bytes = static_cast<const BYTE*>(data);
    std::string text;
    BYTE sum = 0;
    for (UINT i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
        sum = static_cast<BYTE>(sum + bytes[i]);
    }
    text += digits[sum >> 4];
    text += digits[sum & 0xF];
    return WriteString(section, key, text);
}

// A section or key that is not there counts as success, and the file is then not rewritten.
BOOL CIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const auto fileSection = FileText(section);
    const auto fileKey = FileText(key);
    if (!fileSection || !fileKey)
        return FALSE;
    const auto bytes = ReadBytes(Path);
    if (!bytes)
        return FALSE;
    Lines lines = SplitLines(*bytes);
    const auto found = FindSection(lines, *fileSection);
    if (!found)
        return TRUE;
    const auto index = FindKey(lines, *found, *fileKey);
    if (!index)
        return TRUE;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return WriteBytes(Path, lines) ? TRUE : FALSE;
}
