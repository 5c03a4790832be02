#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace platform {
namespace {

std::mutex overrideMutex;
QString programFolderOverride;
QString userFoldersRoot;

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
