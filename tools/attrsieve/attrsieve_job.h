#pragma once
// Attrsieve's work: the work copy of the source Shape set (keyed by "gsID"
// in a private folder of the run), the SQL templates for a field, and the run
// of the user's statement, which writes either the selected features as a new
// Shape set or a table of figures with its report.
//
// Every report is a message through the run's JobReporter with the Japanese
// text of the program (no caption, the program's title, unless another is
// named); the one question is the overwrite of an existing result. Names of tables and
// fields go into statements as quoted identifiers only, and the user's
// statement runs read-only (one SELECT), so nothing can write through it.

#include "platform/formats/ado_recordset.h"
#include "tools/attrsieve/attrsieve_shp_file.h"

#include <string>

namespace toolcommon {
class JobReporter;
}

namespace attrsieve {

// The radio buttons of the templates carry these ids.
enum class SqlTemplate {
    CountSum = 1005,
    MaxMin = 1006,
    Group = 1007,
    Like = 1008,
    Between = 1009,
    Floor = 1010,
    Histogram = 1011,
    User = 1012,
};

// The template's statement for `field` of `table`, both as quoted
// identifiers; every blank of the text is part of it.
std::string BuildSqlTemplate(SqlTemplate kind, const std::string& field, const std::string& table);

// `sql` with every occurrence of the quoted `previousField` replaced by the
// quoted `field`.
std::string ReplaceField(const std::string& sql, const std::string& previousField, const std::string& field);

// A folder of its own for this run's work copy, below the user data folder
// (the temporary folder when there is none); empty when none can be made.
std::string MakePrivateWorkFolder();

// The work copy of `source` in `workFolder`: "<folder>/<source name>.shp",
// its table keyed by "gsID" (integer, width 20, added at the end when the
// table has no field of exactly that name) holding each record's number from
// 0. Empty when the source does not exist, lies in the work folder itself,
// has no readable .dbf or one holding fewer records than its shapes (the
// last three refused with a message naming the file, before anything is
// copied), or when its table cannot be copied ("変換元のファイルが準備できません",
// no copy left).
std::string PrepareWorkCopy(const std::string& source, const std::string& workFolder,
                            toolcommon::JobReporter& reporter);

// Deletes the work .shp (reporting "ワークファイルが削除きません" on failure),
// then its .dbf, .shx, .qix and .cpg where present.
void DeleteWorkFiles(const std::string& workPath, toolcommon::JobReporter& reporter);

// The proposed result: the source's folder, its name followed by "Ex.shp".
std::string ProposedResultPath(const std::string& source);

// Asks before an existing result .shp is replaced and deletes the old set
// (.shp, .dbf, then .shx, .qix, .prj); false when the user declines or a
// deletion fails. A result that is the source or the work copy itself is
// refused before anything is asked or deleted.
bool ConfirmReplaceResult(const std::string& resultPath, const std::string& sourcePath,
                          const std::string& workPath, toolcommon::JobReporter& reporter);

struct SqlExtractRequest {
    std::string sourcePath;                   // edit 1002
    platform::CADODatabase* database = nullptr;
    CShpFile* work = nullptr;                 // the work copy, open
    std::string sql;                          // edit 1004
    std::string resultPath;                   // edit 1016
    // Asked while the statement runs: the progress dialog's cancel button.
    platform::QueryWatch* watch = nullptr;
    std::uint64_t memoryLimit = platform::kStatementMemoryLimit;
};

enum class SqlExtractOutcome {
    Refused,     // a check or a failure ended the run (its message was shown)
    ShapeOutput, // the selected features were written
    TableOutput, // the figures were written and reported
};

// Shows the SQL layer's queued failure reports as error boxes through the
// reporter, oldest first.
void ShowDatabaseErrors(platform::CADODatabase& database, toolcommon::JobReporter& reporter);

// Runs the statement and writes its rows; every outcome has been reported
// when this returns. A statement stopped by the watch or by the memory limit
// writes nothing.
SqlExtractOutcome RunSqlExtract(const SqlExtractRequest& request, toolcommon::JobReporter& reporter);

} // namespace attrsieve
