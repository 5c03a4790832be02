#include "viewer/layer/ini_file.h"

#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <optional>

namespace {

struct Line {
    std::string text; // CP932, without its line end
    std::string eol;  // "\r\n", "\n" or "" for a last line without one
};

using Lines = std::vector<Line>;

constexpr const char* kNewLine = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The file is kept in the encoding it was found in. A file written by an
// editor in UTF-8 is taken as UTF-8 when it could not be CP932 (or begins
// with the UTF-8 mark); a new or empty file is CP932.
enum class Encoding { Cp932, Utf8 };

struct IniText {
    Encoding encoding = Encoding::Cp932;
    bool bom = false; // the UTF-8 mark stood before the first line
    Lines lines;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Length in bytes of the character starting at i.
std::size_t CharLength(std::string_view text, std::size_t i, Encoding encoding)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if (encoding == Encoding::Cp932)
        n = platform::IsCp932LeadByte(lead) ? 2 : 1;
    else if (lead >= 0xF0)
        n = 4;
    else if (lead >= 0xE0)
        n = 3;
    else if (lead >= 0xC0)
        n = 2;
    return i + n <= text.size() ? n : 1;
}

// Single-byte letters folded to lower case; the trail byte of a two-byte
// character can look like a letter and must stay as it is.
std::string Fold(std::string_view text, Encoding encoding)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = CharLength(text, i, encoding);
        if (n == 1 && text[i] >= 'A' && text[i] <= 'Z')
            out += static_cast<char>(text[i] - 'A' + 'a');
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b, Encoding encoding)
{
    return Fold(a, encoding) == Fold(b, encoding);
}

// The name of a "[section]" line. A "]" is searched character by character
// because the trail byte of a two-byte character (マ is 0x83 0x5D) can be one.
std::optional<std::string_view> SectionName(std::string_view line, Encoding encoding)
{
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    text.remove_prefix(1);
    std::size_t i = 0;
    while (i < text.size() && text[i] != ']')
        i += CharLength(text, i, encoding);
    return Trim(text.substr(0, i));
}

struct Entry {
    std::string_view key;
    std::string_view value;
    std::size_t valueStart = 0; // offset just after the "="
};

// '=' is below every CP932 trail byte, so a plain search is safe.
std::optional<Entry> EntryOf(std::string_view line)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    Entry entry;
    entry.key = Trim(line.substr(0, eq));
    entry.value = Trim(line.substr(eq + 1));
    entry.valueStart = eq + 1;
    if (entry.value.size() >= 2 && (entry.value.front() == '"' || entry.value.front() == '\'')
        && entry.value.back() == entry.value.front())
        entry.value = entry.value.substr(1, entry.value.size() - 2);
    return entry;
}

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

bool IsUtf8(std::string_view bytes)
{
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

// CP932 text with Japanese in it is almost never valid UTF-8 (its lead bytes
// 0x81-0x9F are UTF-8 continuation bytes), while UTF-8 katakana often is
// valid CP932; so valid UTF-8 with any multibyte character decides. Plain
// ASCII reads the same either way and stays CP932.
Encoding EncodingOf(std::string_view bytes, bool* bom)
{
    *bom = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom && IsUtf8(bytes.substr(kUtf8Bom.size()));
    if (*bom)
        return Encoding::Utf8;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && IsUtf8(bytes) ? Encoding::Utf8 : Encoding::Cp932;
}

// The file's lines; nullopt when it exists but cannot be read. A missing
// file reads as empty.
std::optional<IniText> Load(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.exists())
        return IniText();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray raw = file.readAll();
    std::string_view bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    IniText text;
    text.encoding = EncodingOf(bytes, &text.bom);
    if (text.bom)
        bytes.remove_prefix(kUtf8Bom.size());
    text.lines = SplitLines(std::string(bytes));
    return text;
}

bool Store(const std::string& path, const IniText& text)
{
    std::string bytes = text.bom ? std::string(kUtf8Bom) : std::string();
    for (const Line& line : text.lines)
        bytes += line.text + line.eol;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A text for the file: in its encoding and on one line.
std::optional<std::string> FileText(std::string_view utf8, Encoding encoding)
{
    if (utf8.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    if (encoding == Encoding::Utf8)
        return IsUtf8(utf8) ? std::optional<std::string>(std::string(utf8)) : std::nullopt;
    std::string cp932;
    if (!platform::Utf8ToCp932(utf8, cp932))
        return std::nullopt;
    return cp932;
}

// Text of the file as UTF-8; false for bytes that are not of its encoding.
bool ToUtf8(std::string_view bytes, Encoding encoding, std::string& utf8)
{
    if (encoding == Encoding::Utf8) {
        if (!IsUtf8(bytes))
            return false;
        utf8.assign(bytes);
        return true;
    }
    return platform::Cp932ToUtf8(bytes, utf8);
}

struct Section {
    std::size_t header = 0; // index of the "[section]" line
    std::size_t end = 0;    // index of the next header, or the line count
};

std::optional<Section> FindSection(const Lines& lines, std::string_view name, Encoding encoding)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto found = SectionName(lines[i].text, encoding);
        if (!found || !SameName(*found, name, encoding))
            continue;
        Section section{i, i + 1};
        while (section.end < lines.size() && !SectionName(lines[section.end].text, encoding))
            ++section.end;
        return section;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const Lines& lines, const Section& section, std::string_view key,
                                   Encoding encoding)
{
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        const auto entry = EntryOf(lines[i].text);
        if (entry && SameName(entry->key, key, encoding))
            return i;
    }
    return std::nullopt;
}

// Where new keys of the section go: after its last line that is not blank,
// so that the blank lines separating it from the next section stay there.
std::size_t InsertPoint(const Lines& lines, const Section& section)
{
    std::size_t at = section.header + 1;
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        if (!Trim(lines[i].text).empty())
            at = i + 1;
    }
    return at;
}

void InsertLines(Lines& lines, std::size_t at, const std::vector<std::string>& texts)
{
    if (at > 0 && lines[at - 1].eol.empty())
        lines[at - 1].eol = kNewLine;
    std::vector<Line> added;
    for (const std::string& text : texts)
        added.push_back({text, kNewLine});
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

struct RawText {
    std::string value; // bytes in the file's encoding
    Encoding encoding = Encoding::Cp932;
};

// Value bytes of the key, or nullopt when the file, section or key is absent.
std::optional<RawText> RawValue(const std::string& path, std::string_view section, std::string_view key)
{
    const auto text = Load(path);
    if (!text || text->lines.empty())
        return std::nullopt;
    const auto fileSection = FileText(section, text->encoding);
    const auto fileKey = FileText(key, text->encoding);
    if (!fileSection || !fileKey)
        return std::nullopt;
    const auto found = FindSection(text->lines, *fileSection, text->encoding);
    if (!found)
        return std::nullopt;
    const auto index = FindKey(text->lines, *found, *fileKey, text->encoding);
    if (!index)
        return std::nullopt;
    return RawText{std::string(EntryOf(text->lines[*index].text)->value), text->encoding};
}

// At most `limit` bytes, never half a character.
std::string CutAtCharacter(const std::string& text, std::size_t limit, Encoding encoding)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t n = CharLength(text, end, encoding);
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

BOOL CIniFile::GetString(std::string_view section, std::string_view key, std::string& out,
                         std::string_view defaultText, int bufferSize) const
{
    const int size = bufferSize > 0 ? bufferSize : BufferSize;
    const std::size_t limit = size > 1 ? static_cast<std::size_t>(size - 1) : 0;
    RawText value;
    if (auto raw = RawValue(Path, section, key)) {
        value = std::move(*raw);
    } else {
        // The default is cut like a value read from the file: as CP932.
        std::string_view fallback = defaultText;
        while (!fallback.empty() && IsBlank(fallback.back()))
            fallback.remove_suffix(1);
        std::string cp932;
        if (!platform::Utf8ToCp932(fallback, cp932)) {
            out.assign(fallback);
            return TRUE;
        }
        value.value = cp932;
    }
    value.value = CutAtCharacter(value.value, limit, value.encoding);
    if (!ToUtf8(value.value, value.encoding, out)) {
        // Bytes that are not of the file's encoding cannot be shown as text; the default stands.
        out.assign(defaultText);
    }
    return TRUE;
}

int CIniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const auto raw = RawValue(Path, section, key);
    return raw ? platform::LeadingInteger(raw->value) : defaultValue;
}

double CIniFile::GetDouble(std::string_view section, std::string_view key, double defaultValue) const
{
    std::string text;
    GetString(section, key, text, platform::FixedText(defaultValue, 6));
    return platform::LeadingDecimal(text);
}

void CIniFile::GetSectionNames(std::vector<std::string>& names) const
{
    const auto text = Load(Path);
    if (!text)
        return;
    for (const Line& line : text->lines) {
        const auto name = SectionName(line.text, text->encoding);
        std::string utf8;
        if (name && ToUtf8(*name, text->encoding, utf8))
            names.push_back(utf8);
    }
}

BOOL CIniFile::GetStruct(std::string_view section, std::string_view key, void* data, UINT size) const
{
    const auto found = RawValue(Path, section, key);
    if (!found || found->value.size() != 2 * static_cast<std::size_t>(size) + 2)
        return FALSE;
    const std::string* raw = &found->value;
    std::vector<BYTE> bytes(size + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit((*raw)[2 * i]);
        const int low = HexDigit((*raw)[2 * i + 1]);
        if (high < 0 || low < 0)
            return FALSE;
        bytes[i] = static_cast<BYTE>(high * 16 + low);
    }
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
    status.Created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    status.Modified = info.lastModified();
    status.Accessed = info.lastRead();
    status.Size = info.size();
    status.Attributes = info.isWritable() ? 0 : IniFileReadOnly;
    status.FullName = info.absoluteFilePath().toStdString();
    return TRUE;
}

BOOL CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view text)
{
    auto file = Load(Path);
    if (!file)
        return FALSE;
    const auto fileSection = FileText(section, file->encoding);
    const auto fileKey = FileText(key, file->encoding);
    const auto fileValue = FileText(text, file->encoding);
    if (!fileSection || !fileKey || !fileValue || fileKey->empty())
        return FALSE;
    Lines& lines = file->lines;
    const auto found = FindSection(lines, *fileSection, file->encoding);
    if (!found) {
        InsertLines(lines, lines.size(), {"[" + *fileSection + "]", *fileKey + "=" + *fileValue});
    } else if (const auto index = FindKey(lines, *found, *fileKey, file->encoding)) {
        // Only the value changes: the key keeps its spelling and spacing.
        Line& line = lines[*index];
        line.text = line.text.substr(0, EntryOf(line.text)->valueStart) + *fileValue;
    } else {
        InsertLines(lines, InsertPoint(lines, *found), {*fileKey + "=" + *fileValue});
    }
    return Store(Path, *file) ? TRUE : FALSE;
}

BOOL CIniFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

BOOL CIniFile::WriteDouble(std::string_view section, std::string_view key, double value)
{
    return WriteString(section, key, platform::FixedText(value, 6));
}

BOOL CIniFile::WriteSection(std::string_view section, std::string_view entries)
{
    auto file = Load(Path);
    if (!file)
        return FALSE;
    const auto fileSection = FileText(section, file->encoding);
    if (!fileSection)
        return FALSE;
    std::vector<std::string> texts;
    while (!entries.empty()) {
        const std::size_t zero = entries.find('\0');
        const std::string_view entry = entries.substr(0, zero);
        if (entry.empty())
            break;
        const auto text = FileText(entry, file->encoding);
        if (!text)
            return FALSE;
        texts.push_back(*text);
        if (zero == std::string_view::npos)
            break;
        entries.remove_prefix(zero + 1);
    }
    Lines& lines = file->lines;
    const auto found = FindSection(lines, *fileSection, file->encoding);
    if (!found) {
        texts.insert(texts.begin(), "[" + *fileSection + "]");
        InsertLines(lines, lines.size(), texts);
    } else {
        const std::size_t keep = InsertPoint(lines, *found);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found->header + 1),
                    lines.begin() + static_cast<std::ptrdiff_t>(keep));
        InsertLines(lines, found->header + 1, texts);
    }
    return Store(Path, *file) ? TRUE : FALSE;
}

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

BOOL CIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    auto file = Load(Path);
    if (!file)
        return FALSE;
    const auto fileSection = FileText(section, file->encoding);
    const auto fileKey = FileText(key, file->encoding);
    if (!fileSection || !fileKey)
        return FALSE;
    Lines& lines = file->lines;
    const auto found = FindSection(lines, *fileSection, file->encoding);
    if (!found)
        return TRUE;
    const auto index = FindKey(lines, *found, *fileKey, file->encoding);
    if (!index)
        return TRUE;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return Store(Path, *file) ? TRUE : FALSE;
}
