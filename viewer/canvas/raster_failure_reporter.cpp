/*
 * Composes the two failure messages and passes each through TellOnce, which remembers the names
 * already told and sends the text to the status bar or, without one, to the log. Each function
 * keeps its own set for as long as the program runs, without locking.
 */
#include "viewer/canvas/raster_failure_reporter.h"

#include <QStatusBar>
#include <QString>
#include <QtGlobal>

#include <set>

namespace {

bool TellOnce(std::set<std::string>& told, QStatusBar* statusBar, const QString& text, const std::string& name)
{
    // The name alone decides: a second failure of the same file stays silent even when its reason
    // differs.
    if (!told.insert(name).second)
        return false;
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
    return TellOnce(told, statusBar,
                    QStringLiteral("%1 ファイル開くのに失敗。エラー = %2")
                        .arg(QString::fromStdString(path), QString::fromStdString(reason)),
                    path);
}

bool ReportTileFailure(QStatusBar* statusBar, const std::string& url, const std::string& reason)
{
    static std::set<std::string> told;
    // The reason before the address: a long address cut by the bar's width
    // must not take the reason with it.
    return TellOnce(told, statusBar,
                    QStringLiteral("タイルの取得に失敗。%1: %2").arg(QString::fromStdString(reason), QString::fromStdString(url)),
                    url);
}
