/*
 * Starts child processes through QProcess and routes an "open" request to the right handler.
 * ShellOpen calls the hook if one is set, else OpenWithDesktop, which tries the text as an address
 * first, then as an existing file, and hands program files to StartProcessDetached. RunProcess
 * blocks until the child has ended and gathers the outcome in one result. The only state shared
 * between calls is the hook, guarded by its mutex.
 */
#include "platform/system/process.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <mutex>

namespace platform {
namespace {

std::mutex hookMutex;
ShellOpenHook shellOpenHook;

// A file the shell would run rather than open: executable, and a binary or a
// script by its first bytes (a document with the executable bit, common on
// FAT and network mounts, is still opened).
bool IsProgramFile(const QFileInfo& info)
{
    // isFile keeps folders out, whose executable bit only means they can be entered.
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == "\x7F" "ELF" || head.startsWith("#!");
}

bool LooksLikeUrl(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return scheme.match(text).hasMatch();
}

bool OpenWithDesktop(const QString& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return false;
    if (LooksLikeUrl(pathOrUrl)) {
        const QUrl url(pathOrUrl, QUrl::StrictMode);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
    const QFileInfo info(pathOrUrl);
    if (!info.exists())
        return false;
    if (IsProgramFile(info))
        return StartProcessDetached(info.absoluteFilePath(), {}, info.absolutePath());
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace

ProcessResult RunProcess(const QString& program, const QStringList& arguments, const ProcessOptions& options)
{
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.workingFolder.isEmpty())
        process.setWorkingDirectory(options.workingFolder);
    if (!options.captureOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.setStandardInputFile(QProcess::nullDevice());

    process.start();
    if (!process.waitForStarted(-1)) {
        result.error = QStringLiteral("「%1」を起動できません。: %2").arg(program, process.errorString());
        return result;
    }
    result.started = true;

    // Any negative limit becomes Qt's -1; 0 is a real limit and does not mean "forever".
    if (!process.waitForFinished(options.timeoutMs < 0 ? -1 : options.timeoutMs)) {
        result.timedOut = true;
        process.kill();
        // Waits for the killed child to be gone, so that what it wrote before can still be
        // collected below.
        process.waitForFinished(-1);
        result.error = QStringLiteral("「%1」が制限時間内に終わりません。").arg(program);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.error = QStringLiteral("「%1」が異常終了しました。").arg(program);
    } else {
        // Set only on a normal end; after a timeout or crash exitCode keeps its -1.
        result.exitCode = process.exitCode();
    }
    if (options.captureOutput) {
        result.output = process.readAllStandardOutput();
        result.errorOutput = process.readAllStandardError();
    }
    return result;
}

bool StartProcessDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // The child lives on after this local QProcess is destroyed.
    return process.startDetached();
}

bool ShellOpen(const QString& pathOrUrl)
{
    ShellOpenHook hook;
    {
        std::lock_guard lock(hookMutex);
        // Copied so that the hook runs unlocked; it may itself call ShellOpen or SetShellOpenHook
        // without deadlock.
        hook = shellOpenHook;
    }
    return hook ? hook(pathOrUrl) : OpenWithDesktop(pathOrUrl);
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook)
{
    std::lock_guard lock(hookMutex);
    std::swap(shellOpenHook, hook);
    return hook;
}

} // namespace platform
