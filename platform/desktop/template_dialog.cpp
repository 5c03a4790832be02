/*
 * Gives a template dialog one way in and one way out. DoModal and Create both pass through
 * InitOnce before the dialog shows, so OnInitDialog finds the controls already built by the
 * constructor. The OK and Cancel buttons, Escape and the close box lead to OnOK or OnCancel, whose
 * base versions call EndDialog to leave the modal loop with a code.
 */
#include "platform/desktop/template_dialog.h"

#include "platform/desktop/dialog_builder.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace platform {

// QDialog is the first base, so this object is already a working widget when BuildDialogControls
// fills it.
TemplateDialog::TemplateDialog(const DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent), DialogControls(BuildDialogControls(dialog, this)), templateId_(dialog.id), child_(dialog.child)
{
    units_ = DialogUnitsOf(this);
    setWindowTitle(QString::fromUtf8(dialog.caption ? dialog.caption : ""));
    if (child_ && parent)
        setWindowFlags(Qt::Widget);
    if (!child_)
        setFixedSize(size());
    for (int id : {IDOK, IDCANCEL}) {
        if (QPushButton* button = Button(id)) {
            connect(button, &QPushButton::clicked, this, [this, id] {
                if (id == IDOK)
                    OnOK();
                else
                    OnCancel();
            });
        }
    }
}

QRect TemplateDialog::MapDialogRect(const QRect& units) const
{
    return QRect(units_.ToPixelsX(units.x()), units_.ToPixelsY(units.y()), units_.ToPixelsX(units.width()),
                 units_.ToPixelsY(units.height()));
}

void TemplateDialog::InitOnce()
{
    if (initialised_)
        return;
    initialised_ = true;
    OnInitDialog();
}

int TemplateDialog::DoModal()
{
    InitOnce();
    return exec();
}

void TemplateDialog::EndDialog(int result)
{
    // QDialog::done is called directly because accept and reject are overridden to run OnOK and
    // OnCancel, which would lead back here.
    QDialog::done(result);
}

bool TemplateDialog::Create(QWidget* parent)
{
    // The flags are passed on because setParent without them would turn a modeless dialog into a
    // plain embedded widget. The call also hides the dialog, hence the show below.
    if (parent)
        setParent(parent, child_ ? Qt::Widget : windowFlags());
    InitOnce();
    show();
    return true;
}

void TemplateDialog::OnClicked(int id, std::function<void()> handler)
{
    if (id == IDOK || id == IDCANCEL)
        return;
    if (QPushButton* button = Button(id))
        connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { handler(); });
    else if (auto* other = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
        connect(other, &QAbstractButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

void TemplateDialog::keyPressEvent(QKeyEvent* event)
{
    if (!isWindow()) {
        // A page leaves Enter and Escape to the dialog around it.
        event->ignore();
        return;
    }
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier);
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A focused button takes Enter before the default one; when it is disabled the key is
    // swallowed.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isVisible()) {
        if (focused->isEnabled())
            focused->click();
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
    // No default button: Enter still means OK.
    OnOK();
}

void TemplateDialog::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel; OnCancel decides whether the dialog ends.
    event->ignore();
    if (isVisible())
        OnCancel();
}

} // namespace platform
