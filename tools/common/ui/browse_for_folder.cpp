/*
 * Shows Qt's folder chooser and returns the choice as a cleaned path; path is emptied first, so a
 * cancelled dialog leaves no old value behind.
 */
#include "tools/common/ui/browse_for_folder.h"

#include <QDir>
#include <QFileDialog>

namespace toolcommon {

bool CBrowseForFolder::SelectFolder(std::string& path)
{
    path.clear();
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QString::fromStdString(title), QString::fromStdString(initialFolder), QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        path = QDir::cleanPath(chosen).toStdString();
    return !path.empty();
}

} // namespace toolcommon
