#pragma once
// CCsvFile: the line reader of Sheetwarp's text files (settings, batch list,
// sheet indexes). A record is one line split at every comma; there is no
// quoting, escaping or trimming. Fields hold the file's bytes (CP932).

#include <string>
#include <vector>

namespace sheetwarp {

class CCsvFile {
public:
    bool Open(const std::string& path);
    // Reads the whole text at once; for tests and the fuzz target.
    void OpenText(std::string text);
    void Close();

    // False at the end of the text or on an empty line; the fields are then empty.
    bool ReadRecord();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    int GetInt(int index) const;
    double GetDouble(int index) const;
    // False and `text` unchanged when there is no such field.
    bool GetString(int index, std::string& text) const;
    // Copies at most `maximum` characters and a terminating zero; 0 and the
    // buffer unchanged for a missing or empty field.
    int GetChars(int index, char* buffer, int maximum) const;

private:
    bool InRange(int index) const { return index >= 0 && index < FieldCount(); }

    std::string text_;
    std::size_t next_ = 0;
    bool open_ = false;
    std::vector<std::string> fields_;
};

} // namespace sheetwarp
