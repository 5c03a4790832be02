#pragma once
// The file pickers of the programs: open and save choices with the filter
// text in the suite's resource form ("Shapeファイル (*.shp)|*.shp|全てのファイル(*.*)|*.*||"),
// a default extension appended to a typed name without one, and the
// must-exist and ask-before-replacing rules. A hook replaces the picker
// entirely (tests answer with a path or with a cancel), so no test blocks.

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform {

class TemplateDialog;

struct FileDialogRequest {
    bool open = true;            // false: a save picker
    QString defaultExtension;    // "shp": appended to a name typed without an extension
    std::string filter;          // resource form, pairs of text and patterns joined by "|"
    QString initialPath;         // folder or file the picker starts on; empty: the current folder
    bool fileMustExist = false;  // open pickers always require it
    bool promptOverwrite = false; // save pickers: ask before an existing file is chosen
    // Names the kind of file ("WorkFile", "Shape") whose last folder the
    // program's settings keep: a picker without an initial path starts there,
    // and a choice becomes the new last folder. Empty: nothing is kept.
    QString rememberKind;
};

// The chosen path, nullopt when the user cancelled.
std::optional<QString> RunFileDialog(const FileDialogRequest& request, QWidget* owner = nullptr);

// A picker for the edit box `id` of the dialog: it starts on the box's text
// (unless the request names a start) and puts the choice there in the
// platform's separators. The choice as put there; nullopt when cancelled.
std::optional<QString> BrowseIntoEdit(TemplateDialog& dialog, int id, FileDialogRequest request);

// The folder last used for files of `kind` (the program's settings, section
// "LastFolder"); empty when none is kept or it no longer exists.
QString LastFileFolder(const QString& kind);
// Keeps the folder of `chosenPath` as the last one for `kind`; nothing for
// an empty path.
void RememberFileFolder(const QString& kind, const QString& chosenPath);

// The resource filter in Qt's form ("Shapeファイル (*.shp);;全てのファイル(*.*) (*.*)").
QString QtFileFilter(const std::string& filter);

// A typed name without an extension gets the default one.
QString WithDefaultExtension(const QString& path, const QString& extension);

using FileDialogHook = std::function<std::optional<QString>(const FileDialogRequest&)>;
// Replaces every picker (an empty hook shows them again); returns the hook it replaced.
FileDialogHook SetFileDialogHook(FileDialogHook hook);

} // namespace platform
