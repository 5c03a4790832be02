/*
 * Shows Qt's folder dialog over the owner; an empty answer means cancelled, and a chosen folder is
 * normalised by cleanPath, which also drops a trailing separator.
 */
#include "viewer/dialogs/folder_browser.h"

#include <QDir>
#include <QFileDialog>

int CFolderBrowser::Browse(QWidget* owner, const std::string& startFolder, std::string* path)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, QStringLiteral("フォルダを選択してください"),
                                                             QString::fromStdString(startFolder),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return 2;
    *path = QDir::cleanPath(chosen).toStdString();
    return 1;
}
