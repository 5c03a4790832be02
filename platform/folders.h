#pragma once
// Folders the programs find their files in: the program folder (where the
// executable lies; Chartwise's csv/, Tools/ and fonts sit beside it), the
// user's Documents and Downloads folders, and the user data folder
// (Documents/Chartwise), the per-user working folder.
//
// Paths are absolute, with '/' and no trailing separator. An empty result
// means the system could not name the folder. Nothing is created here.
// Tests redirect the program folder and the user folders so that no test
// reads or writes the real ones.

#include <QString>

namespace platform {

QString ProgramFolder();
QString DocumentsFolder();
QString DownloadsFolder();
QString UserDataFolder();

// An empty folder restores the real one.
void SetProgramFolderOverride(const QString& folder);
// Documents and Downloads become <root>/Documents and <root>/Downloads.
void SetUserFoldersOverride(const QString& root);

} // namespace platform
