#pragma once
// Child processes and the shell's "open" verb.
//
// Programs are always started with an argument list, never through a shell,
// so no argument can change what runs. RunProcess waits (optionally up to a
// time limit, after which the child is killed) and reports how it ended;
// output is discarded unless asked for, so a chatty child never blocks on a
// full pipe. ShellOpen opens a document or address with the desktop's
// handler, or starts a program file without waiting, as the shell's "open"
// verb does; a hook replaces it for tests.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct ProcessOptions {
    QString workingFolder;    // empty: the caller's current folder
    int timeoutMs = -1;       // -1: wait without limit
    bool captureOutput = false; // keep standard output and standard error
};

struct ProcessResult {
    bool started = false;   // false: the program could not be run (see error)
    bool timedOut = false;  // the time limit passed and the child was killed
    bool crashed = false;   // ended by a signal
    int exitCode = -1;      // valid when started, not timed out and not crashed
    QByteArray output;      // standard output, when captured
    QByteArray errorOutput; // standard error, when captured
    QString error;          // Japanese text of what went wrong, empty on a normal end

    // Ran to its end by itself with exit code 0.
    bool Succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs `program` (a path, or a name looked up on PATH) and waits for it.
ProcessResult RunProcess(const QString& program, const QStringList& arguments, const ProcessOptions& options = {});

// Starts `program` and does not wait; false when it could not be started.
bool StartProcessDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// Opens a local file or folder, or an address ("http://...", "https://...",
// "file://..."), as the desktop does on a double click. A local program file
// (an executable binary or script) is started instead, in its own folder,
// without arguments and without waiting. False when nothing could be opened.
bool ShellOpen(const QString& pathOrUrl);

// Replaces ShellOpen (an empty hook restores it); returns the replaced hook.
using ShellOpenHook = std::function<bool(const QString& pathOrUrl)>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

} // namespace platform
