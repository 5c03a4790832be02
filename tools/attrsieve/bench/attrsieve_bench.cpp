// Timed by scripts/bench.sh: Attrsieve's pick and run without its dialog.
// attrsieve_bench SOURCE.shp "STATEMENT" RESULT.shp makes the keyed work
// copy in a private folder, loads its table and writes the statement's
// rows as the dialog's 実行 does; exit status 1 when the run is refused.
#include "platform/desktop/button_ids.h"
#include "platform/formats/ado_database.h"
#include "tools/attrsieve/attrsieve_job.h"
#include "tools/common/job_reporter.h"
#include "tools/common/tool_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>

namespace {

class Answering : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return IDOK;
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: attrsieve_bench SOURCE.shp STATEMENT RESULT.shp\n");
        return 2;
    }
    QTemporaryDir work;
    Answering reporter;
    QElapsedTimer clock;
    clock.start();
    // Each step's seconds go to the standard error, for finding where time goes.
    const auto step = [&clock](const char* name) {
        std::fprintf(stderr, "%s %.3f s\n", name, clock.nsecsElapsed() / 1e9);
        clock.restart();
    };
    const std::string workPath = attrsieve::PrepareWorkCopy(argv[1], work.path().toStdString(), reporter);
    step("work copy");
    attrsieve::CShpFile shape;
    if (workPath.empty() || !shape.Open(workPath))
        return 1;
    step("index");
    shape.tablePath = workPath.substr(0, workPath.size() - 3) + "dbf";
    shape.tableName = std::filesystem::path(shape.tablePath).stem().string();
    platform::CADODatabase database;
    database.SetConnectionString("Provider = VFPOLEDB; Data Source = " + work.path().toStdString());
    if (!database.Open() || !database.LoadTable(shape.tableName))
        return 1;
    step("table load");
    attrsieve::SqlExtractRequest request;
    request.sourcePath = argv[1];
    request.database = &database;
    request.work = &shape;
    request.sql = argv[2];
    request.resultPath = argv[3];
    const attrsieve::SqlExtractOutcome outcome = attrsieve::RunSqlExtract(request, reporter);
    step("statement and result");
    shape.Close();
    database.Close();
    return outcome == attrsieve::SqlExtractOutcome::Refused ? 1 : 0;
}
