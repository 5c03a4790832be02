#pragma once
// Raster files that cannot be decoded and tiles that cannot be downloaded
// while the map is painted are told in the status bar, once per file or
// address while the program runs: a message box from inside painting would
// come back at every redraw. User-interface thread.

#include <string>

class QStatusBar;

// Shows "<path> ファイル開くのに失敗。エラー = <reason>" in the bar the first
// time the path fails; true when it told. Without a bar the text goes to
// the log, still once.
bool ReportRasterFailure(QStatusBar* statusBar, const std::string& path, const std::string& reason);

// Shows "タイルの取得に失敗。<reason>: <url>" the first time the address
// fails; true when it told. The reason is Japanese (the download's message).
bool ReportTileFailure(QStatusBar* statusBar, const std::string& url, const std::string& reason);
