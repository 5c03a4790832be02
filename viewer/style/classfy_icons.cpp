/*
 * Finds the .ico files of a folder in name order, decodes the images held in one of them, and
 * shortens a folder path to a caption.
 */
#include "viewer/style/classfy_icons.h"

#include <QDir>
#include <QImageReader>

std::vector<std::string> ClassIconFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (folder.empty())
        return files;
    QString path = QString::fromStdString(folder);
    // Qt treats a backslash as a separator only on Windows, so both styles are brought to one.
    path.replace('\\', '/');
    const QDir dir(path);
    if (!dir.exists())
        return files;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0)
            files.push_back(entry.absoluteFilePath().toStdString());
    return files;
}

std::vector<QImage> ClassIconImages(const std::string& path)
{
    std::vector<QImage> images;
    QImageReader reader(QString::fromStdString(path));
    // An icon file may hold several images; the first unreadable one ends the list.
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        images.push_back(image);
    } while (reader.jumpToNextImage());
    return images;
}

std::string IconFolderCaption(const std::string& folder)
{
    std::string text = folder;
    // "a/b//" gives "b". A lone "/" is kept by this loop, but the last step then returns an empty
    // caption.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    const std::size_t separator = text.find_last_of("/\\");
    return separator == std::string::npos ? text : text.substr(separator + 1);
}
