#pragma once
// A statement with parameters for CADORecordset::Open or Execute. The text
// holds "?" (in order) or ":name" placeholders; CADOParameter values are
// bound to them, never written into the text. A parameter whose name is
// empty binds to the next "?" in the order the parameters were added.

#include "platform/formats/ado_database.h"

#include <string>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace platform {

class CADOParameter {
public:
    CADOParameter() = default;
    explicit CADOParameter(std::string name) : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }
    void SetValue(long long value) { m_value = value; }
    void SetValue(int value) { m_value = static_cast<long long>(value); }
    void SetValue(double value) { m_value = value; }
    void SetValue(const std::string& value) { m_value = value; }
    void SetValue(const char* value) { m_value = std::string(value ? value : ""); }
    void SetNull() { m_value = std::monostate{}; }

    // Binds to placeholder `position` (1-based); FALSE with the failure's
    // report in `report`.
    BOOL Bind(sqlite3_stmt* statement, int position, std::string& report) const;

private:
    std::string m_name;
    std::variant<std::monostate, long long, double, std::string> m_value;
};

class CADOCommand {
public:
    CADOCommand(CADODatabase* database, std::string text) : m_database(database), m_text(std::move(text)) {}

    CADODatabase* Database() const { return m_database; }
    const std::string& GetText() const { return m_text; }
    void AddParameter(const CADOParameter& parameter) { m_parameters.push_back(parameter); }
    const std::vector<CADOParameter>& Parameters() const { return m_parameters; }

    // Binds every parameter; FALSE after a report queued on the database.
    BOOL BindAll(sqlite3_stmt* statement) const;
    // Runs a statement that returns no rows; FALSE after a report queued on
    // the database.
    BOOL Execute();

private:
    void Fail(const AdoError& error) const;
    void QueueReport(std::string report) const;

    CADODatabase* m_database;
    std::string m_text;
    std::vector<CADOParameter> m_parameters;
};

} // namespace platform
