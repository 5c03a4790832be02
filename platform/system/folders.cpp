/*
 * Works out the folders the programs use, from test overrides first and from Qt or the system
 * otherwise. The overrides are shared by all threads and guarded by one mutex, held only while
 * they are read or set. The map-data folder also depends on a stored profile value, which
 * EnsureMapDataFolder repairs and MapDataFolder then reads.
 */
#include "platform/system/folders.h"

#include "platform/system/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace platform {
namespace {

std::mutex overrideMutex;
QString programFolderOverride;
QString userFoldersRoot;

// An empty path stays empty, which the callers take as no folder or no override. A relative one is
// resolved against the current folder at the time of the call.
QString Clean(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString UserFolder(QStandardPaths::StandardLocation location, const char* overrideName)
{
    {
        std::lock_guard lock(overrideMutex);
        if (!userFoldersRoot.isEmpty())
            return userFoldersRoot + '/' + overrideName;
    }
    return Clean(QStandardPaths::writableLocation(location));
}

} // namespace

QString ProgramFolder()
{
    {
        std::lock_guard lock(overrideMutex);
        if (!programFolderOverride.isEmpty())
            return programFolderOverride;
    }
    // Without an application object Qt cannot name it; /proc still can.
    if (QCoreApplication::instance())
        return Clean(QCoreApplication::applicationDirPath());
    // The canonical path follows the link to the real executable and gives the folder it lies in.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? Clean(self.canonicalPath()) : QString();
}

QString DocumentsFolder()
{
    return UserFolder(QStandardPaths::DocumentsLocation, "Documents");
}

QString DownloadsFolder()
{
    return UserFolder(QStandardPaths::DownloadLocation, "Downloads");
}

QString UserDataFolder()
{
    const QString documents = DocumentsFolder();
    return documents.isEmpty() ? QString() : documents + "/Chartwise";
}

QString AppDataFolder()
{
    return UserFolder(QStandardPaths::AppDataLocation, "AppData");
}

QString MapDataFolder()
{
    const QString stored = GetProfileString("Settings", "MapIniFile", QString());
    if (!stored.isEmpty())
        return stored;
    const QString folder = AppDataFolder();
    return folder.isEmpty() ? ProgramFolder() + '/' : folder + '/';
}

void EnsureMapDataFolder(const QString& shippedFile)
{
    // The default TEST stands for a value that is not stored.
    const QString stored = GetProfileString("Settings", "MapIniFile", QStringLiteral("TEST"));
    const QString program = ProgramFolder();
    // The stored value may end with a slash, so it is cleaned before comparing: /opt/app/ equals
    // /opt/app. A writable program folder is kept as a valid choice.
    const bool earlierDefault = QDir::cleanPath(stored) == program && !QFileInfo(program).isWritable();
    if (stored != QStringLiteral("TEST") && QFileInfo::exists(stored) && !earlierDefault)
        return;
    QString folder = AppDataFolder();
    // Falls back to the program folder when the data folder has no name or cannot be created; the
    // copy below is then skipped.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = program;
    const QString target = folder + '/' + shippedFile;
    const QString shipped = program + '/' + shippedFile;
    // An existing target is left alone, so the user's edits survive.
    if (folder != program && !QFileInfo::exists(target) && QFileInfo::exists(shipped) && QFile::copy(shipped, target)) {
        // The copy is the user's to edit, whatever the installed file allowed.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
    }
    // Stored even when nothing was copied, with the separator that MapDataFolder's callers expect.
    WriteProfileString("Settings", "MapIniFile", folder + '/');
}

void SetProgramFolderOverride(const QString& folder)
{
    std::lock_guard lock(overrideMutex);
    programFolderOverride = Clean(folder);
}

void SetUserFoldersOverride(const QString& root)
{
    std::lock_guard lock(overrideMutex);
    userFoldersRoot = Clean(root);
}

} // namespace platform
