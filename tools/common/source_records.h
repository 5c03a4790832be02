#pragma once
// The records of a source Shape set as every tool reads them, with what
// could not be read counted. A damaged set (a .shp or .dbf cut short, an
// .shx naming more records than the files hold, a record that does not
// parse) still gives every record it holds; the rest are skipped, each
// counted once however often it is asked for, and a tool that skipped any
// ends with Problem() in its failure or problem message, never with its
// success text.
//
// A record of another shape type than the file's header (a polygon among
// points) is skipped and counted too: the Shape writer aborts the process
// on such a record, and no tool may write it into a file of the header's
// type. Null shapes are of every type.
//
// The handles stay the caller's and must outlive this object; the table
// may be null for a tool that reads geometry only, the Shape file for one
// that reads the table only.

#include "platform/system/handles.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace toolcommon {

class SourceRecords {
public:
    SourceRecords(std::string path, SHPHandle shp, DBFHandle dbf);

    // Records the .shx names (the table's count when there is no Shape file).
    int Count() const { return count_; }
    int ShapeType() const { return shapeType_; }

    // The shape of the record when it reads, fits the file's type and its
    // table record is in the .dbf; null otherwise, and the record counted.
    platform::ShpObjectKeeper Read(int record);
    // Reads every record once, so that the count is complete for a file
    // reached through its spatial index, which leaves out what did not
    // read when it was built.
    void CheckAll();
    // Whether the .dbf holds the record whole; a missing one is counted.
    // True for every record when there is no table.
    bool TableHolds(int record);

    int Unreadable() const { return static_cast<int>(unreadable_.size()); }
    int OtherType() const { return static_cast<int>(otherType_.size()); }
    int Skipped() const { return Unreadable() + OtherType(); }
    const std::string& Path() const { return path_; }
    const std::set<int>& UnreadableRecords() const { return unreadable_; }
    const std::set<int>& OtherTypeRecords() const { return otherType_; }

    // One Japanese line naming the file and the counts; empty when nothing
    // was skipped.
    std::string Problem() const;
    // The same for a tool that converts a set whole or not at all.
    std::string Refusal() const;

private:
    std::string path_;
    SHPHandle shp_;
    DBFHandle dbf_;
    int count_ = 0;
    int shapeType_ = SHPT_NULL;
    int tableRecords_ = 0;
    std::set<int> unreadable_;
    std::set<int> otherType_;
};

// What the readers of one run skipped, by file: a record that several
// readers (or several passes) skipped counts once.
class SkippedRecordTally {
public:
    void Add(const SourceRecords& records);
    void Clear() { files_.clear(); }
    int Count() const;
    // One Problem() line per file with skipped records, in path order.
    std::vector<std::string> Lines() const;

private:
    struct Skipped {
        std::set<int> unreadable;
        std::set<int> otherType;
    };
    std::map<std::string, Skipped> files_;
};

// The Problem() line of a file with these counts; empty when both are 0.
std::string SkippedRecordsText(const std::string& path, int unreadable, int otherType);
// The Refusal() line likewise.
std::string RefusedRecordsText(const std::string& path, int unreadable, int otherType);

} // namespace toolcommon
