#pragma once
// A JobReporter for running Pointforge's converters without a dialog: it
// keeps the texts, bar positions and message boxes, and answers questions
// from a script (Yes once the script runs out).

#include "platform/desktop/message_box.h"
#include "platform/testing/tool_run.h"
#include "tools/common/job_reporter.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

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
// `error` when it cannot be run or fails.
inline QString RunTool(const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    const platform::testing::ToolRun run = platform::testing::RunTool(program, arguments);
    if (!run.Succeeded()) {
        if (error)
            *error = program + " failed: " + QString::fromLocal8Bit(run.err);
        return {};
    }
    return QString::fromLocal8Bit(run.out);
}

// The numbers of a WKT text in order ("POINT (1 2.0)" -> 1, 2), since GDAL
// writes "140" and "140.0" alike.
inline std::vector<double> WktNumbers(const QString& wkt)
{
    std::vector<double> numbers;
    QString token;
    for (const QChar c : wkt + ' ') {
        if (c.isDigit() || c == '.' || c == '-' || c == 'e' || c == '+') {
            token += c;
        } else if (!token.isEmpty()) {
            numbers.push_back(token.toDouble());
            token.clear();
        }
    }
    return numbers;
}

inline void ExpectSameNumbers(const QString& wkt, const std::vector<double>& expected, double tolerance = 1e-9)
{
    const std::vector<double> numbers = WktNumbers(wkt);
    ASSERT_EQ(numbers.size(), expected.size()) << wkt.toStdString();
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_NEAR(numbers[i], expected[i], tolerance) << wkt.toStdString() << " number " << i;
}

} // namespace pointforge::testing
