/*
 * Gives a tool window its icon, drawn from SVG text, and an optional About item in its context
 * menu. The constructor stores both, OnInitDialog puts them in place, and the menu action goes
 * through OnSysCommand to a modal CAboutDlg.
 */
#include "tools/common/tool_dialog.h"

#include <QAction>
#include <QByteArray>
#include <QPixmap>

namespace toolcommon {

QIcon IconFromSvg(const char* svg)
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap;
        // SVG text that fails to load adds no pixmap, so the result is then a null icon.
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
    // The mask drops the low four bits: 0x0010 to 0x001F all compare as 0x0010. IDM_ABOUTBOX can
    // match only if its own low four bits are zero.
    if ((id & 0xFFF0) != IDM_ABOUTBOX)
        return false;
    CAboutDlg about(about_, icon_, this);
    about.DoModal();
    return true;
}

} // namespace toolcommon
