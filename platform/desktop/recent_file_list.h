#pragma once
// The recent-file list of the File menu: the last work files read or saved,
// newest first, at most `size` of them, kept in the profile section
// "Recent File List" as "File1", "File2", .... Adding a file that is already
// listed moves it to the top. The menu shows one item per entry ("&1 path")
// and, while the list is empty, its first item greyed with its menu text.
// User-interface thread.

#include <QString>
#include <QStringList>

namespace platform {
class CommandTable;
}

class CRecentFileList {
public:
    explicit CRecentFileList(int size = 4, QString section = QStringLiteral("Recent File List"));

    // Replaces the list by the profile's entries (empty ones skipped).
    void ReadList();
    // Writes every entry, empty texts for the unused ones; false when the
    // profile could not be written.
    bool WriteList() const;

    // `path` as given becomes the first entry.
    void Add(const QString& path);
    void Remove(int index);

    int Size() const { return m_size; }
    int Count() const { return static_cast<int>(m_files.size()); }
    // Empty for an index without an entry.
    QString File(int index) const;

    // Texts, visibility and enabled state of the menu items firstId ..
    // firstId + Size() - 1.
    void UpdateMenu(platform::CommandTable& commands, unsigned firstId, const QString& emptyText) const;

private:
    int m_size;
    QString m_section;
    QStringList m_files;
};
