/*
 * Gives tool dialogs their About item and icon, and supplies helpers for edit fields: reading a
 * value once the user has typed it, and proposing a path without overwriting the user's own.
 * Reading rests on QLineEdit's modified flag, which typing sets and setText clears, so text put in
 * by the program does not trigger it.
 */
#include "tools/common/ui/tool_dialog.h"

#include <QAction>
#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>

namespace toolcommon {

namespace {

// Reads a typed value on Enter, keeping the key from the dialog's default
// button, and when the edit loses the focus.
class TypedValueWatch : public QObject {
public:
    // Made a child of the edit, so the edit deletes the watch and m_edit stays valid while it is
    // used.
    TypedValueWatch(QLineEdit* edit, std::function<void()> scan)
        : QObject(edit), m_edit(edit), m_scan(std::move(scan))
    {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this] { ScanIfTyped(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An unmodified edit lets Enter through, so a first Enter reads the value and a second one
        // can reach the default button.
        if (watched == m_edit && event->type() == QEvent::KeyPress && m_edit->isModified()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ScanIfTyped();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void ScanIfTyped()
    {
        if (!m_edit->isModified())
            return;
        // Cleared before the call, so a scan that moves the focus does not start a second one
        // through editingFinished.
        m_edit->setModified(false);
        m_scan();
    }

    QLineEdit* m_edit;
    std::function<void()> m_scan;
};

} // namespace

void ReadWhenTyped(QLineEdit* edit, std::function<void()> read)
{
    if (edit)
        new TypedValueWatch(edit, std::move(read));
}

void ReadWhenTypedFile(QLineEdit* edit, std::function<void(const QString&)> take)
{
    ReadWhenTyped(edit, [edit, take = std::move(take)] {
        const QString typed = edit->text();
        // Text that names no existing file is ignored, and not looked at again until the user
        // edits it.
        if (QFileInfo(QDir::fromNativeSeparators(typed)).isFile())
            take(typed);
    });
}

bool ProposedPath::Propose(const platform::TemplateDialog& dialog, int id, const QString& proposal)
{
    const QString shown = dialog.GetDlgItemText(id);
    // Replaces the text if it is blank or still the last proposal. After proposing A, B takes its
    // place; if the user has typed C, C stays, false comes back and A remains the remembered
    // proposal.
    if (!shown.trimmed().isEmpty() && shown != proposed_)
        return false;
    proposed_ = proposal;
    dialog.SetDlgItemText(id, proposal);
    return true;
}

void ToolDialog::ScanWhenTyped(int editId, std::function<void()> scan)
{
    ReadWhenTyped(Edit(editId), std::move(scan));
}

QIcon IconFromSvg(const char* svg)
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap;
        if (pixmap.loadFromData(QByteArray(svg), "SVG"))
            icon.addPixmap(pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

ToolDialog::ToolDialog(const platform::DialogTemplate& dialog, QIcon icon, ToolAboutInfo about, QWidget* parent)
    : platform::TemplateDialog(dialog, parent), icon_(std::move(icon)), about_(std::move(about))
{
}

bool ToolDialog::OnInitDialog()
{
    if (!about_.menuText.isEmpty()) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        aboutAction_ = new QAction(about_.menuText, this);
        aboutAction_->setData(IDM_ABOUTBOX);
        connect(aboutAction_, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
        addAction(separator);
        addAction(aboutAction_);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    setWindowIcon(icon_);
    return true;
}

bool ToolDialog::OnSysCommand(int id)
{
    // Windows keeps the low four bits of a system command id for itself, hence the mask.
    if ((id & 0xFFF0) != IDM_ABOUTBOX)
        return false;
    CAboutDlg about(about_, icon_, this);
    about.DoModal();
    return true;
}

} // namespace toolcommon
