#pragma once
// SQL over dBASE tables: a folder is a database and each .dbf in it a table
// named by its file title. A table is read on first use into a private
// temporary SQLite database (text CP932 in the file, UTF-8 in SQL), keeping
// each field's type, width and decimals for the recordsets' field
// information; SQLite keeps a few of its pages in memory and the rest in a
// file deleted as it is made, so a large table costs little memory.
// The tables are snapshots: changes to the files after loading are not seen.
//
// Statements run in SQLite's dialect. Table and field names in a statement
// are quoted identifiers (QuoteIdentifier) and values are parameters
// (CADOCommand, CADOParameter); nothing here splices outside text into SQL.
//
// Every failure is kept as the last error and its report ("CADODataBase
// Error" and its code, meaning, source and description) is queued on the
// database for the caller to show (TakeErrorReports): this layer shows
// nothing itself. The operation then answers FALSE. User-interface thread
// only.

#include "platform/system/win_types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

// A name as an SQL identifier: in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// dBASE field types as the recordsets describe them.
enum class AdoFieldType { Character, Integer, Real, Logical, Date, Other };

struct AdoFieldInfo {
    std::string Name; // UTF-8
    AdoFieldType Type = AdoFieldType::Other;
    int Size = 0;     // width in the file
    int Decimals = 0;
};

// How the stand-in reports and keeps a failure of one of its classes.
struct AdoError {
    long Code = 0;           // an HRESULT-like code
    std::string Meaning;     // the code's text
    std::string Source;      // "SQLite", "dBASE"
    std::string Description;
};
// The report of a failure of class `className` ("CADODataBase",
// "CADORecordset", "CADOCommand", "CADOParameter") as the user is shown it.
std::string AdoErrorReport(const char* className, const AdoError& error);

class CADODatabase {
public:
    CADODatabase();
    ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // "...; Data Source = <folder or .dbf path>; ..." (keys case-blind); a
    // .dbf path names its folder.
    void SetConnectionString(const std::string& text) { m_connection = text; }
    const std::string& GetConnectionString() const { return m_connection; }
    // An empty connection text uses the stored one; user and password are
    // accepted and ignored (dBASE tables have none). FALSE when the source
    // is not an existing folder or .dbf.
    BOOL Open(const std::string& connection = {}, const std::string& user = {}, const std::string& password = {});
    BOOL IsOpen() const { return m_db != nullptr; }
    void Close();
    const std::string& Folder() const { return m_folder; }

    // Loads the table (file title, letter case ignored) unless loaded; FALSE
    // (after a report) when it does not exist or does not read.
    BOOL LoadTable(const std::string& table);
    // The fields of a loaded table; null for another.
    const std::vector<AdoFieldInfo>* TableFields(const std::string& table) const;

    DWORD GetLastError() const { return static_cast<DWORD>(m_lastError.Code); }
    const std::string& GetLastErrorString() const { return m_lastErrorText; }
    const std::string& GetErrorDescription() const { return m_lastError.Description; }

    // The reports of the failures since the last call, oldest first: this
    // connection's and those of its recordsets, commands and parameters. The
    // caller shows each as an error box.
    std::vector<std::string> TakeErrorReports();

    // For the recordsets and commands of this database.
    sqlite3* Handle() const { return m_db; }
    // Keeps a failure as this connection's and queues its report.
    void Fail(const AdoError& error);
    void QueueErrorReport(std::string report) { m_reports.push_back(std::move(report)); }
    // The table a "no such table" message names, loaded when it exists as a
    // .dbf; the recordsets retry their statement once per table loaded.
    bool LoadMissingTable(const std::string& sqliteMessage);

private:
    std::string m_connection;
    std::string m_folder;
    sqlite3* m_db = nullptr;
    std::map<std::string, std::vector<AdoFieldInfo>> m_tables; // by lower-case UTF-8 name
    AdoError m_lastError;
    std::string m_lastErrorText;
    std::vector<std::string> m_reports;
};

} // namespace platform
