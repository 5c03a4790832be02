/*
 * Serves dBASE files as tables of a private SQLite database. Open resolves the connection text to
 * a folder and starts an empty database; no table is read until LoadTable is asked for it, or
 * LoadMissingTable finds its name in SQLite's own error message. LoadTable copies the records in
 * and files the field descriptions in m_tables under the lower-case name, which doubles as the
 * mark that the table is loaded. Close drops the database and these descriptions together, so Open
 * has to come first again. Failures go through Fail, which keeps the last one and queues its
 * report.
 */
#include "platform/formats/ado_database.h"

#include "platform/formats/dbf_code_page.h"
#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/text_codec.h"

#include <QDir>
#include <QFileInfo>

#include <shapefil.h>
#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace platform {

namespace {

constexpr long kUnspecifiedError = 0x80004005L;

// Qt's lowering covers letters beyond ASCII too, and m_tables is keyed by its result, so lookups
// have to pass through here.
std::string Lower(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

std::string Trimmed(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

// In the table's encoding from the file; a byte that is not valid in it
// keeps the value readable rather than dropping it.
std::string FromFileText(DbfEncoding encoding, const char* text)
{
    if (!text)
        return {};
    std::string utf8;
    if (DbfTextToUtf8(encoding, text, utf8))
        return utf8;
    // Latin-1 gives every byte a character, so this step cannot fail, though Japanese text comes
    // out as other letters.
    return QString::fromLatin1(text).toStdString();
}

AdoError SqliteError(sqlite3* db, const std::string& what)
{
    AdoError error;
    error.Code = kUnspecifiedError;
    // sqlite3_open_v2 leaves a null handle when it cannot allocate one, and then there is no
    // connection to ask for the message.
    error.Meaning = db ? sqlite3_errstr(sqlite3_extended_errcode(db)) : "out of memory";
    error.Source = "SQLite";
    error.Description = what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string());
    return error;
}

AdoError SourceError(const std::string& description)
{
    AdoError error;
    error.Code = kUnspecifiedError;
    error.Meaning = "エラーを特定できません。";
    error.Source = "dBASE";
    error.Description = description;
    return error;
}

// The value of the "Data Source" key. A path may hold ";", so when the rest
// of the text is no existing path it is cut at its last ";" until it is.
std::string DataSource(const std::string& connection)
{
    const std::string lower = Lower(connection);
    const std::size_t key = lower.find("data source");
    if (key == std::string::npos)
        return {};
    const std::size_t equals = connection.find('=', key);
    if (equals == std::string::npos)
        return {};
    // With "Data Source=C:/maps;Mode=Read" the first candidate "C:/maps;Mode=Read" does not exist,
    // the cut leaves "C:/maps", and that is returned. When nothing exists the loop ends at the
    // text before the first ";", which Open then names in its error.
    std::string rest = connection.substr(equals + 1);
    for (;;) {
        const std::string candidate = Trimmed(rest);
        if (QFileInfo::exists(QString::fromStdString(candidate)))
            return candidate;
        const std::size_t semicolon = rest.rfind(';');
        if (semicolon == std::string::npos)
            return candidate;
        rest.resize(semicolon);
    }
}

// The letter stored in the file decides first; the remaining fields are told apart by the
// library's type. What is neither integer nor double there, a memo field for example, becomes
// Other.
AdoFieldType FieldTypeOf(char nativeType, DBFFieldType type)
{
    switch (nativeType) {
    case 'C':
        return AdoFieldType::Character;
    case 'L':
        return AdoFieldType::Logical;
    case 'D':
        return AdoFieldType::Date;
    default:
        break;
    }
    if (type == FTInteger)
        return AdoFieldType::Integer;
    if (type == FTDouble)
        return AdoFieldType::Real;
    return AdoFieldType::Other;
}

const char* DeclaredType(AdoFieldType type)
{
    switch (type) {
    case AdoFieldType::Integer:
        return "INTEGER";
    case AdoFieldType::Real:
        return "REAL";
    // Dates and logicals too are kept as the text read from the file, so SQL compares them as
    // text.
    default:
        return "TEXT";
    }
}

struct StatementKeeper {
    sqlite3_stmt* statement = nullptr;
    ~StatementKeeper() { sqlite3_finalize(statement); }
};

} // namespace

std::string QuoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string AdoErrorReport(const char* className, const AdoError& error)
{
    char head[160];
    // A long may be 64 bits wide; the mask keeps the code at eight digits, for example 80004005,
    // even if the value was sign-extended.
    std::snprintf(head, sizeof head, "%s Error\n\tCode = %08lx\n\tCode meaning = ", className,
                  static_cast<unsigned long>(error.Code) & 0xFFFFFFFFUL);
    return head + error.Meaning + "\n\tSource = " + error.Source + "\n\tDescription = " + error.Description + "\n";
}

CADODatabase::CADODatabase() = default;

CADODatabase::~CADODatabase()
{
    Close();
}

void CADODatabase::Fail(const AdoError& error)
{
    std::string report = AdoErrorReport("CADODataBase", error);
    m_lastError = error;
    m_lastErrorText = "Connection String = " + m_connection + "\n" + report;
    // Moved only now, because the last error's text above is built from the same report.
    QueueErrorReport(std::move(report));
}

std::vector<std::string> CADODatabase::TakeErrorReports()
{
    return std::exchange(m_reports, {});
}

BOOL CADODatabase::Open(const std::string& connection, const std::string&, const std::string&)
{
    // The stored text outlives Close, which lets a later Open with an empty text reopen the same
    // source.
    if (!connection.empty())
        m_connection = connection;
    Close();
    const QFileInfo source(QString::fromStdString(DataSource(m_connection)));
    if (source.isDir()) {
        m_folder = source.absoluteFilePath().toStdString();
    } else if (source.isFile()) {
        // absolutePath of a file is the folder it lies in, so naming one table gives access to its
        // neighbours too.
        m_folder = source.absolutePath().toStdString();
    } else {
        Fail(SourceError("データソースが見つかりません: " + source.filePath().toStdString()));
        return FALSE;
    }
    // A private temporary database: SQLite keeps a few pages in memory and
    // the rest in a file deleted at once, so a large table costs no memory.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle that holds the message, so it has to be
        // read before Close frees it.
        Fail(SqliteError(m_db, "open"));
        Close();
        return FALSE;
    }
    return TRUE;
}

void CADODatabase::Close()
{
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    // The loaded tables lived in the database just closed; kept entries would make LoadTable skip
    // the reading next time.
    m_tables.clear();
}

const std::vector<AdoFieldInfo>* CADODatabase::TableFields(const std::string& table) const
{
    const auto found = m_tables.find(Lower(table));
    return found == m_tables.end() ? nullptr : &found->second;
}

BOOL CADODatabase::LoadTable(const std::string& table)
{
    if (!m_db) {
        Fail(SourceError("データベースが開いていません。"));
        return FALSE;
    }
    const std::string key = Lower(table);
    if (m_tables.count(key))
        return TRUE;
    // The file whose title is the table's, in any letter case.
    QString path;
    const QDir folder(QString::fromStdString(m_folder));
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*")}, QDir::Files)) {
        // completeBaseName cuts only the last suffix, so the table of roads.old.dbf is roads.old.
        // LoadMissingTable has to match names by the same rule.
        if (file.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0
            && file.completeBaseName().toLower().toStdString() == key) {
            path = file.absoluteFilePath();
            break;
        }
    }
    if (path.isEmpty()) {
        Fail(SourceError("テーブルが見つかりません: " + table));
        return FALSE;
    }
    // Read through a window of the file: the table library seeks before
    // every record, which plain files answer with a system call each.
    ShapeWriteCheck reading;
    DBFHandle dbf = DBFOpenLL(path.toLocal8Bit().constData(), "rb", reading.Hooks());
    if (!dbf) {
        Fail(SourceError("DBFファイルを開けません: " + path.toStdString()));
        return FALSE;
    }
    // A damaged file claiming more records than it holds is refused rather
    // than read record by failing record.
    if (dbf->nRecordLength <= 0 || dbf->nHeaderLength < 0 || DbfRecordsInFile(dbf) != DBFGetRecordCount(dbf)) {
        DBFClose(dbf);
        Fail(SourceError("DBFファイルが壊れています: " + path.toStdString()));
        return FALSE;
    }
    const DbfEncoding encoding = DbfTextEncoding(dbf);
    std::vector<AdoFieldInfo> fields;
    const int fieldCount = DBFGetFieldCount(dbf);
    for (int i = 0; i < fieldCount; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        AdoFieldInfo info;
        const DBFFieldType type = DBFGetFieldInfo(dbf, i, name, &info.Size, &info.Decimals);
        info.Name = FromFileText(encoding, name);
        info.Type = FieldTypeOf(DBFGetNativeFieldType(dbf, i), type);
        fields.push_back(info);
    }
    // For the fields NAME (character) and POP (integer) of table city this yields CREATE TABLE
    // "city" ("NAME" TEXT, "POP" INTEGER) and INSERT INTO "city" VALUES (?, ?).
    std::string create = "CREATE TABLE " + QuoteIdentifier(table) + " (";
    std::string insert = "INSERT INTO " + QuoteIdentifier(table) + " VALUES (";
    for (int i = 0; i < fieldCount; ++i) {
        create += (i ? ", " : "") + QuoteIdentifier(fields[i].Name) + " " + DeclaredType(fields[i].Type);
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    bool ok = fieldCount > 0 && sqlite3_exec(m_db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite was not asked in this case and has no error to quote, so the message is made here.
    if (!ok && fieldCount == 0) {
        DBFClose(dbf);
        Fail(SourceError("フィールドがありません: " + path.toStdString()));
        return FALSE;
    }
    StatementKeeper statement;
    // One transaction around all rows spares SQLite a commit per row.
    ok = ok && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(m_db, insert.c_str(), -1, &statement.statement, nullptr) == SQLITE_OK;
    const int records = ok ? DBFGetRecordCount(dbf) : 0;
    // The texts stay alive until their row is stepped, so SQLite reads them
    // where they are instead of taking a copy of each.
    std::vector<std::string> texts(static_cast<std::size_t>(fieldCount));
    for (int r = 0; ok && r < records; ++r) {
        // Binding to a statement that has been stepped fails until it is reset. The reset keeps
        // the old bindings, so each column is bound again, null included, before the step.
        sqlite3_reset(statement.statement);
        for (int i = 0; i < fieldCount; ++i) {
            sqlite3_stmt* s = statement.statement;
            // An empty text field is an empty text, not a missing value.
            if (fields[i].Type != AdoFieldType::Character && DBFIsAttributeNULL(dbf, r, i)) {
                sqlite3_bind_null(s, i + 1);
                continue;
            }
            switch (fields[i].Type) {
            case AdoFieldType::Integer:
                sqlite3_bind_int64(s, i + 1, DBFReadIntegerAttribute(dbf, r, i));
                break;
            case AdoFieldType::Real:
                sqlite3_bind_double(s, i + 1, DBFReadDoubleAttribute(dbf, r, i));
                break;
            default: {
                // The library returns a buffer of its own that a later read overwrites, hence the
                // copy. The vector keeps its size, so the pointers given to SQLite stay put until
                // the step.
                std::string& text = texts[static_cast<std::size_t>(i)];
                text = FromFileText(encoding, DBFReadStringAttribute(dbf, r, i));
                sqlite3_bind_text(s, i + 1, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
                break;
            }
            }
        }
        ok = sqlite3_step(statement.statement) == SQLITE_DONE;
    }
    DBFClose(dbf);
    if (!ok) {
        // Taken before the ROLLBACK, which would replace SQLite's message with its own outcome.
        const AdoError error = SqliteError(m_db, "load " + path.toStdString());
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        Fail(error);
        return FALSE;
    }
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // Registered last: an entry here makes later calls answer TRUE without reading.
    m_tables[key] = std::move(fields);
    return TRUE;
}

bool CADODatabase::LoadMissingTable(const std::string& sqliteMessage)
{
    static const std::string kPrefix = "no such table: ";
    const std::size_t at = sqliteMessage.find(kPrefix);
    if (at == std::string::npos || !m_db)
        return false;
    std::string table = sqliteMessage.substr(at + kPrefix.size());
    // SQLite may put the schema in front: "main.city" becomes "city".
    if (table.rfind("main.", 0) == 0)
        table.erase(0, 5);
    // A loaded table that is still reported missing would make the callers retry without end.
    if (table.empty() || m_tables.count(Lower(table)))
        return false;
    // Quiet probe: a name that is no file is the statement's own error.
    const QDir folder(QString::fromStdString(m_folder));
    bool exists = false;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*")}, QDir::Files))
        exists = exists
                 || (file.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0
                     && file.completeBaseName().toLower().toStdString() == Lower(table));
    // If the file is there but does not read, LoadTable queues its report and the caller adds the
    // statement's own.
    return exists && LoadTable(table);
}

} // namespace platform
