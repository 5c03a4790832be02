#pragma once
// Folders the programs find their files in: the program folder (where the
// executable lies; Chartwise's csv/, Tools/ and fonts sit beside it), the
// user's Documents and Downloads folders, the user data folder
// (Documents/Chartwise), the per-user working folder, and the per-user
// application data folder, where what the programs write by default (tile
// caches, the map-definition file, elevation tiles) goes, as the program
// folder is read-only once installed.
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
// QStandardPaths' AppDataLocation: ~/.local/share/<company>/<program>.
QString AppDataFolder();

// The map-data folder, ending with its separator: the profile value
// "Settings"/"MapIniFile" as it stands, else the application data folder.
QString MapDataFolder();

// Run at start: when "Settings"/"MapIniFile" is missing, names a folder that
// no longer exists, or is the read-only program folder that earlier versions
// stored, it becomes the application data folder, which is created and given
// a copy of the program folder's `shippedFile` (when there is one and the
// folder has none yet). A folder the user chose is kept.
void EnsureMapDataFolder(const QString& shippedFile);

// An empty folder restores the real one.
void SetProgramFolderOverride(const QString& folder);
// Documents, Downloads and the application data folder become
// <root>/Documents, <root>/Downloads and <root>/AppData.
void SetUserFoldersOverride(const QString& root);

} // namespace platform
