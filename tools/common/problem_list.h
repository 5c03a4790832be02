#pragma once
// The closing text of a job that met problems, one line each: however many
// there are, the box stays small. A few are shown whole; past that the text
// gives their count and the first lines, and the whole list goes to a log
// file (UTF-8 with a byte-order mark, one problem a line) that the text
// names, or says it could not be written.

#include <cstddef>
#include <string>
#include <vector>

namespace toolcommon {

// Problems shown in the text before the rest go to the log only.
inline constexpr std::size_t kProblemLinesShown = 10;
// Characters of one shown line; the log keeps the line whole.
inline constexpr std::size_t kProblemLineCharacters = 300;

// `heading` first, then the problems (or the count, the first lines and the
// log). `logPath` is written only when the problems do not all show.
std::string ProblemListText(const std::string& heading, const std::vector<std::string>& problems,
                            const std::string& logPath);

} // namespace toolcommon
