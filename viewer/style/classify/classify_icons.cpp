#include "viewer/style/classify/classify_icons.h"

#include "viewer/style/symbols/picker_icon_style.h"

#include <QFileInfo>

std::vector<std::string> ClassIconFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (folder.empty())
        return files;
    QString path = QString::fromStdString(folder);
    path.replace('\\', '/');
    // The picker's list, so that an icon number names the same file in the
    // dialog and in the layer.
    for (const QString& file : IconFilesOf(path))
        files.push_back(QFileInfo(file).absoluteFilePath().toStdString());
    return files;
}

std::string IconFolderCaption(const std::string& folder)
{
    std::string text = folder;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    const std::size_t separator = text.find_last_of("/\\");
    return separator == std::string::npos ? text : text.substr(separator + 1);
}
