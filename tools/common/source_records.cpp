#include "tools/common/source_records.h"

#include "platform/formats/dbf_records.h"

namespace toolcommon {

SourceRecords::SourceRecords(std::string path, SHPHandle shp, DBFHandle dbf)
    : path_(std::move(path)), shp_(shp), dbf_(dbf)
{
    if (shp_)
        SHPGetInfo(shp_, &count_, &shapeType_, nullptr, nullptr);
    // The header's count is taken on trust by the table library, which then
    // gives empty values for records past the end of a cut file.
    tableRecords_ = dbf_ ? platform::DbfRecordsInFile(dbf_) : 0;
    if (!shp_)
        count_ = dbf_ ? DBFGetRecordCount(dbf_) : 0;
}

platform::ShpObjectKeeper SourceRecords::Read(int record)
{
    if (!shp_ || record < 0 || record >= count_)
        return {};
    if (unreadable_.count(record) || otherType_.count(record))
        return {};
    if (!TableHolds(record))
        return {};
    platform::ShpObjectKeeper shape(SHPReadObject(shp_, record));
    if (!shape) {
        unreadable_.insert(record);
        return {};
    }
    if (shape->nSHPType != shapeType_ && shape->nSHPType != SHPT_NULL) {
        otherType_.insert(record);
        return {};
    }
    return shape;
}

void SourceRecords::CheckAll()
{
    for (int record = 0; record < count_; ++record) {
        if (shp_)
            Read(record);
        else
            TableHolds(record);
    }
}

bool SourceRecords::TableHolds(int record)
{
    if (!dbf_)
        return true;
    if (record >= 0 && record < tableRecords_)
        return true;
    unreadable_.insert(record);
    return false;
}

std::string SourceRecords::Problem() const
{
    return SkippedRecordsText(path_, Unreadable(), OtherType());
}

void SkippedRecordTally::Add(const SourceRecords& records)
{
    if (records.Skipped() == 0)
        return;
    Skipped& file = files_[records.Path()];
    file.unreadable.insert(records.UnreadableRecords().begin(), records.UnreadableRecords().end());
    file.otherType.insert(records.OtherTypeRecords().begin(), records.OtherTypeRecords().end());
}

int SkippedRecordTally::Count() const
{
    std::size_t count = 0;
    for (const auto& [path, file] : files_)
        count += file.unreadable.size() + file.otherType.size();
    return static_cast<int>(count);
}

std::vector<std::string> SkippedRecordTally::Lines() const
{
    std::vector<std::string> lines;
    for (const auto& [path, file] : files_)
        lines.push_back(SkippedRecordsText(path, static_cast<int>(file.unreadable.size()),
                                           static_cast<int>(file.otherType.size())));
    return lines;
}

namespace {

std::string RecordsText(const std::string& path, int unreadable, int otherType)
{
    std::string text = "「" + path + "」の";
    if (unreadable > 0)
        text += "読めないレコード " + std::to_string(unreadable) + " 件";
    if (unreadable > 0 && otherType > 0)
        text += "と";
    if (otherType > 0)
        text += "Shapeの種類がファイルと違うレコード " + std::to_string(otherType) + " 件";
    return text;
}

} // namespace

std::string SourceRecords::Refusal() const
{
    return RefusedRecordsText(path_, Unreadable(), OtherType());
}

std::string RefusedRecordsText(const std::string& path, int unreadable, int otherType)
{
    if (unreadable <= 0 && otherType <= 0)
        return {};
    return RecordsText(path, unreadable, otherType) + "のため、変換しませんでした。";
}

std::string SkippedRecordsText(const std::string& path, int unreadable, int otherType)
{
    if (unreadable <= 0 && otherType <= 0)
        return {};
    return RecordsText(path, unreadable, otherType) + "を飛ばしました。";
}

} // namespace toolcommon
