/*
 * Turns the relative paths of a map work file into usable ones and remembers the text each came
 * from, so that it can be written back unchanged. One state shared by the whole process holds the
 * map folder, the write folder and this table. SetFolder has to run before ResolvePath for a path
 * to be resolved and remembered.
 */
#include "viewer/layer/work_file_context.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

struct RelativeOrigin {
    std::string stored;
    std::string folder;
};

struct State {
    std::string folder;
    std::string writeFolder;
    bool writing = false;
    // Resolved path -> the relative text and folder it came from.
    std::map<std::string, RelativeOrigin> origins;
};

// Built on the first call, so it is ready however early another static object asks for it.
State& Current()
{
    static State state;
    return state;
}

std::string WithSlash(std::string folder)
{
    // An empty folder stays empty; a slash added to it would turn "not set" into the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string Clean(const std::string& path)
{
    return QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

} // namespace

std::string WorkFileContext::Folder() { return Current().folder; }

void WorkFileContext::SetFolder(const std::string& folder) { Current().folder = WithSlash(folder); }

bool WorkFileContext::IsAbsolutePath(const std::string& path)
{
    if (path.empty())
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    // A drive letter, with or without a separator after it.
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string WorkFileContext::ResolvePath(const std::string& stored)
{
    if (stored.empty() || IsAbsolutePath(stored))
        return stored;
    // In UTF-8 a "\" byte is always the character itself, never part of a
    // two-byte character as it may be in CP932.
    std::string relative = stored;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    State& state = Current();
    // Without a map folder only the separators change and no origin is recorded, so StoredPath
    // hands the path back as it is.
    if (state.folder.empty())
        return relative;
    // With folder "/maps/" the text "..\data\a.shp" becomes "/data/a.shp".
    std::string resolved = Clean(state.folder + relative);
    // Two texts that resolve to the same path share one entry, and the later text wins.
    state.origins[resolved] = RelativeOrigin {stored, state.folder};
    return resolved;
}

std::string WorkFileContext::StoredPath(const std::string& path)
{
    const State& state = Current();
    // The lookup compares exact text, so the path must be passed just as ResolvePath returned it.
    const auto found = state.origins.find(path);
    if (found == state.origins.end())
        return path;
    const std::string& target = state.writing ? state.writeFolder : state.folder;
    return found->second.folder == target ? found->second.stored : path;
}

WorkFileContext::WriteScope::WriteScope(const std::string& folder)
{
    State& state = Current();
    // Keeps the folder of an enclosing scope, so that scopes can nest. Empty means there was none,
    // from which the destructor works out the writing flag.
    previous_ = state.writing ? state.writeFolder : std::string();
    state.writeFolder = WithSlash(folder);
    state.writing = true;
}

WorkFileContext::WriteScope::~WriteScope()
{
    State& state = Current();
    state.writeFolder = previous_;
    state.writing = !previous_.empty();
}
