/*
 * Reads comma-separated text one record at a time. Open or OpenText loads the whole text, a cursor
 * walks it line by line, and each successful ReadRecord replaces the fields that the getters see,
 * so values must be fetched before the next read. A missing field gives a zero or false result,
 * not an error.
 */
#include "tools/sheetwarp/csv_file.h"

#include "platform/system/number_text.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sheetwarp {

bool CCsvFile::Open(const std::string& path)
{
    Close();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    OpenText(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return true;
}

void CCsvFile::OpenText(std::string text)
{
    text_ = std::move(text);
    next_ = 0;
    open_ = true;
    fields_.clear();
}

void CCsvFile::Close()
{
    text_.clear();
    next_ = 0;
    open_ = false;
    fields_.clear();
}

bool CCsvFile::ReadRecord()
{
    fields_.clear();
    if (!open_ || next_ >= text_.size())
        return false;
    std::size_t end = text_.find('\n', next_);
    if (end == std::string::npos)
        end = text_.size();
    std::string line = text_.substr(next_, end - next_);
    // For a last line without a newline this lands one past the text size, which the >= test above
    // takes as the end.
    next_ = end + 1;
    // Files written on Windows end their lines with CR LF, which a text-mode read drops.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The cursor has already moved on, so a further call would read the line after the empty one.
    if (line.empty())
        return false;
    fields_.emplace_back();
    // A comma is never the second byte of a CP932 character, so splitting by bytes keeps
    // characters whole. "a,,b" gives three fields, the middle one empty.
    for (char c : line) {
        if (c == ',')
            fields_.emplace_back();
        else
            fields_.back() += c;
    }
    return true;
}

int CCsvFile::GetInt(int index) const
{
    return InRange(index) ? platform::LeadingInteger(fields_[index]) : 0;
}

double CCsvFile::GetDouble(int index) const
{
    return InRange(index) ? platform::LeadingDecimal(fields_[index]) : 0.0;
}

bool CCsvFile::GetString(int index, std::string& text) const
{
    if (!InRange(index))
        return false;
    text = fields_[index];
    return true;
}

int CCsvFile::GetChars(int index, char* buffer, int maximum) const
{
    if (!InRange(index) || fields_[index].empty() || maximum < 0)
        return 0;
    // The count is in bytes, and the buffer needs maximum + 1 of them for the zero.
    const int n = std::min<int>(maximum, static_cast<int>(fields_[index].size()));
    std::memcpy(buffer, fields_[index].data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

} // namespace sheetwarp
