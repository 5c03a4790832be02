#pragma once
// The folder picker of the tool dialogs: a modal folder chooser that opens on
// a given folder and shows a title; only file-system folders can be chosen.

#include <string>

class QWidget;

namespace toolcommon {

class CBrowseForFolder {
public:
    virtual ~CBrowseForFolder() = default;

    // Empties `path`, shows the picker and puts the chosen folder (no
    // trailing separator) into `path`; false with `path` empty when the user
    // cancels.
    bool SelectFolder(std::string& path);

    QWidget* owner = nullptr;    // the dialog that opens the picker
    std::string initialFolder;   // selected when the picker opens; empty: none
    std::string title;           // shown as the picker's caption
    int imageIndex = 0;          // kept for callers; no image list here
    int flags = 5;               // only file-system folders (the only mode there is)
};

} // namespace toolcommon
