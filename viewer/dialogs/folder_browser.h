#pragma once
// The folder picker "フォルダを選択してください", opened on a start folder.
// The chosen folder comes back whole as a string, so no path is ever cut to
// fit a buffer.

#include <string>

class QWidget;

class CFolderBrowser {
public:
    // 1 with the chosen folder in `path` (no trailing separator), 2 when the
    // user cancels (`path` is left as it was). An empty start folder opens
    // the picker where it opens by default.
    static int Browse(QWidget* owner, const std::string& startFolder, std::string* path);
};
