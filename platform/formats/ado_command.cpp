/*
 * Carries parameter values into SQLite statements and runs statements whose rows are discarded.
 * BindAll walks the parameters in the order they were added, picks each one's placeholder and lets
 * CADOParameter::Bind choose the SQLite call from the type the value holds. Execute prepares,
 * binds, steps and finalizes on the database's handle. Failures are queued as reports on the
 * database, if there is one.
 */
#include "platform/formats/ado_command.h"

#include <sqlite3.h>

#include <utility>

namespace platform {

namespace {

constexpr long kUnspecifiedError = 0x80004005L;

} // namespace

BOOL CADOParameter::Bind(sqlite3_stmt* statement, int position, std::string& report) const
{
    // Stays SQLITE_MISUSE when the statement is null or the position is below 1, so the shared
    // failure path below reports that too.
    int result = SQLITE_MISUSE;
    if (statement && position >= 1) {
        // SQLITE_TRANSIENT in the text branch makes SQLite take its own copy, so the statement may
        // outlive this parameter.
        if (const auto* i = std::get_if<long long>(&m_value))
            result = sqlite3_bind_int64(statement, position, *i);
        else if (const auto* d = std::get_if<double>(&m_value))
            result = sqlite3_bind_double(statement, position, *d);
        else if (const auto* s = std::get_if<std::string>(&m_value))
            result = sqlite3_bind_text(statement, position, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        else
            result = sqlite3_bind_null(statement, position);
    }
    if (result == SQLITE_OK)
        return TRUE;
    report = AdoErrorReport("CADOParameter", {kUnspecifiedError, sqlite3_errstr(result), "SQLite",
                                              "parameter " + (m_name.empty() ? std::to_string(position) : m_name)});
    return FALSE;
}

void CADOCommand::Fail(const AdoError& error) const
{
    QueueReport(AdoErrorReport("CADOCommand", error));
}

void CADOCommand::QueueReport(std::string report) const
{
    if (m_database)
        m_database->QueueErrorReport(std::move(report));
}

BOOL CADOCommand::BindAll(sqlite3_stmt* statement) const
{
    int next = 1;
    for (const CADOParameter& parameter : m_parameters) {
        int position = next;
        if (!parameter.GetName().empty()) {
            // SQLite matches the name with its prefix: to meet a ":id" placeholder the parameter
            // has to be named ":id", not "id". 0 means no match.
            position = sqlite3_bind_parameter_index(statement, parameter.GetName().c_str());
            if (position == 0) {
                Fail({kUnspecifiedError, "パラメーターが見つかりません。", "SQLite", "no placeholder " + parameter.GetName()});
                return FALSE;
            }
        } else {
            ++next;
        }
        // Two unnamed parameters for a single "?" get positions 1 and 2 and stop here at 2 > 1.
        // Placeholders left without a parameter are not reported and read as NULL.
        if (position > sqlite3_bind_parameter_count(statement)) {
            Fail({kUnspecifiedError, "パラメーターが多すぎます。", "SQLite", "too many parameters"});
            return FALSE;
        }
        std::string report;
        if (!parameter.Bind(statement, position, report)) {
            QueueReport(std::move(report));
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CADOCommand::Execute()
{
    sqlite3* db = m_database ? m_database->Handle() : nullptr;
    if (!db) {
        Fail({kUnspecifiedError, "接続が開いていません。", "SQLite", "the connection is closed"});
        return FALSE;
    }
    sqlite3_stmt* statement = nullptr;
    for (;;) {
        if (sqlite3_prepare_v2(db, m_text.c_str(), -1, &statement, nullptr) == SQLITE_OK)
            break;
        // Copied at once, because loading a table runs more statements on this connection and they
        // overwrite SQLite's message.
        const std::string message = sqlite3_errmsg(db);
        // Each true answer has put one more table into the database, so the retries come to an
        // end.
        if (m_database->LoadMissingTable(message))
            continue;
        Fail({kUnspecifiedError, sqlite3_errstr(sqlite3_extended_errcode(db)), "SQLite", message});
        return FALSE;
    }
    BOOL ok = BindAll(statement);
    if (ok) {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (step != SQLITE_DONE) {
            Fail({kUnspecifiedError, sqlite3_errstr(sqlite3_extended_errcode(db)), "SQLite", sqlite3_errmsg(db)});
            ok = FALSE;
        }
    }
    sqlite3_finalize(statement);
    return ok;
}

} // namespace platform
