#pragma once
// Runs an outside program without a window and waits for it: the page
// renderer of the web map layers and the video encoder of the route movie.
// The program is started with an argument list, never through a shell, in
// the caller's environment and current folder; its output is discarded. The
// caller's thread blocks until the child ends or the time limit passes, when
// the child is killed.

#include <QString>
#include <QStringList>

inline constexpr int kHiddenProcessNotStarted = -1; // no such program, or it could not be run
inline constexpr int kHiddenProcessTimedOut = -2;   // killed at the time limit
inline constexpr int kHiddenProcessCrashed = -3;    // ended by a signal

// The child's exit code (0 and up), or one of the negative values above.
// A negative timeoutMs waits without limit.
int RunHiddenProcess(const QString& program, const QStringList& arguments, int timeoutMs = -1);
