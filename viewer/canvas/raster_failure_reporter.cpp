#include "viewer/canvas/raster_failure_reporter.h"

#include <QStatusBar>
#include <QString>
#include <QtGlobal>

#include <set>

namespace {

bool TellOnce(std::set<std::string>& told, QStatusBar* statusBar, const std::string& name, const char* what,
              const std::string& reason)
{
    if (!told.insert(name).second)
        return false;
    const QString text = QStringLiteral("%1 %2。Error = %3")
                             .arg(QString::fromStdString(name), QString::fromUtf8(what), QString::fromStdString(reason));
    if (statusBar)
        statusBar->showMessage(text);
    else
        qWarning("%s", qUtf8Printable(text));
    return true;
}

} // namespace

bool ReportRasterFailure(QStatusBar* statusBar, const std::string& path, const std::string& reason)
{
    static std::set<std::string> told;
    return TellOnce(told, statusBar, path, "ファイル開くのに失敗", reason);
}

bool ReportTileFailure(QStatusBar* statusBar, const std::string& url, const std::string& reason)
{
    static std::set<std::string> told;
    return TellOnce(told, statusBar, url, "タイルの取得に失敗", reason);
}
