/*
 * Lets the user choose a file and remembers the folder of the choice for each kind of file.
 * BrowseIntoEdit takes its start from an edit box and calls RunFileDialog, which falls back to the
 * remembered folder, asks ShowPicker and stores the new folder unless the picker was cancelled.
 * ShowPicker hands the request to the installed hook if there is one, and otherwise runs a Qt
 * dialog. The hook is shared by the whole program and guarded by a mutex.
 */
#include "platform/desktop/file_dialog.h"

#include "platform/desktop/template_dialog.h"
#include "platform/system/profile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <mutex>

namespace platform {

namespace {

std::mutex g_hookMutex;
FileDialogHook g_hook;

constexpr const char* kLastFolderSection = "LastFolder";

std::optional<QString> ShowPicker(const FileDialogRequest& request, QWidget* owner);

} // namespace

QString QtFileFilter(const std::string& filter)
{
    // Skipping empty parts drops the closing bars. "Shape (*.shp)|*.shp;*.dbf||" leaves two parts
    // and becomes "Shape (*.shp *.dbf)"; a last part without a partner is ignored.
    const QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        // Patterns already named in the label are cut off, since they are appended again in Qt's
        // form. A label that is nothing but parentheses is kept.
        if (const int open = text.lastIndexOf('('); open > 0 && text.endsWith(')'))
            text = text.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << text + " (" + patterns + ")";
    }
    return filters.join(";;");
}

// The extension is given without its dot: "map" with "shp" becomes "map.shp". Anything after the
// last dot counts as an extension, so "map.v2" stays as it is.
QString WithDefaultExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty() || extension.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + "." + extension;
}

FileDialogHook SetFileDialogHook(FileDialogHook hook)
{
    std::lock_guard lock(g_hookMutex);
    // After the swap the parameter holds the previous hook, which the caller can install again
    // later.
    std::swap(g_hook, hook);
    return hook;
}

QString LastFileFolder(const QString& kind)
{
    if (kind.isEmpty())
        return {};
    const QString last = GetProfileString(kLastFolderSection, kind);
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QString();
}

void RememberFileFolder(const QString& kind, const QString& chosenPath)
{
    // Stores the folder containing the path, so "/data/a.shp" keeps "/data".
    if (!kind.isEmpty() && !chosenPath.isEmpty())
        WriteProfileString(kLastFolderSection, kind, QFileInfo(chosenPath).absolutePath());
}

std::optional<QString> RunFileDialog(const FileDialogRequest& given, QWidget* owner)
{
    FileDialogRequest request = given;
    // Filled in before the picker is chosen, so a hook sees the remembered folder too.
    if (request.initialPath.isEmpty())
        request.initialPath = LastFileFolder(request.rememberKind);
    const std::optional<QString> chosen = ShowPicker(request, owner);
    if (chosen)
        RememberFileFolder(request.rememberKind, *chosen);
    return chosen;
}

namespace {

std::optional<QString> ShowPicker(const FileDialogRequest& request, QWidget* owner)
{
    FileDialogHook hook;
    {
        // The hook is copied and then called without the lock, so it may itself call
        // SetFileDialogHook without a deadlock. Its answer is returned as given, with no default
        // extension added.
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        return hook(request);

    QFileDialog dialog(owner);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open || request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
    dialog.setNameFilter(QtFileFilter(request.filter));
    if (!request.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.initialPath.isEmpty()) {
        const QFileInfo initial(request.initialPath);
        // A folder only sets where the dialog opens; any other path also preselects the file name.
        if (initial.isDir())
            dialog.setDirectory(initial.absoluteFilePath());
        else
            dialog.selectFile(initial.absoluteFilePath());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return WithDefaultExtension(dialog.selectedFiles().first(), request.defaultExtension);
}

} // namespace

std::optional<QString> BrowseIntoEdit(TemplateDialog& dialog, int id, FileDialogRequest request)
{
    // An empty edit box leaves the path empty, so RunFileDialog can still use the remembered
    // folder.
    if (request.initialPath.isEmpty())
        request.initialPath = dialog.GetDlgItemText(id);
    const std::optional<QString> chosen = RunFileDialog(request, &dialog);
    if (!chosen)
        return std::nullopt;
    const QString native = QDir::toNativeSeparators(*chosen);
    dialog.SetDlgItemText(id, native);
    return native;
}

} // namespace platform
