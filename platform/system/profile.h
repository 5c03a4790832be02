#pragma once
// The application profile: per-user settings in sections of named values,
// kept under a company key and the application's name, as the programs'
// registry settings were. Stored with QSettings as an INI file
// <profile folder>/<company>/<application>.ini; the profile folder is the
// user's configuration folder unless a test points it elsewhere.
//
// The empty section is the application key itself. A "\" or "/" in a section
// name nests sections. Section and value names match without regard to case,
// as in the registry, and keep the spelling of their first write. Every write
// reaches the file at once (atomically); a write that cannot be stored returns
// false. Reads never fail: a missing value, or one of the wrong kind, gives the
// default. All functions may be called from any thread.

#include "platform/system/win_types.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Company key of Chartwise and Tablewright.
inline constexpr const char* kZqSoftCompanyKey = "ZQ Soft";
// The company key the class library's wizard writes, used by the other tools
// that keep settings.
inline constexpr const char* kDefaultCompanyKey = "アプリケーション ウィザードで生成されたローカル アプリケーション";

// The company key a program uses when it sets none: "ZQ Soft" for Chartwise
// and Tablewright, the wizard's key for every other program.
QString DefaultCompanyKeyFor(const QString& applicationName);

// Selects the key of the profile. An empty application means the
// application's name (QCoreApplication::applicationName) at each access.
void SetRegistryKey(const QString& company, const QString& application = {});

// Folder that holds the company folders; empty restores the user's
// configuration folder. Tests redirect it to a temporary folder.
void SetProfileFolder(const QString& folder);
QString ProfileFolder();

// Path of the INI file that the profile reads and writes now.
QString ProfileFilePath();

// Integers are stored as decimal text; a value that is not a whole decimal
// number reads as the default.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
bool WriteProfileInt(const QString& section, const QString& entry, int value);

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue = {});
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

// False (and `data` empty) when the value is missing or not binary.
bool GetProfileBinary(const QString& section, const QString& entry, QByteArray& data);
bool WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& data);

// Removing what does not exist succeeds.
bool DeleteProfileEntry(const QString& section, const QString& entry);
bool DeleteProfileSection(const QString& section);

} // namespace platform
