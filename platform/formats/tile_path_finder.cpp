/*
 * Resolves a tile's path on disk in two stages. The joined path is tried as it stands, and when
 * that is no file, Find walks down from the root part by part, comparing names without regard to
 * case where the exact one fails. Join and Find both start from the root as SlashRoot cleans it.
 * The walk reads folders through Listing, whose cache is the state kept between calls.
 */
#include "platform/formats/tile_path_finder.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::string SlashRoot(const std::string& root)
{
    std::string slashed = root;
    for (char& c : slashed) {
        if (c == '\\')
            c = '/';
    }
    // "D:\tiles\" ends as "D:/tiles", since the callers add the separator themselves; a lone "/"
    // is kept.
    while (slashed.size() > 1 && slashed.back() == '/')
        slashed.pop_back();
    return slashed;
}

} // namespace

std::string TilePathFinder::Join(const std::string& root, std::initializer_list<std::string> parts)
{
    std::string path = SlashRoot(root);
    for (const std::string& part : parts)
        path += "/" + part;
    return path;
}

const QStringList& TilePathFinder::Listing(const QString& folder)
{
    auto found = listings_.find(folder);
    if (found == listings_.end())
        found = listings_.insert(folder, QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    return *found;
}

std::string TilePathFinder::Find(const std::string& root, std::initializer_list<std::string> parts)
{
    if (root.empty())
        return {};
    const std::string exact = Join(root, parts);
    if (QFileInfo(QString::fromStdString(exact)).isFile())
        return exact;
    QString path = QString::fromStdString(SlashRoot(root));
    const std::size_t last = parts.size();
    std::size_t index = 0;
    for (const std::string& part : parts) {
        ++index;
        const QString name = QString::fromStdString(part);
        const QString direct = path + '/' + name;
        const QFileInfo info(direct);
        // The last part has to be a file, the parts before it folders.
        const bool wanted = index == last ? info.isFile() : info.isDir();
        if (wanted) {
            path = direct;
            continue;
        }
        QString match;
        // An entry of the right name but the wrong kind is passed over, so a folder "A.TIF" does
        // not hide a file "a.tif".
        for (const QString& entry : Listing(path)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                const QFileInfo candidate(path + '/' + entry);
                if (index == last ? candidate.isFile() : candidate.isDir()) {
                    match = entry;
                    break;
                }
            }
        }
        if (match.isEmpty())
            return {};
        path += '/' + match;
    }
    return path.toStdString();
}
