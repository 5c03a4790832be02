#pragma once
// Base of a tool's main dialog: the program icon as window icon and the
// About item that opens the About box. Tools build the rest of their dialog
// from their own template and call ToolDialog::OnInitDialog first in theirs.
//
// The About item (command 16) is an action of the dialog, offered by its
// context menu; a Linux window has no system menu to put it in.

#include "platform/desktop/template_dialog.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

#include <functional>

class QAction;
class QLineEdit;

namespace toolcommon {

inline constexpr int IDM_ABOUTBOX = 16;

// A program picture drawn from SVG text, at the sizes window frames use.
QIcon IconFromSvg(const char* svg);

// Runs `read` when the user has typed into `edit` and leaves it or presses
// Enter, so that a typed value is read as a picked one; text set by the
// program does not run it. That Enter reads the value and does not start the
// dialog's job as well.
void ReadWhenTyped(QLineEdit* edit, std::function<void()> read);
// The same for a file field: `take` gets the typed text when it names an
// existing file, what a file picker could give; anything else is judged
// when the job is asked for.
void ReadWhenTypedFile(QLineEdit* edit, std::function<void(const QString&)> take);

// A path the dialog fills into a field for what the user chose, such as the
// result of a source. A proposal replaces only a blank field or the path the
// dialog last proposed there, so that a path the user typed or picked stays.
class ProposedPath {
public:
    // True when the proposal is now shown.
    bool Propose(const platform::TemplateDialog& dialog, int id, const QString& proposal);

private:
    QString proposed_;
};

class ToolDialog : public platform::TemplateDialog {
    Q_OBJECT
public:
    ToolDialog(const platform::DialogTemplate& dialog, QIcon icon, ToolAboutInfo about, QWidget* parent = nullptr);

    const QIcon& ProgramIcon() const { return icon_; }
    // The About item; nullptr when the tool has no About text.
    QAction* AboutAction() const { return aboutAction_; }

    // Commands 16 to 31 open the About box, as system-menu ids did; false
    // for every other id.
    bool OnSysCommand(int id);

protected:
    bool OnInitDialog() override;
    // Runs scan when the user has typed into the folder edit and leaves it
    // or presses Enter, so that a typed folder is read as a picked one; a
    // text set by the program (a picked folder) scans where it is set. That
    // Enter reads the folder and does not start the job as well.
    void ScanWhenTyped(int editId, std::function<void()> scan);

private:
    QIcon icon_;
    ToolAboutInfo about_;
    QAction* aboutAction_ = nullptr;
};

} // namespace toolcommon
