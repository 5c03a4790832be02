/*
 * Runs a program through RunProcess and folds its result into one number.
 */
#include "platform/system/hidden_process.h"

#include "platform/system/process.h"

int RunHiddenProcess(const QString& program, const QStringList& arguments, int timeoutMs)
{
    platform::ProcessOptions options;
    options.timeoutMs = timeoutMs < 0 ? -1 : timeoutMs;
    const platform::ProcessResult result = platform::RunProcess(program, arguments, options);
    if (!result.started)
        return kHiddenProcessNotStarted;
    // Tested before the crash flag, so a child killed at the limit counts as timed out.
    if (result.timedOut)
        return kHiddenProcessTimedOut;
    if (result.crashed)
        return kHiddenProcessCrashed;
    return result.exitCode;
}
