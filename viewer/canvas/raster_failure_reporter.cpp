#include "viewer/canvas/raster_failure_reporter.h"

#include <QStatusBar>
#include <QString>
#include <QtGlobal>

#include <set>

bool ReportRasterFailure(QStatusBar* statusBar, const std::string& path, const std::string& reason)
{
    static std::set<std::string> told;
    if (!told.insert(path).second)
        return false;
    const QString text = QStringLiteral("%1 ファイル開くのに失敗。Error = %2")
                             .arg(QString::fromStdString(path), QString::fromStdString(reason));
    if (statusBar)
        statusBar->showMessage(text);
    else
        qWarning("%s", qUtf8Printable(text));
    return true;
}
