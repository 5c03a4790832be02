/*
 * Reads a layer's attribute table along two paths that share the names set by Open, which must run
 * first. MinMax and DistinctValues send SQL through m_database, while Fields, FindField and
 * CountRanges open the .dbf with shapelib for the length of one call and close it again. A failed
 * SQL query first shows the reports queued by the database, then its own message. The shapelib
 * path shows no message: it answers with an empty list, -1 or zero counts.
 */
#include "viewer/style/classify/classify_source.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/ado_recordset.h"
#include "platform/formats/dbf_code_page.h"
#include "platform/formats/dbf_records.h"
#include "platform/system/handles.h"
#include "viewer/style/classify/classify_item.h"

#include <QFileInfo>

#include <cstdio>

namespace {

constexpr std::size_t kDbfPathCapacity = 255;

// Field names are converted with the encoding found for the table. If that fails, each byte is
// taken as Latin-1, which cannot fail, so the field still gets a name.
std::string FieldNameText(DBFHandle dbf, const char* name)
{
    std::string utf8;
    if (platform::DbfTextToUtf8(platform::DbfTextEncoding(dbf), name, utf8))
        return utf8;
    return QString::fromLatin1(name).toStdString();
}

// Opens for reading only. An empty path, as Open leaves it after a refusal, gives a null handle
// without reaching shapelib.
DBFHandle OpenDbf(const std::string& path)
{
    return path.empty() ? nullptr : DBFOpen(QString::fromStdString(path).toLocal8Bit().constData(), "rb");
}

// The SQL layer only queues its failures; they come before the dialogs' own
// message, as the cause before the consequence.
void ShowErrorReports(platform::CADODatabase* database)
{
    if (!database)
        return;
    for (const std::string& report : database->TakeErrorReports())
        platform::MessageBox(QString::fromStdString(report), {}, MB_OK | MB_ICONERROR);
}

} // namespace

void ClassifySource::Open(const std::string& shpPath)
{
    m_shpPath = shpPath;
    m_dbfPath.clear();
    m_table.clear();
    // A new database object for each layer, so no table loaded for the previous one remains.
    m_database = std::make_unique<platform::CADODatabase>();
    // The table path of the dialogs holds 255 characters; a longer one is
    // refused rather than cut into another file's name.
    if (shpPath.size() >= 3 && shpPath.size() <= kDbfPathCapacity) {
        // Only the last three characters are replaced and the dot stays: "roads.shp" becomes
        // "roads.dbf".
        m_dbfPath = shpPath.substr(0, shpPath.size() - 3) + "dbf";
        const std::string upper = shpPath.substr(0, shpPath.size() - 3) + "DBF";
        // On a case-sensitive file system the table may be "roads.DBF". The lower-case name wins
        // when both exist, and is also kept when neither does.
        if (!QFileInfo::exists(QString::fromStdString(m_dbfPath)) && QFileInfo::exists(QString::fromStdString(upper)))
            m_dbfPath = upper;
    }
    // completeBaseName cuts at the last dot only, so "a.b.dbf" gives the table name "a.b".
    m_table = QFileInfo(QString::fromStdString(m_dbfPath)).completeBaseName().toStdString();
    m_database->SetConnectionString("Provider = VFPOLEDB; Data Source = " + m_dbfPath);
    if (m_database->Open())
        m_database->LoadTable(m_table);
    ShowErrorReports(m_database.get());
}

std::vector<ClassifyField> ClassifySource::Fields() const
{
    std::vector<ClassifyField> fields;
    platform::DbfKeeper dbf(OpenDbf(m_dbfPath));
    if (!dbf)
        return fields;
    const int count = DBFGetFieldCount(dbf.get());
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        ClassifyField field;
        field.Type = DBFGetFieldInfo(dbf.get(), i, name, &field.Width, &field.Decimals);
        field.Name = FieldNameText(dbf.get(), name);
        fields.push_back(field);
    }
    return fields;
}

// The comparison is case-sensitive and the first match wins. The index is the shapelib field
// number, because Fields keeps the file's order. `field` is written only on a match.
int ClassifySource::FindField(const std::string& name, ClassifyField* field) const
{
    const std::vector<ClassifyField> fields = Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Name == name) {
            if (field)
                *field = fields[i];
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ClassifySource::MinMax(const std::string& field, double& minimum, double& maximum)
{
    const std::string column = platform::QuoteIdentifier(field);
    const std::string sql = "SELECT MAX(" + column + ") AS mMax, MIN(" + column + ") AS mMin FROM "
                            + platform::QuoteIdentifier(m_table);
    platform::CADORecordset records(m_database.get());
    if (!records.Open(sql, platform::CADORecordset::openStoredProc)) {
        ShowErrorReports(m_database.get());
        platform::AfxMessageBox(QStringLiteral("DBFファイルの開くのにエラー、継続処理できません。"));
        return false;
    }
    // Both results are set before the row is read, so a result without rows answers true with 0
    // and 0.
    maximum = 0.0;
    minimum = 0.0;
    if (!records.IsEOF()) {
        records.MoveFirst();
        if (!records.GetFieldValue("mMax", maximum) || !records.GetFieldValue("mMin", minimum)) {
            ShowErrorReports(m_database.get());
            platform::AfxMessageBox(QStringLiteral("DBFファイルがエラーがありました。最小/最大計算処理できません。"));
            return false;
        }
    }
    return true;
}

// Lets the database group and sort, then turns each row into text and a count. The question about
// many values comes before `values` is cleared, so a refusal leaves the caller's list as it was.
ClassifySource::ValuesResult ClassifySource::DistinctValues(const std::string& field, int fieldType, bool ask,
                                                          std::vector<ClassifyValue>& values)
{
    const std::string column = platform::QuoteIdentifier(field);
    // Empty numbers are no value: the layer draws them in its own style and
    // the range counts leave them out.
    const std::string where = IsNumericField(fieldType) ? " WHERE " + column + " IS NOT NULL" : std::string();
    const std::string sql = "SELECT " + column + ", COUNT(*) AS RecNo FROM " + platform::QuoteIdentifier(m_table)
                            + where + " GROUP BY " + column + " ORDER BY " + column;
    auto failed = [this] {
        ShowErrorReports(m_database.get());
        platform::AfxMessageBox(
            QStringLiteral("DBFファイルはエラーがありました、継続処理できません。DBFファイル修正してから処理ください。"));
        return ValuesResult::Failed;
    };
    platform::CADORecordset records(m_database.get());
    if (!records.Open(sql, platform::CADORecordset::openUnknown))
        return failed();
    const long count = records.GetRecordCount();
    if (ask && count > 1000) {
        const QString question = QStringLiteral("項目値件数は%1、継続処理しますか").arg(count);
        if (platform::MessageBox(question, QStringLiteral("継続処理の問い合わせ"), MB_YESNO) != IDYES)
            return ValuesResult::Refused;
    }
    values.clear();
    for (records.MoveFirst(); !records.IsEOF(); records.MoveNext()) {
        ClassifyValue value;
        // Integers are read as numbers and written back as plain decimal text, so 7 becomes "7"
        // without padding; other types keep the text the database returns, trimmed.
        if (fieldType == kClassifyInteger) {
            int number = 0;
            if (!records.GetFieldValue(field, number))
                return failed();
            value.Text = std::to_string(number);
        } else {
            std::string text;
            if (!records.GetFieldValue(field, text))
                return failed();
            value.Text = TrimBlanks(text);
        }
        if (!records.GetFieldValue("RecNo", value.Count))
            return failed();
        values.push_back(value);
    }
    return ValuesResult::Listed;
}

// Scans the whole file once and adds each record to its range. With bounds 0, 10, 20 there are two
// counts: the value 10 goes to the second range, and so does 20, because the last range includes
// its upper bound.
std::vector<int> ClassifySource::CountRanges(const std::string& field, const std::vector<double>& bounds,
                                            ClassifyField* found) const
{
    ClassifyField facts;
    const int index = FindField(field, &facts);
    // `found` is filled even when the field turns out not to be numeric, and stays untouched when
    // there is no such field.
    if (found && index >= 0)
        *found = facts;
    // One count fewer than bounds. The test keeps the unsigned subtraction from wrapping when
    // there are no bounds.
    std::vector<int> counts(bounds.size() > 1 ? bounds.size() - 1 : 0, 0);
    platform::DbfKeeper dbf(OpenDbf(m_dbfPath));
    if (!dbf || index < 0 || !IsNumericField(facts.Type))
        return counts;
    const int records = platform::DbfRecordsInFile(dbf.get());
    for (int r = 0; r < records; ++r) {
        // Shapelib reads a NULL number as 0, so without this test empty records would be counted
        // in the range that holds 0.
        if (DBFIsAttributeNULL(dbf.get(), r, index))
            continue;
        const double value = facts.Type == kClassifyInteger ? DBFReadIntegerAttribute(dbf.get(), r, index)
                                                            : DBFReadDoubleAttribute(dbf.get(), r, index);
        const int range = RangeIndex(bounds, value);
        // A negative index means that the value lies outside the bounds; such a record is not
        // counted.
        if (range >= 0)
            ++counts[static_cast<std::size_t>(range)];
    }
    return counts;
}
