#pragma once
// The version check of Help > 最新バージョンの取得: the setup archive's
// modification date on the product site is compared with the build number of
// the running program (the fourth part of its version, a day number), and a
// newer archive is offered for download into the user's Downloads folder.
// Everything runs on the calling (user-interface) thread; results reach the
// user through message boxes and the status bar's first pane.
#include <QString>

class CProgStatusBar;

// Days from 2 March 2019 (day 0) to the date; negative before it.
int UpdateDayNumber(int year, int month, int day);

// The fourth part of the program's version.
int ProgramBuildNumber();

// Documents folder with every "Documents" replaced by "Downloads", then
// "/Chartwise.zip".
QString UpdateDownloadTarget();

// Settings "Settings"/"UpdateURL" (the archive's address) and
// "Settings"/"HomePageURL"; empty when the product names none.
QString UpdateAddress();
QString HomePageAddress();

// The whole check against `url` for a program of `buildNumber`. An empty
// address is reported and nothing is fetched.
void CheckForUpdate(const QString& url, int buildNumber, CProgStatusBar* statusBar);
// The same with the configured address and this program's build number.
void CheckForUpdate(CProgStatusBar* statusBar);
