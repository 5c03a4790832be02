#include "tools/common/table_text.h"

#include "platform/formats/shape_index.h"
#include "platform/formats/shape_write_check.h"
#include "tools/common/overlay_table.h"
#include "tools/common/tool_outputs.h"

#include <cstdio>
#include <filesystem>

#include <algorithm>

namespace toolcommon {

using platform::DbfEncoding;

void TextCuts::Count(const std::string& set, const std::string& utf8Field, int records)
{
    if (records <= 0)
        return;
    const auto key = std::make_pair(set, utf8Field);
    auto [at, added] = counts_.emplace(key, 0);
    if (added)
        order_.push_back(key);
    at->second += records;
}

void TextCuts::Add(const TextCuts& other)
{
    for (const auto& key : other.order_) {
        const long long records = other.counts_.at(key);
        auto [at, added] = counts_.emplace(key, 0);
        if (added)
            order_.push_back(key);
        at->second += records;
    }
}

std::vector<std::string> TextCuts::Problems() const
{
    std::vector<std::string> lines;
    for (const auto& key : order_)
        lines.push_back("「" + key.first + "」の項目「" + key.second + "」は " + std::to_string(counts_.at(key))
                        + " 件のレコードで文字列が項目の幅に収まらず、切り詰めました。");
    return lines;
}


bool ReencodeTable(const std::string& setPath, DbfEncoding encoding, TextCuts* cuts)
{
    const std::vector<std::string> found = platform::FindShapeSiblings(setPath, "dbf");
    if (found.empty())
        return false;
    const std::string table = found.front();
    const std::string temporary = table.substr(0, table.size() - 3) + "reencode.dbf";
    std::error_code error;
    {
        // A copy cut short by a full disk must never be renamed into place.
        platform::ShapeWriteCheck check;
        platform::DbfKeeper source(DBFOpen(table.c_str(), "rb"));
        if (!source)
            return false;
        if (platform::DbfTextEncoding(source.get()) == encoding)
            return true;
        // A table without fields holds no text; its note alone tells the encoding of what comes.
        if (DBFGetFieldCount(source.get()) == 0)
            return WriteCodePageFile(setPath, CodePageOf(encoding));
        platform::DbfKeeper copy = CloneEmptyTable(source.get(), temporary, encoding, check.Hooks());
        bool written = copy != nullptr;
        const int records = DBFGetRecordCount(source.get());
        const int fields = DBFGetFieldCount(source.get());
        std::vector<int> cut(static_cast<std::size_t>(fields), 0);
        for (int r = 0; written && r < records; ++r)
            for (int f = 0; f < fields; ++f)
                if (!CopyFieldValue(source.get(), r, f, copy.get(), r, f))
                    ++cut[static_cast<std::size_t>(f)];
        copy.reset();
        for (int f = 0; cuts && written && f < fields; ++f)
            cuts->Count(setPath, platform::DbfFieldName(source.get(), f), cut[static_cast<std::size_t>(f)]);
        written = written && !check.Failed();
        if (!written) {
            std::filesystem::remove(temporary, error);
            std::filesystem::remove(temporary.substr(0, temporary.size() - 3) + "cpg", error);
            return false;
        }
    }
    std::filesystem::remove(temporary.substr(0, temporary.size() - 3) + "cpg", error);
    if (std::rename(temporary.c_str(), table.c_str()) != 0) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return WriteCodePageFile(setPath, CodePageOf(encoding));
}

} // namespace toolcommon
