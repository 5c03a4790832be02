#pragma once
// Access to one ini file of the private-profile form that Windows programs
// keep: CP932 text, "[section]" header lines and "key=value" lines, CR LF
// line ends. The background layers read their service settings from the
// map-definition file "Chartwise.ini" through it, and the background-layer
// settings dialog writes that file.
//
// Arguments and results are UTF-8. The file keeps the encoding it has:
// CP932, or UTF-8 when it is valid UTF-8 with multibyte characters in it or
// begins with the UTF-8 mark (kept); a new file is CP932. One file never
// gets texts of both. Section and key
// names match without regard to the case of their single-byte letters, as on
// Windows; values lose the white space around them and one pair of enclosing
// quotes. A write edits only the line it concerns and leaves every other
// byte of the file as it was; the file is replaced atomically.
//
// Reads never fail: a missing file, section or key gives the default. Writes
// return FALSE when the file cannot be written, when no path is set, and for
// texts the file cannot hold (characters outside its encoding, line breaks).

#include "platform/system/win_types.h"

#include <QDateTime>

#include <string>
#include <string_view>
#include <vector>

// What GetFileStatus tells about the file.
struct IniFileStatus {
    QDateTime Created;
    QDateTime Modified;
    QDateTime Accessed;
    long long Size = 0;
    BYTE Attributes = 0; // IniFileReadOnly when it cannot be written
    std::string FullName;
};
inline constexpr BYTE IniFileReadOnly = 0x01;

class CIniFile {
public:
    std::string Path;
    int BufferSize = 256;

    void SetPath(const std::string& path) { Path = path; }
    std::string GetPath() const { return Path; }

    // The value, or the default (without its trailing blanks) when the key
    // is absent, cut to bufferSize - 1 bytes (of the file's encoding; CP932
    // for the default) at a character boundary; bufferSize 0 means
    // BufferSize. TRUE unless the value was cut inside a list of several
    // texts (a single value is never one).
    BOOL GetString(std::string_view section, std::string_view key, std::string& out,
                   std::string_view defaultText, int bufferSize = 0) const;
    // The value's leading decimal number (0 when it has none); the default
    // when the key is absent.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // The value read as a decimal number, the default being read as its
    // "%f" text, so that an absent key gives the default to six decimals.
    double GetDouble(std::string_view section, std::string_view key, double defaultValue) const;
    // Appends the names of all sections in file order.
    void GetSectionNames(std::vector<std::string>& names) const;
    // A block written by WriteStruct: FALSE when the key is absent, the
    // length differs from `size` or the check sum does not match.
    BOOL GetStruct(std::string_view section, std::string_view key, void* data, UINT size) const;
    BOOL GetFileStatus(IniFileStatus& status) const;

    BOOL WriteString(std::string_view section, std::string_view key, std::string_view text);
    BOOL WriteInt(std::string_view section, std::string_view key, int value);
    BOOL WriteDouble(std::string_view section, std::string_view key, double value);
    // Replaces the keys of the section by the entries, "key=value" texts
    // each ended by a zero byte (a final extra zero byte is allowed).
    BOOL WriteSection(std::string_view section, std::string_view entries);
    // Two upper-case hexadecimal digits per byte, then the byte sum modulo
    // 256 the same way.
    BOOL WriteStruct(std::string_view section, std::string_view key, const void* data, UINT size);
    // Removing a key or section that does not exist succeeds.
    BOOL DeleteKey(std::string_view section, std::string_view key);
};
