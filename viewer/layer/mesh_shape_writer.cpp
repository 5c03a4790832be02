/*
 * Supplies the two naming steps of a mesh export: a default name taken from a folder, and the
 * user's choice of target file.
 */
#include "viewer/layer/mesh_shape_writer.h"

#include "platform/system/folders.h"

#include <QFileDialog>

// "/maps/tiles/" gives "tiles"; a path made only of separators gives an empty string.
std::string LastFolderName(const std::string& folder)
{
    std::string path = folder;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string ChooseShapeFile(QWidget* owner, const std::string& defaultName)
{
    QFileDialog dialog(owner, QStringLiteral("名前を付けて保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("shp"));
    dialog.setNameFilters({QStringLiteral("Shape(*.shp)"), QStringLiteral("全て(*)")});
    dialog.setDirectory(platform::DocumentsFolder());
    dialog.selectFile(QString::fromStdString(defaultName));
    // Cancelling and an accepted but empty selection both yield the empty string, so callers have
    // one case to test.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}
