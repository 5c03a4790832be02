/*
 * Runs a statement and keeps its whole result in memory, so that reading fields no longer touches
 * SQLite. The Open variants all end in Run, which prepares, loads missing tables on demand, binds,
 * copies the rows into m_cells and m_texts, and lets DescribeComputedColumns fill in columns that
 * no table field describes. MoveFirst and MoveNext shift m_row; the GetFieldValue calls find a
 * cell through Cell and convert it with a Read method. OpenReadOnlyQuery adds a Guard, whose
 * presence switches Run to its limits on the statement and to its memory and stop checks.
 */
#include "platform/formats/ado_recordset.h"

#include "platform/formats/ado_command.h"
#include "platform/system/text_codec.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <optional>

namespace platform {

namespace {

constexpr long kUnspecifiedError = 0x80004005L;

bool SameName(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string NumberText(double value)
{
    char text[40];
    // Fifteen digits hide binary rounding: 0.1 + 0.2 gives 0.3, and 2.0 gives 2.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Reads and functions only: what a SELECT needs, nothing that reaches a file.
int ReadOnlyAuthorizer(void*, int action, const char* detail, const char*, const char*, const char*)
{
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

bool OnlySeparatorsLeft(const char* tail)
{
    // After "SELECT 1; " a space is left and passes; after "SELECT 1; SELECT 2" the S ends the
    // loop with false. A trailing SQL comment counts as more text too.
    for (; tail && *tail; ++tail)
        if (!std::strchr(" \t\r\n;", *tail))
            return false;
    return true;
}

// Decimals a value needs in its shortest exact form, at most 9.
int DecimalsOf(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9f", value);
    std::string digits = text;
    // 2.5 prints as 2.500000000, is cut to "2.5" and counts 1; 3 is cut to "3." and counts 0.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    const std::size_t point = digits.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
}

int IntegerDigits(double value)
{
    char text[40];
    // The sign counts as a digit, since it takes up width too: -12.7 is cut to -12 and gives 3.
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    return static_cast<int>(std::strlen(text));
}

// SQLite's hard heap limit is the process's; the previous one comes back.
class HeapLimit {
public:
    // A negative argument only asks for the limit in force without changing it.
    explicit HeapLimit(sqlite3_int64 limit) : m_previous(sqlite3_hard_heap_limit64(-1))
    {
        sqlite3_hard_heap_limit64(limit);
    }
    ~HeapLimit() { sqlite3_hard_heap_limit64(m_previous); }
    HeapLimit(const HeapLimit&) = delete;
    HeapLimit& operator=(const HeapLimit&) = delete;

private:
    sqlite3_int64 m_previous;
};

// A statement's sorts and temporary tables in memory rather than in files:
// there they count against the heap limit instead of filling the disk.
class TempStoreInMemory {
public:
    explicit TempStoreInMemory(sqlite3* db) : m_db(db)
    {
        if (!db)
            return;
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA temp_store", -1, &query, nullptr) == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW)
            m_previous = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    }
    // Changing the setting discards the temporary store; by now Run has finalized the statement
    // that was using it.
    ~TempStoreInMemory()
    {
        if (m_db)
            sqlite3_exec(m_db, ("PRAGMA temp_store = " + std::to_string(m_previous)).c_str(), nullptr, nullptr,
                         nullptr);
    }
    TempStoreInMemory(const TempStoreInMemory&) = delete;
    TempStoreInMemory& operator=(const TempStoreInMemory&) = delete;

private:
    sqlite3* m_db;
    int m_previous = 0;
};

class ProgressHandler {
public:
    ProgressHandler(sqlite3* db, int (*handler)(void*), void* context) : m_db(db)
    {
        // Often enough to answer a cancel at once, rare enough to cost nothing.
        sqlite3_progress_handler(db, 10000, handler, context);
    }
    ~ProgressHandler() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;

private:
    sqlite3* m_db;
};

// Only text and blobs are asked for their size, because sqlite3_column_bytes would turn a number
// into text and so disturb the cell before Run copies it.
std::uint64_t TextBytes(sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    return type == SQLITE_TEXT || type == SQLITE_BLOB
        ? static_cast<std::uint64_t>(sqlite3_column_bytes(statement, column))
        : 0;
}

} // namespace

// A statement from outside under watch: its memory beyond the start's and a
// stop the watch asks for.
struct CADORecordset::Guard {
    QueryWatch* watch = nullptr;
    std::uint64_t limit = 0;
    sqlite3_int64 baseline = 0;
    std::uint64_t kept = 0; // bytes of the rows kept so far
    StopReason reason = StopReason::None;

    bool Exceeds(std::uint64_t more) const
    {
        // SQLite may free memory it held at the start; the floor of 0 keeps that negative
        // difference from turning into a huge unsigned number. With 600 bytes kept, 300 more and
        // 200 used, the sum 1100 breaks a limit of 1000, while exactly 1000 passes.
        const sqlite3_int64 used = std::max<sqlite3_int64>(sqlite3_memory_used() - baseline, 0);
        return kept + more + static_cast<std::uint64_t>(used) > limit;
    }
    // The first reason found sticks, and later calls then answer true. The progress handler calls
    // this with 0 while a step runs; Run calls it with the next row's size between steps.
    bool Check(std::uint64_t more = 0)
    {
        if (reason == StopReason::None && Exceeds(more))
            reason = StopReason::MemoryLimit;
        if (reason == StopReason::None && watch && watch->StopRequested())
            reason = StopReason::Requested;
        return reason != StopReason::None;
    }
};

CADORecordset::CADORecordset(CADODatabase* database) : m_database(database) {}

// m_query has to be set already, as the text quotes it. Without a database the error is kept but
// no report is queued.
void CADORecordset::Fail(const AdoError& error)
{
    std::string report = AdoErrorReport("CADORecordset", error);
    m_lastError = error;
    m_lastErrorText = "Query = " + m_query + "\n" + report;
    if (m_database)
        m_database->QueueErrorReport(std::move(report));
}

// Unlike Fail it queues no report; the refusal is found only in the last error.
void CADORecordset::Refuse()
{
    m_lastError = {kUnspecifiedError, "許可されていない文です。", "SQLite",
                   "only one SELECT statement that reads is allowed"};
    m_lastErrorText = "Query = " + m_query + "\n" + m_lastError.Description;
}

BOOL CADORecordset::Open(const std::string& source, int option)
{
    const std::string sql = option == openTable ? "SELECT * FROM " + QuoteIdentifier(source) : source;
    return Run(sql, nullptr);
}

BOOL CADORecordset::Open(CADOCommand& command)
{
    return Run(command.GetText(), &command);
}

BOOL CADORecordset::OpenReadOnlyQuery(const std::string& statement, QueryWatch* watch, std::uint64_t memoryLimit)
{
    Guard guard;
    guard.watch = watch;
    guard.limit = memoryLimit;
    // Measured before anything is prepared: sqlite3_memory_used counts the whole process, and only
    // growth from here on is charged to this query. The cap of 2^62 below leaves room to add the
    // baseline without overflowing the signed limit.
    guard.baseline = sqlite3_memory_used();
    // The hard limit catches a single allocation too large for the checks
    // between steps (a huge blob made by one function call).
    const HeapLimit heap(guard.baseline + static_cast<sqlite3_int64>(std::min<std::uint64_t>(memoryLimit, 1ULL << 62)));
    const TempStoreInMemory temp(m_database ? m_database->Handle() : nullptr);
    return Run(statement, nullptr, &guard);
}

void CADORecordset::Close()
{
    m_open = false;
    m_columns.clear();
    m_cells.clear();
    m_texts.clear();
    m_rowCount = 0;
    m_row = 0;
}

BOOL CADORecordset::Run(const std::string& sql, const CADOCommand* command, Guard* guard)
{
    // Old rows go first, so a failed run leaves an empty, closed recordset rather than the
    // previous result.
    Close();
    m_query = sql;
    m_stopReason = StopReason::None;
    const bool readOnly = guard != nullptr;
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
        const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, &tail);
        // Removed again before anything else happens on the connection: LoadMissingTable has to
        // create and fill tables, which the authorizer would deny.
        if (readOnly)
            sqlite3_set_authorizer(db, nullptr, nullptr);
        if (prepared == SQLITE_OK)
            break;
        // A denied function comes back as a plain error with the same text.
        if (readOnly && (sqlite3_errcode(db) == SQLITE_AUTH || std::strcmp(sqlite3_errmsg(db), "not authorized") == 0)) {
            Refuse();
            return FALSE;
        }
        const std::string message = sqlite3_errmsg(db);
        if (m_database->LoadMissingTable(message))
            continue;
        Fail({kUnspecifiedError, sqlite3_errstr(sqlite3_extended_errcode(db)), "SQLite", message});
        return FALSE;
    }
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{statement};
    // Empty text prepares without error to a null statement. sqlite3_stmt_readonly also answers
    // true for statements such as BEGIN, hence the separate test for columns.
    if (readOnly && (!statement || !sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) == 0
                     || !OnlySeparatorsLeft(tail))) {
        Refuse();
        return FALSE;
    }
    if (command && !command->BindAll(statement))
        return FALSE;

    const int columns = statement ? sqlite3_column_count(statement) : 0;
    for (int i = 0; i < columns; ++i) {
        AdoFieldInfo info;
        info.Name = sqlite3_column_name(statement, i) ? sqlite3_column_name(statement, i) : "";
        // Both names are null for an expression, whose type then stays Other for
        // DescribeComputedColumns. For SELECT "POP" AS n they still give the real table and field,
        // so the column is called n but keeps POP's type and width.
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
    // Declared after the finalizer, so the handler is taken off first. Missing tables were loaded
    // before this point, so the handler does not interrupt a load.
    std::optional<ProgressHandler> progress;
    if (guard)
        progress.emplace(db, [](void* context) { return static_cast<Guard*>(context)->Check() ? 1 : 0; }, guard);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (guard) {
            std::uint64_t bytes = 0;
            for (int i = 0; i < columns; ++i)
                bytes += kStoredCellBytes + TextBytes(statement, i); // a kept cell and its text
            if (guard->Check(bytes)) {
                // Set by hand so that a stop between steps leaves through the same code below as
                // one inside a step.
                step = SQLITE_INTERRUPT;
                break;
            }
            guard->kept += bytes;
        }
        for (int i = 0; i < columns; ++i) {
            StoredCell cell;
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                cell.kind = StoredCell::Kind::Integer;
                cell.payload.integer = static_cast<long long>(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                cell.kind = StoredCell::Kind::Real;
                cell.payload.real = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                // The size is asked after sqlite3_column_text, so that the byte count belongs to
                // the converted text.
                const std::size_t bytes = text ? static_cast<std::size_t>(sqlite3_column_bytes(statement, i)) : 0;
                cell.kind = StoredCell::Kind::Text;
                cell.length = static_cast<std::uint32_t>(bytes);
                // An offset stays valid when m_texts grows and moves, where a pointer would not.
                // The 32-bit length is enough, as SQLite's strings stay below 2^31 bytes.
                cell.payload.offset = m_texts.size();
                m_texts.append(text ? text : "", bytes);
                break;
            }
            default:
                break;
            }
            // Cells go in row after row, null ones included, which CellAt's arithmetic relies on.
            m_cells.push_back(cell);
        }
        ++m_rowCount;
    }
    if (step != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db);
        // A result cut short is dropped as a whole; m_open is still false from Close.
        m_columns.clear();
        m_cells.clear();
        m_texts.clear();
        m_rowCount = 0;
        // Hitting the hard heap limit shows up as SQLITE_NOMEM without any check having fired, so
        // the reason is set here.
        if (guard && guard->reason == StopReason::None && (step == SQLITE_NOMEM || step == SQLITE_TOOBIG))
            guard->reason = StopReason::MemoryLimit;
        if (guard && guard->reason != StopReason::None) {
            // The caller says why in its own words; a report would only
            // repeat SQLite's "interrupted".
            m_stopReason = guard->reason;
            // The text comes from step rather than from the connection's code: after a stop
            // between steps SQLite itself has no interrupt on record.
            m_lastError = {kUnspecifiedError, sqlite3_errstr(step), "SQLite", message};
            m_lastErrorText = "Query = " + m_query + "\n" + message;
            return FALSE;
        }
        // Extension loading is refused while the statement runs.
        if (readOnly && message == "not authorized")
            Refuse();
        else
            Fail({kUnspecifiedError, sqlite3_errstr(sqlite3_extended_errcode(db)), "SQLite", message});
        return FALSE;
    }
    DescribeComputedColumns();
    m_open = true;
    m_row = 0;
    return TRUE;
}

// Goes by the values found: any text makes the column Character, otherwise any real makes it Real,
// otherwise integers make it Integer. A column with nothing but nulls stays Other. Columns that
// already have a type from a table field are left alone.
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
        for (std::size_t r = 0; r < m_rowCount; ++r) {
            const StoredCell& value = CellAt(r, c);
            if (value.kind == StoredCell::Kind::Text) {
                const std::string_view text = TextOf(value);
                std::string cp932;
                // Widths count CP932 bytes, as in the files: two common kanji are 6 bytes in UTF-8
                // but 4 here. Text that does not convert counts its UTF-8 bytes.
                const int bytes = static_cast<int>(Utf8ToCp932(text, cp932) ? cp932.size() : text.size());
                textBytes = std::max(textBytes, bytes);
                anyText = anyValue = true;
            } else if (value.kind == StoredCell::Kind::Integer) {
                const int digits = static_cast<int>(std::to_string(value.payload.integer).size());
                integerDigits = std::max(integerDigits, digits);
                // Tracked for numbers as well, because one text among them turns the whole column
                // into Character: "abc" and 12345 give size 5.
                textBytes = std::max(textBytes, digits);
                anyValue = true;
            } else if (value.kind == StoredCell::Kind::Real) {
                const double real = value.payload.real;
                integerDigits = std::max(integerDigits, IntegerDigits(real));
                decimals = std::max(decimals, DecimalsOf(real));
                textBytes = std::max(textBytes, static_cast<int>(NumberText(real).size()));
                anyReal = anyValue = true;
            }
        }
        if (!anyValue)
            continue;
        if (anyText) {
            info.Type = AdoFieldType::Character;
            info.Size = std::max(textBytes, 1);
        } else if (anyReal) {
            info.Type = AdoFieldType::Real;
            info.Decimals = decimals;
            // Values 10.5 and 3.25 give 2 integer digits and 2 decimals, so the size is 2 + 2 + 1
            // for the point = 5, wide enough for 10.50.
            info.Size = integerDigits + (decimals ? decimals + 1 : 0);
        } else {
            info.Type = AdoFieldType::Integer;
            info.Size = std::max(integerDigits, 1);
        }
    }
}

BOOL CADORecordset::MoveFirst()
{
    if (!m_open)
        return FALSE;
    m_row = 0;
    return TRUE;
}

BOOL CADORecordset::MoveNext()
{
    if (!m_open || m_row >= m_rowCount)
        return FALSE;
    // The place one past the last row can be reached: with 3 rows the third call answers TRUE and
    // lands there, the fourth answers FALSE. So TRUE is no promise of a row to read.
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

// The first match wins: of two joined columns both called ID only the left one is reached by name,
// and the other needs its index.
std::optional<std::size_t> CADORecordset::ColumnIndex(const std::string& column) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (SameName(m_columns[i].Name, column))
            return i;
    return std::nullopt;
}

const CADORecordset::StoredCell* CADORecordset::Cell(const std::string& column)
{
    const std::optional<std::size_t> index = ColumnIndex(column);
    // At the end of the rows a missing name is passed on with index 0; the other Cell then reports
    // the missing row before it looks at the index.
    if (!index && !IsEOF()) {
        Fail({kUnspecifiedError, "列が見つかりません。", "SQLite", "no column " + column});
        return nullptr;
    }
    return Cell(static_cast<long long>(index.value_or(0)), &column);
}

// The pointer leads into m_cells and holds until the next Close or Run. The column name only
// serves the report, which otherwise shows the index, as in "#3".
const CADORecordset::StoredCell* CADORecordset::Cell(long long index, const std::string* column)
{
    if (IsEOF()) {
        Fail({kUnspecifiedError, "行がありません。", "SQLite", "no current row for " + (column ? *column : "#" + std::to_string(index))});
        return nullptr;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size()) {
        Fail({kUnspecifiedError, "列が見つかりません。", "SQLite", "no column " + (column ? *column : "#" + std::to_string(index))});
        return nullptr;
    }
    return &CellAt(m_row, static_cast<std::size_t>(index));
}

// With 3 columns, row 2 and column 1 lie at 2 * 3 + 1 = 7. Nothing is checked here; callers have
// to bring indexes in range.
const CADORecordset::StoredCell& CADORecordset::CellAt(std::size_t row, std::size_t column) const
{
    return m_cells[row * m_columns.size() + column];
}

// A view, not a copy: it holds until m_texts changes.
std::string_view CADORecordset::TextOf(const StoredCell& cell) const
{
    return std::string_view(m_texts).substr(static_cast<std::size_t>(cell.payload.offset), cell.length);
}

// A null pointer means Cell has already reported, so the answer is just FALSE and value keeps its
// content. A database null gives 0.0 and TRUE; IsFieldNull tells it from a real zero.
BOOL CADORecordset::ReadNumber(const StoredCell* cell, double& value) const
{
    if (!cell)
        return FALSE;
    switch (cell->kind) {
    case StoredCell::Kind::Integer:
        value = static_cast<double>(cell->payload.integer);
        break;
    case StoredCell::Kind::Real:
        value = cell->payload.real;
        break;
    case StoredCell::Kind::Text: {
        const std::string_view text = TextOf(*cell);
        // Spaces around the number are ignored; text that is not a number as a whole, such as 12a,
        // gives 0.
        value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toDouble();
        break;
    }
    default:
        value = 0.0;
        break;
    }
    return TRUE;
}

BOOL CADORecordset::ReadInteger(const StoredCell* cell, int& value) const
{
    double number = 0.0;
    if (!ReadNumber(cell, number))
        return FALSE;
    // Reals lose their fraction toward zero, 2.9 to 2 and -2.9 to -2; infinity and NaN become 0.
    if (cell->kind == StoredCell::Kind::Integer)
        value = static_cast<int>(cell->payload.integer);
    else
        value = std::isfinite(number) ? static_cast<int>(number) : 0;
    return TRUE;
}

BOOL CADORecordset::ReadText(const StoredCell* cell, std::string& value) const
{
    if (!cell)
        return FALSE;
    switch (cell->kind) {
    case StoredCell::Kind::Integer:
        value = std::to_string(cell->payload.integer);
        break;
    case StoredCell::Kind::Real:
        value = NumberText(cell->payload.real);
        break;
    case StoredCell::Kind::Text:
        value.assign(TextOf(*cell));
        break;
    // A database null reads as empty text, the same as an empty field.
    default:
        value.clear();
        break;
    }
    return TRUE;
}

// An unknown column or a missing row counts as null and, unlike in GetFieldValue, queues no
// report.
BOOL CADORecordset::IsFieldNull(const std::string& column) const
{
    const std::optional<std::size_t> index = ColumnIndex(column);
    return !index || IsFieldNull(static_cast<int>(*index));
}

BOOL CADORecordset::IsFieldNull(int column) const
{
    return IsEOF() || column < 0 || static_cast<std::size_t>(column) >= m_columns.size()
        || CellAt(m_row, static_cast<std::size_t>(column)).kind == StoredCell::Kind::Null;
}

BOOL CADORecordset::GetFieldValue(const std::string& column, double& value)
{
    return ReadNumber(Cell(column), value);
}

BOOL CADORecordset::GetFieldValue(const std::string& column, int& value)
{
    return ReadInteger(Cell(column), value);
}

BOOL CADORecordset::GetFieldValue(const std::string& column, std::string& value, const std::string&)
{
    return ReadText(Cell(column), value);
}

BOOL CADORecordset::GetFieldValue(int column, double& value)
{
    // The two-argument form selects Cell by index, so a report names the column by number.
    return ReadNumber(Cell(column, nullptr), value);
}

BOOL CADORecordset::GetFieldValue(int column, int& value)
{
    return ReadInteger(Cell(column, nullptr), value);
}

BOOL CADORecordset::GetFieldValue(int column, std::string& value)
{
    return ReadText(Cell(column, nullptr), value);
}

} // namespace platform
