#pragma once
// npm packages that serve as independent judges, installed with the
// machine's npm into one folder under the build directory on first use and
// found there afterwards. Concurrent test processes take turns through a
// lock file.

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QString>

namespace npmchecker {

inline QString Folder()
{
    return QStringLiteral(CHECKER_NPM_DIR);
}

inline QString PackageFolder(const QString& package)
{
    return Folder() + "/node_modules/" + package;
}

// Installs `package@version` unless present; on failure `error` says why.
inline bool Ensure(const QString& package, const QString& version, QString* error)
{
    const auto present = [&] { return QFileInfo::exists(PackageFolder(package) + "/package.json"); };
    if (present())
        return true;
    if (!QDir().mkpath(Folder())) {
        *error = "cannot create " + Folder();
        return false;
    }
    QLockFile lock(Folder() + "/install.lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(300000)) {
        *error = "another test holds " + Folder() + "/install.lock";
        return false;
    }
    if (present())
        return true;
    QProcess npm;
    npm.setProcessChannelMode(QProcess::MergedChannels);
    npm.start("npm", {"install", "--prefix", Folder(), "--no-audit", "--no-fund", package + "@" + version});
    if (!npm.waitForStarted()) {
        *error = "npm is not installed (Node.js is needed for the check against " + package + ")";
        return false;
    }
    if (!npm.waitForFinished(240000) || npm.exitCode() != 0 || !present()) {
        *error = "npm could not install " + package + "@" + version + ": "
            + QString::fromUtf8(npm.readAll()).right(2000);
        return false;
    }
    return true;
}

} // namespace npmchecker
