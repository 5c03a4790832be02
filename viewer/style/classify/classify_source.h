#pragma once
// The attribute table of a classified layer as the classification dialogs
// query it: the .dbf beside the layer's Shape file, through the SQL stand-in
// for the minimum, the maximum and the distinct values with their counts,
// and through shapelib for the field list and the counts per range. Table
// and field names go into the statements as quoted identifiers only.
//
// Failures are shown in the dialogs' message boxes (and the SQL layer's
// reports in error boxes before them) and answered as failures; what was listed before
// is the caller's to keep. User-interface thread only.

#include "platform/formats/ado_database.h"

#include <memory>
#include <string>
#include <vector>

struct ClassifyField {
    std::string Name; // UTF-8
    int Type = 0;     // shapelib field type
    int Width = 0;
    int Decimals = 0;
};

struct ClassifyValue {
    std::string Text; // "%d" for integer fields, the value's text otherwise (trimmed)
    int Count = 0;
};

class ClassifySource {
public:
    // The .dbf of the Shape file: its path without the last three
    // characters, then "dbf". A path whose result does not fit the table
    // path's 255 characters opens nothing, and every query then fails.
    void Open(const std::string& shpPath);
    const std::string& DbfPath() const { return m_dbfPath; }
    const std::string& TableName() const { return m_table; }

    // The fields in file order; none when the table does not open.
    std::vector<ClassifyField> Fields() const;
    // The field of that exact name; -1 when there is none.
    int FindField(const std::string& name, ClassifyField* field = nullptr) const;

    // MAX and MIN of the field (0 for a table without values); false after
    // "DBFファイルの開くのにエラー、継続処理できません。".
    bool MinMax(const std::string& field, double& minimum, double& maximum);

    enum class ValuesResult { Listed, Failed, Refused };
    // The distinct values in ascending order with their record counts. Above
    // 1000 values the user is asked whether to go on (`ask`); No refuses.
    ValuesResult DistinctValues(const std::string& field, int fieldType, bool ask, std::vector<ClassifyValue>& values);

    // Records per range (bounds[j] <= v < bounds[j + 1], the last closed);
    // NULL values count nowhere. Empty when the field is not numeric or the
    // table does not open.
    std::vector<int> CountRanges(const std::string& field, const std::vector<double>& bounds,
                                 ClassifyField* found = nullptr) const;

private:
    std::string m_shpPath;
    std::string m_dbfPath;
    std::string m_table;
    std::unique_ptr<platform::CADODatabase> m_database;
};
