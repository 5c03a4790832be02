#pragma once
// Files the user has agreed, in this run, to have overwritten (a GPX target,
// a movie file), so that the question is not asked again. Paths compare in
// their absolute form; safe to use from worker threads.

#include <mutex>
#include <set>
#include <string>

class AcceptedPaths {
public:
    // An empty path is ignored.
    void Accept(const std::string& path);
    bool Accepted(const std::string& path) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_paths;
};
