/*
 * Keeps a bounded, newest-first list of paths in memory and copies it to and from a profile
 * section and a run of menu items. Add and Remove change only the list in memory; WriteList must
 * follow to store a change, and UpdateMenu to show it.
 */
#include "platform/desktop/recent_file_list.h"

#include "platform/desktop/command_ids.h"
#include "platform/system/profile.h"

#include <QAction>

namespace {

QString EntryName(int index) { return QStringLiteral("File%1").arg(index + 1); }

} // namespace

CRecentFileList::CRecentFileList(int size, QString section)
    : m_size(size), m_section(std::move(section))
{
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 0; i < m_size; ++i) {
        // Gaps close up: with File1 empty and File2 set, the File2 path lands at index 0.
        const QString file = platform::GetProfileString(m_section, EntryName(i));
        if (!file.isEmpty())
            m_files.append(file);
    }
}

bool CRecentFileList::WriteList() const
{
    bool written = true;
    for (int i = 0; i < m_size; ++i)
        written = platform::WriteProfileString(m_section, EntryName(i), File(i)) && written;
    return written;
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    // The match is exact, so two spellings of one path stay separate entries.
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > m_size)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

QString CRecentFileList::File(int index) const
{
    return index >= 0 && index < m_files.size() ? m_files.at(index) : QString();
}

void CRecentFileList::UpdateMenu(platform::CommandTable& commands, unsigned firstId, const QString& emptyText) const
{
    for (int i = 0; i < m_size; ++i) {
        QAction* action = commands.Action(firstId + static_cast<unsigned>(i));
        if (i < m_files.size()) {
            // "&" in a path would otherwise mark a mnemonic.
            QString shown = m_files.at(i);
            shown.replace('&', "&&");
            // The path is filled in last, so a "%1" in a file name is not taken for a placeholder.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
            action->setVisible(true);
        } else if (i == 0) {
            action->setText(emptyText);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}
