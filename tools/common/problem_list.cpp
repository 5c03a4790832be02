/*
 * Composes the closing message of a job and, for a long list of problems, saves the full list to a
 * log before the message says whether that worked.
 */
#include "tools/common/problem_list.h"

#include <QSaveFile>
#include <QString>

namespace toolcommon {
namespace {

bool WriteLog(const std::string& path, const std::vector<std::string>& problems)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = file.write("\xEF\xBB\xBF") == 3;
    for (const std::string& line : problems) {
        const QByteArray bytes = QByteArray::fromStdString(line) + "\r\n";
        ok = ok && file.write(bytes) == bytes.size();
    }
    // QSaveFile replaces the target only on commit, so after a failed write an earlier log stays
    // as it was.
    return ok && file.commit();
}

// The beginning of a UTF-8 line, cut between characters.
std::string Shortened(const std::string& line)
{
    const QString text = QString::fromStdString(line);
    // Lengths count UTF-16 units, so a character outside the basic plane takes two. If unit 300 is
    // the first half of such a pair, the cut moves back to 299 units.
    if (static_cast<std::size_t>(text.size()) <= kProblemLineCharacters)
        return line;
    qsizetype end = static_cast<qsizetype>(kProblemLineCharacters);
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end).toStdString() + "…";
}

} // namespace

std::string ProblemListText(const std::string& heading, const std::vector<std::string>& problems,
                            const std::string& logPath)
{
    std::string text = heading;
    // Ten problems still show in full and leave the log path untouched; the eleventh brings in the
    // count and the log.
    if (problems.size() <= kProblemLinesShown) {
        for (const std::string& problem : problems)
            text += "\n" + Shortened(problem);
        return text;
    }
    text += "\n問題は " + std::to_string(problems.size()) + " 件です。最初の " + std::to_string(kProblemLinesShown)
        + " 件:";
    for (std::size_t i = 0; i < kProblemLinesShown; ++i)
        text += "\n" + Shortened(problems[i]);
    if (WriteLog(logPath, problems))
        text += "\nすべての問題は「" + logPath + "」に書き出しました。";
    else
        text += "\n問題の一覧を「" + logPath + "」に書き出せませんでした。";
    return text;
}

} // namespace toolcommon
