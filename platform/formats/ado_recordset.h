#pragma once
// The rows of one statement on a CADODatabase. Open runs the statement to its
// end and keeps the rows, so the record count is known at once and the
// recordset stays on its first row. Values come back converted to the asked
// type; a NULL reads as 0 or as an empty text. Failures queue a
// "CADORecordset Error" report on the database for the caller to show, are
// kept with the query ("Query = ...") and answered with FALSE. A read-only
// query's refusal of a statement that is not a single reading SELECT queues
// no report: its caller says why in its own words.

#include "platform/formats/ado_database.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CADOCommand;

// Asked now and then while a statement from outside runs (every few
// thousand steps of SQLite's machine and between rows, on the thread that
// runs it): true stops the statement.
class QueryWatch {
public:
    virtual ~QueryWatch() = default;
    virtual bool StopRequested() = 0;
};

// What a statement from outside may take beyond the memory in use when it
// starts: SQLite's own and the rows kept together.
inline constexpr std::uint64_t kStatementMemoryLimit = std::uint64_t {1} << 30;

class CADORecordset {
public:
    // The option numbers of Open; all run the text as a statement.
    enum cadoOpenEnum { openUnknown = 0, openQuery = 1, openTable = 2, openStoredProc = 3 };

    explicit CADORecordset(CADODatabase* database);
    ~CADORecordset() { Close(); }
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    // A statement without parameters. `option` openTable takes the text as a
    // table name and reads all its rows.
    BOOL Open(const std::string& source, int option = openUnknown);
    // The command's statement with its parameters bound.
    BOOL Open(CADOCommand& command);
    // A statement from outside (a user's): one SELECT that only reads, run
    // under an authorizer that allows reads and functions alone, so ATTACH,
    // PRAGMA, writes, VACUUM INTO and extension loading are refused with a
    // report. Tables are still loaded on demand outside that authorizer.
    // The statement ends, failing without a queued report, when the watch asks
    // it to stop or when it needs more than `memoryLimit`; GetStopReason
    // says which.
    BOOL OpenReadOnlyQuery(const std::string& statement, QueryWatch* watch = nullptr,
                           std::uint64_t memoryLimit = kStatementMemoryLimit);
    enum class StopReason { None, Requested, MemoryLimit };
    StopReason GetStopReason() const { return m_stopReason; }
    BOOL IsOpen() const { return m_open; }
    void Close();

    BOOL IsEOF() const { return !m_open || m_row >= m_rowCount; }
    BOOL IsBOF() const { return !m_open || m_rowCount == 0; }
    BOOL MoveFirst();
    BOOL MoveNext();
    long GetRecordCount() const { return static_cast<long>(m_rowCount); }

    int GetFieldCount() const { return static_cast<int>(m_columns.size()); }
    // Name, and for a column taken straight from a table field that field's
    // type, width and decimals. A computed column (COUNT, SUM, an
    // expression) is described by its values: Character when any is text,
    // else Real when any is a real, else Integer; the width is that of the
    // widest value (CP932 bytes for texts), the decimals those a real needs,
    // at most 9. FALSE for an index outside the columns.
    BOOL GetFieldInfo(int index, AdoFieldInfo* info) const;

    // The current row's value of a column (name letter case ignored); FALSE
    // at the end or for a column the statement has not.
    BOOL GetFieldValue(const std::string& column, double& value);
    BOOL GetFieldValue(const std::string& column, int& value);
    // Texts as stored; numbers in their shortest decimal form. The date
    // format is accepted for the callers' sake: dates are texts here.
    BOOL GetFieldValue(const std::string& column, std::string& value, const std::string& dateFormat = {});
    BOOL IsFieldNull(const std::string& column) const;
    // The same by column index (GetFieldInfo's), for callers that resolve
    // their columns once per statement rather than by name on every row.
    BOOL GetFieldValue(int column, double& value);
    BOOL GetFieldValue(int column, int& value);
    BOOL GetFieldValue(int column, std::string& value);
    BOOL IsFieldNull(int column) const;

    const std::string& GetQuery() const { return m_query; }
    DWORD GetLastError() const { return static_cast<DWORD>(m_lastError.Code); }
    const std::string& GetLastErrorString() const { return m_lastErrorText; }

private:
    struct Guard;
    // One kept cell in 16 bytes; texts lie back to back in m_texts. The rows
    // of a large selection are most of a run's memory.
    struct StoredCell {
        enum class Kind : std::uint8_t { Null, Integer, Real, Text };
        Kind kind = Kind::Null;
        std::uint32_t length = 0; // of a text
        union Payload {
            long long integer;
            double real;
            std::uint64_t offset; // of a text in m_texts
        } payload{0};
    };
    static constexpr std::uint64_t kStoredCellBytes = 16;
    static_assert(sizeof(StoredCell) == kStoredCellBytes);
    BOOL Run(const std::string& sql, const CADOCommand* command, Guard* guard = nullptr);
    void DescribeComputedColumns();
    std::optional<std::size_t> ColumnIndex(const std::string& column) const;
    const StoredCell* Cell(const std::string& column);
    // `column` names it in a failure; null: its index does.
    const StoredCell* Cell(long long index, const std::string* column);
    const StoredCell& CellAt(std::size_t row, std::size_t column) const;
    std::string_view TextOf(const StoredCell& cell) const;
    BOOL ReadNumber(const StoredCell* cell, double& value) const;
    BOOL ReadInteger(const StoredCell* cell, int& value) const;
    BOOL ReadText(const StoredCell* cell, std::string& value) const;
    void Fail(const AdoError& error);
    void Refuse();

    CADODatabase* m_database;
    bool m_open = false;
    std::string m_query;
    std::vector<AdoFieldInfo> m_columns;
    // The rows back to back, a cell per column; in blocks, so that growing
    // never holds two copies.
    std::deque<StoredCell> m_cells;
    std::string m_texts;
    std::size_t m_rowCount = 0;
    std::size_t m_row = 0;
    AdoError m_lastError;
    std::string m_lastErrorText;
    StopReason m_stopReason = StopReason::None;
};

} // namespace platform
