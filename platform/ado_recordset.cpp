/*
 * Runs SQL on a SQLite connection and offers the result as a recordset with a movable current row.
 * The ways to open it all end in Run, which prepares the statement, copies the whole result into
 * memory and finalizes the statement, so moving and reading never touch the database again. Column
 * descriptions come from the source table where there is one, otherwise from the values read. A
 * failed open leaves the recordset closed and empty. The field getters work on the current row and
 * look columns up by name.
 */
#include "platform/ado_recordset.h"

#include "platform/ado_command.h"
#include "platform/text_codec.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Errors recorded here all carry this one number, so callers can tell them apart only by their
// texts.
constexpr long kUnspecifiedError = 0x80004005L;

// Compares as QString so that case is also ignored beyond ASCII, for example between full-width
// letters.
bool SameName(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 reads 0.3, not 0.30000000000000004. The
// text may therefore not convert back to exactly the same double.
std::string NumberText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Reads and functions only: what a SELECT needs, nothing that reaches a file.
int ReadOnlyAuthorizer(void*, int action, const char* detail, const char*, const char*, const char*)
{
    // SQLite calls this while it compiles a statement, once per action, and one denial makes the
    // compilation fail. The recursive action is needed for WITH RECURSIVE queries.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return detail && sqlite3_stricmp(detail, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// SQLite compiles only the first statement and points tail at the rest. For "SELECT 1; SELECT 2"
// the S of the second one makes this false, while a closing semicolon with blanks passes. A
// comment after the semicolon is refused too.
bool OnlySeparatorsLeft(const char* tail)
{
    for (; tail && *tail; ++tail)
        if (!std::strchr(" \t\r\n;", *tail))
            return false;
    return true;
}

// Decimals a value needs in its shortest exact form, at most 9.
int DecimalsOf(double value)
{
    // 2.5 prints as 2.500000000, is cut to "2.5" and gives 1; 3 is cut to "3." and gives 0. A
    // third gives the full 9.
    char text[40];
    std::snprintf(text, sizeof text, "%.9f", value);
    std::string digits = text;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    const std::size_t point = digits.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
}

int IntegerDigits(double value)
{
    // Truncating first matters, as 9.7 would otherwise print as 10 and count two digits. A minus
    // sign counts as a place: -12.7 gives 3.
    char text[40];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    return static_cast<int>(std::strlen(text));
}

} // namespace

CADORecordset::CADORecordset(CADODatabase* database) : m_database(database) {}

// Uses m_query, which must already hold the failing statement. A later success does not clear the
// error, so it is meaningful only after a call returned FALSE.
void CADORecordset::Fail(const AdoError& error)
{
    m_lastError = error;
    m_lastErrorText = "Query = " + m_query + "\n" + ReportAdoError("CADORecordset", error);
}

void CADORecordset::Refuse()
{
    m_lastError = {kUnspecifiedError, "許可されていない文です。", "SQLite",
                   "only one SELECT statement that reads is allowed"};
    m_lastErrorText = "Query = " + m_query + "\n" + m_lastError.Description;
}

BOOL CADORecordset::Open(const std::string& source, int option)
{
    // Only a table name is quoted as an identifier; with other options the source is taken as a
    // complete statement.
    const std::string sql = option == openTable ? "SELECT * FROM " + QuoteIdentifier(source) : source;
    return Run(sql, nullptr);
}

BOOL CADORecordset::Open(CADOCommand& command)
{
    return Run(command.GetText(), &command);
}

BOOL CADORecordset::OpenReadOnlyQuery(const std::string& statement)
{
    return Run(statement, nullptr, true);
}

void CADORecordset::Close()
{
    m_open = false;
    m_columns.clear();
    m_rows.clear();
    m_row = 0;
}

BOOL CADORecordset::Run(const std::string& sql, const CADOCommand* command, bool readOnly)
{
    // Comes first so that no failure below can leave rows of the previous query visible.
    Close();
    m_query = sql;
    sqlite3* db = m_database ? m_database->Handle() : nullptr;
    if (!db) {
        Fail({kUnspecifiedError, "接続が開いていません。", "SQLite", "the connection is closed"});
        return FALSE;
    }
    sqlite3_stmt* statement = nullptr;
    // A table that is not loaded yet shows as "no such table"; each retry
    // loads one more table, so this ends with the statement's own error.
    const char* tail = nullptr;
    for (;;) {
        if (readOnly)
            sqlite3_set_authorizer(db, &ReadOnlyAuthorizer, nullptr);
        // On failure SQLite sets the statement to null, so a retry has nothing to finalize. The
        // tail points into sql and is valid as long as that string is.
        const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, &tail);
        // The authorizer belongs to the connection, not the statement. Left in place it would also
        // restrict loading a missing table and later queries of other users of the connection.
        if (readOnly)
            sqlite3_set_authorizer(db, nullptr, nullptr);
        if (prepared == SQLITE_OK)
            break;
        // A denied function comes back as a plain error with the same text.
        if (readOnly && (sqlite3_errcode(db) == SQLITE_AUTH || std::strcmp(sqlite3_errmsg(db), "not authorized") == 0)) {
            Refuse();
            return FALSE;
        }
        // Copied because the text belongs to the connection and the next SQLite call may overwrite
        // it.
        const std::string message = sqlite3_errmsg(db);
        if (m_database->LoadMissingTable(message))
            continue;
        Fail({kUnspecifiedError, sqlite3_errstr(sqlite3_extended_errcode(db)), "SQLite", message});
        return FALSE;
    }
    // Releases the statement on every return below; finalizing null does nothing.
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{statement};
    // Blank text compiles to a null statement without an error, hence the null test before the
    // others. The remaining tests catch statements that write, return no columns or are followed
    // by a second one.
    if (readOnly && (!statement || !sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) == 0
                     || !OnlySeparatorsLeft(tail))) {
        Refuse();
        return FALSE;
    }
    // A binding failure returns without recording an error in this recordset.
    if (command && !command->BindAll(statement))
        return FALSE;

    const int columns = statement ? sqlite3_column_count(statement) : 0;
    for (int i = 0; i < columns; ++i) {
        AdoFieldInfo info;
        info.Name = sqlite3_column_name(statement, i) ? sqlite3_column_name(statement, i) : "";
        // Both names are null for an expression. For "SELECT height AS h" the column is called h,
        // but its type is looked up under the origin name height.
        const char* table = sqlite3_column_table_name(statement, i);
        const char* origin = sqlite3_column_origin_name(statement, i);
        const std::vector<AdoFieldInfo>* fields = table ? m_database->TableFields(table) : nullptr;
        if (fields && origin) {
            for (const AdoFieldInfo& field : *fields) {
                if (SameName(field.Name, origin)) {
                    info.Type = field.Type;
                    info.Size = field.Size;
                    info.Decimals = field.Decimals;
                }
            }
        }
        m_columns.push_back(info);
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        // An SQL NULL is not assigned below, so its cell keeps the initial value.
        std::vector<Value> row(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                row[i] = static_cast<long long>(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                row[i] = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                // The text is fetched before its length, because fetching may convert the value
                // and change the byte count. Using the length keeps embedded zero bytes.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row[i] = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
                break;
            }
            default:
                break;
            }
        }
        m_rows.push_back(std::move(row));
    }
    // The query broke off part way; the rows read so far are dropped so that a partial result
    // cannot pass for a full one.
    if (step != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db);
        m_columns.clear();
        m_rows.clear();
        // Extension loading is refused while the statement runs.
        if (readOnly && message == "not authorized")
            Refuse();
        else
            Fail({kUnspecifiedError, sqlite3_errstr(sqlite3_extended_errcode(db)), "SQLite", message});
        return FALSE;
    }
    // Has to wait until the rows are in, since it measures their values.
    DescribeComputedColumns();
    m_open = true;
    m_row = 0;
    return TRUE;
}

// Gives columns without a table field a type and a width that fits their values. Any text makes
// the column Character, otherwise any real makes it Real. With 12.5 and -3.25 there are 2 integer
// places and 2 decimals, so the size is 2 + 2 + 1 = 5.
void CADORecordset::DescribeComputedColumns()
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        AdoFieldInfo& info = m_columns[c];
        if (info.Type != AdoFieldType::Other)
            continue;
        bool anyText = false;
        bool anyReal = false;
        bool anyValue = false;
        int textBytes = 0;
        int integerDigits = 0;
        int decimals = 0;
        for (const std::vector<Value>& row : m_rows) {
            const Value& value = row[c];
            if (const auto* text = std::get_if<std::string>(&value)) {
                std::string cp932;
                // Width is counted in CP932 bytes, so two kanji take 4 and not the 6 of UTF-8.
                // Text that CP932 cannot hold counts its UTF-8 bytes.
                const int bytes = static_cast<int>(Utf8ToCp932(*text, cp932) ? cp932.size() : text->size());
                textBytes = std::max(textBytes, bytes);
                anyText = anyValue = true;
            } else if (const auto* integer = std::get_if<long long>(&value)) {
                integerDigits = std::max(integerDigits, static_cast<int>(std::to_string(*integer).size()));
                // Numbers are measured as text too, since SQLite may mix types in one column: 'ab'
                // and 12345 give Character of size 5.
                textBytes = std::max(textBytes, static_cast<int>(std::to_string(*integer).size()));
                anyValue = true;
            } else if (const auto* real = std::get_if<double>(&value)) {
                integerDigits = std::max(integerDigits, IntegerDigits(*real));
                decimals = std::max(decimals, DecimalsOf(*real));
                textBytes = std::max(textBytes, static_cast<int>(NumberText(*real).size()));
                anyReal = anyValue = true;
            }
        }
        // With no rows or only nulls there is nothing to measure, and the type stays Other.
        if (!anyValue)
            continue;
        if (anyText) {
            info.Type = AdoFieldType::Character;
            // A column of empty strings still gets a width of 1.
            info.Size = std::max(textBytes, 1);
        } else if (anyReal) {
            info.Type = AdoFieldType::Real;
            info.Decimals = decimals;
            info.Size = integerDigits + (decimals ? decimals + 1 : 0);
        } else {
            info.Type = AdoFieldType::Integer;
            info.Size = std::max(integerDigits, 1);
        }
    }
}

// Also succeeds on an open result without rows, so success does not mean there is a row to read.
BOOL CADORecordset::MoveFirst()
{
    if (!m_open)
        return FALSE;
    m_row = 0;
    return TRUE;
}

BOOL CADORecordset::MoveNext()
{
    // The step past the last row still returns TRUE: with two rows, two calls succeed and the
    // third fails. A loop must therefore test for the end, not this result.
    if (!m_open || m_row >= m_rows.size())
        return FALSE;
    ++m_row;
    return TRUE;
}

BOOL CADORecordset::GetFieldInfo(int index, AdoFieldInfo* info) const
{
    if (!info || index < 0 || index >= GetFieldCount())
        return FALSE;
    *info = m_columns[static_cast<std::size_t>(index)];
    return TRUE;
}

std::optional<std::size_t> CADORecordset::ColumnIndex(const std::string& column) const
{
    // If a join returns the same name twice, the first column is found.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (SameName(m_columns[i].Name, column))
            return i;
    return std::nullopt;
}

// Looks up a value of the current row and records an error if there is no row or column. The
// pointer leads into m_rows and is valid only until the next open or close.
const CADORecordset::Value* CADORecordset::Cell(const std::string& column)
{
    if (IsEOF()) {
        Fail({kUnspecifiedError, "行がありません。", "SQLite", "no current row for " + column});
        return nullptr;
    }
    const std::optional<std::size_t> index = ColumnIndex(column);
    if (!index) {
        Fail({kUnspecifiedError, "列が見つかりません。", "SQLite", "no column " + column});
        return nullptr;
    }
    return &m_rows[m_row][*index];
}

BOOL CADORecordset::IsFieldNull(const std::string& column) const
{
    const std::optional<std::size_t> index = ColumnIndex(column);
    // Also true without a current row or such a column, and records no error. The first two tests
    // guard the indexing in the third.
    return IsEOF() || !index || std::holds_alternative<std::monostate>(m_rows[m_row][*index]);
}

BOOL CADORecordset::GetFieldValue(const std::string& column, double& value)
{
    // NULL and text that is not a number both read as 0 with TRUE; IsFieldNull tells a NULL apart.
    // On FALSE the value is left untouched.
    const Value* cell = Cell(column);
    if (!cell)
        return FALSE;
    if (const auto* i = std::get_if<long long>(cell))
        value = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(cell))
        value = *d;
    else if (const auto* s = std::get_if<std::string>(cell))
        value = QString::fromStdString(*s).trimmed().toDouble();
    else
        value = 0.0;
    return TRUE;
}

BOOL CADORecordset::GetFieldValue(const std::string& column, int& value)
{
    double number = 0.0;
    if (!GetFieldValue(column, number))
        return FALSE;
    // Integers are taken from the cell, not from the double, which is exact only up to 2^53. Other
    // values lose their fraction toward zero, 2.9 giving 2 and -2.9 giving -2, and infinity or NaN
    // gives 0.
    const Value* cell = Cell(column);
    if (const auto* i = std::get_if<long long>(cell))
        value = static_cast<int>(*i);
    else
        value = std::isfinite(number) ? static_cast<int>(number) : 0;
    return TRUE;
}

BOOL CADORecordset::GetFieldValue(const std::string& column, std::string& value, const std::string&)
{
    // Text comes back with its blanks, unlike in the numeric getters, and NULL becomes an empty
    // string with TRUE.
    const Value* cell = Cell(column);
    if (!cell)
        return FALSE;
    if (const auto* i = std::get_if<long long>(cell))
        value = std::to_string(*i);
    else if (const auto* d = std::get_if<double>(cell))
        value = NumberText(*d);
    else if (const auto* s = std::get_if<std::string>(cell))
        value = *s;
    else
        value.clear();
    return TRUE;
}

} // namespace platform
