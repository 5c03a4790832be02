/*
 * Remembers paths in a mutex-guarded set under their absolute form, so adding and asking must both
 * go through Absolute to match.
 */
#include "viewer/gps/gpx/accepted_paths.h"

#include <QFileInfo>
#include <QString>

namespace {
std::string Absolute(const std::string& path)
{
    // A relative path is resolved against the current directory at the time of the call; symbolic
    // links are not followed.
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}
} // namespace

void AcceptedPaths::Accept(const std::string& path)
{
    if (path.empty())
        return;
    std::lock_guard lock(m_mutex);
    m_paths.insert(Absolute(path));
}

bool AcceptedPaths::Accepted(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    return m_paths.count(Absolute(path)) > 0;
}
