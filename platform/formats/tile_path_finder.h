#pragma once
// Finds the file of a tile in a tile tree: the root folder and the path
// parts below it (sub-folders and the file name) joined with "/", each part
// matched exactly or, when the exact name is absent, without regard to case,
// so that trees copied from Windows ("5339/533945.TIF") are found. A root
// written with "\" separators is read with "/". Folder listings are kept for
// the life of the finder, so one walk over many missing tiles lists each
// folder once; make a new finder for each walk.

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>

class TilePathFinder {
public:
    // The path as built (root with "/", parts joined by "/").
    static std::string Join(const std::string& root, std::initializer_list<std::string> parts);

    // The path of the existing file; empty when some part is missing.
    std::string Find(const std::string& root, std::initializer_list<std::string> parts);

private:
    const QStringList& Listing(const QString& folder);

    QHash<QString, QStringList> listings_;
};
