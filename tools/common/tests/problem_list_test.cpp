/*
 * Checks the text that reports a list of problems to the user. A short list is shown whole; a
 * longer one is cut to kProblemLinesShown lines, with the total and the path of a log that holds
 * the full list. The tests count lines in the text and read the log back from a temporary
 * directory, and they cover a log that cannot be written and lines too long to show.
 */
#include "tools/common/problem_list.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<std::string> Problems(std::size_t count, const std::string& line = "「a.zip」: 壊れています。")
{
    return std::vector<std::string>(count, line);
}

TEST(ProblemListText, TheBoxStaysSmallAndTheLogHoldsEveryProblem)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Problems.txt").toStdString();
    // The folder "missing" is not created, so opening a file in it fails.
    const std::string unwritable = dir.filePath("missing/Problems.txt").toStdString();
    // Up to the limit the text is the heading and the problems. One past it adds two more lines,
    // hence the limit + 3, and the log appears.
    static const struct {
        const char* name;
        std::size_t count;
        bool logWritable;
        std::size_t lines; // of the text, the heading included
        bool logged;
    } cases[] = {
        {"none", 0, true, 1, false},
        {"all that show", toolcommon::kProblemLinesShown, true, 1 + toolcommon::kProblemLinesShown, false},
        {"one more than show", toolcommon::kProblemLinesShown + 1, true, toolcommon::kProblemLinesShown + 3, true},
        {"a hundred thousand", 100000, true, toolcommon::kProblemLinesShown + 3, true},
        {"a log that cannot be written", 50, false, toolcommon::kProblemLinesShown + 3, false},
    };
    for (const auto& c : cases) {
        // A log left by the case before would otherwise satisfy, or spoil, the existence check
        // below.
        std::filesystem::remove(log);
        const auto started = std::chrono::steady_clock::now();
        const std::string path = c.logWritable ? log : unwritable;
        const std::string text = toolcommon::ProblemListText("見出し", Problems(c.count), path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        EXPECT_EQ(text.rfind("見出し", 0), 0u) << c.name;
        // The last line has no line break after it, so the breaks plus one give the lines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, c.lines) << c.name << ":\n" << text;
        if (c.count > toolcommon::kProblemLinesShown) {
            EXPECT_NE(text.find(std::to_string(c.count) + " 件"), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find(path), std::string::npos) << c.name << ": the log is named";
        }
        EXPECT_EQ(std::filesystem::exists(log), c.logged) << c.name;
        if (c.logged) {
            std::ifstream in(log, std::ios::binary);
            const std::string written((std::istreambuf_iterator<char>(in)), {});
            // The log opens with the UTF-8 byte order mark.
            EXPECT_EQ(written.rfind("\xEF\xBB\xBF", 0), 0u) << c.name;
            // One line break per problem, so the heading is not part of the log.
            EXPECT_EQ(static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')), c.count) << c.name;
        }
    }
    const std::string notWritten = toolcommon::ProblemListText("見出し", Problems(50), unwritable);
    EXPECT_NE(notWritten.find("書き出せませんでした"), std::string::npos) << notWritten;
}

TEST(ProblemListText, ALongLineIsCutBetweenCharactersInTheBoxAndKeptWholeInTheLog)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("Problems.txt").toStdString();
    std::string line;
    // Makes 1600 bytes or 800 UTF-16 units, so a careless cut in either measure could land inside
    // a character.
    for (int i = 0; i < 400; ++i)
        line += "𠮷"; // four bytes, two UTF-16 units
    // Twenty problems must be more than kProblemLinesShown, as the log read below is written only
    // past that limit.
    const std::string text = toolcommon::ProblemListText("見出し", Problems(20, line), log);
    EXPECT_EQ(text.find(line), std::string::npos);
    EXPECT_TRUE(QString::fromStdString(text).toUtf8().toStdString() == text) << "valid UTF-8";
    // A replacement character put in before encoding is itself valid UTF-8, so the round trip
    // above would accept it.
    EXPECT_EQ(QString::fromStdString(text).count(QString::fromUtf8("\xEF\xBF\xBD")), 0) << "no character split";
    std::ifstream in(log, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(written.find(line), std::string::npos);
}

} // namespace
