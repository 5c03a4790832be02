#pragma once
// A JobReporter for running Pointforge's converters without a dialog: it
// keeps the texts, bar positions and message boxes, and answers questions
// from a script (Yes once the script runs out).

#include "platform/message_box.h"
#include "tools/common/job_reporter.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace pointforge::testing {

class RecordingReporter : public toolcommon::JobReporter {
public:
    explicit RecordingReporter(std::vector<int> answers = {}) : answers_(std::move(answers)) {}

    void SetText(int id, const QString& text) override { texts[id].push_back(text); }
    void SetPos(int id, int position) override { positions[id].push_back(position); }
    int Message(const QString& text, const QString& caption, UINT type) override
    {
        messages << text;
        captions << caption;
        if ((type & MB_TYPEMASK) == MB_OK)
            return IDOK;
        if (answers_.empty())
            return IDYES;
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    std::atomic<int>& RunState() override { return state_; }

    std::map<int, QStringList> texts;
    std::map<int, std::vector<int>> positions;
    QStringList messages;
    QStringList captions;

private:
    std::vector<int> answers_;
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

// Standard output of an outside tool; an empty text with the reason in
// `error` when it cannot be run.
inline QString RunTool(const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120000) || process.exitCode() != 0) {
        if (error)
            *error = program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace pointforge::testing
