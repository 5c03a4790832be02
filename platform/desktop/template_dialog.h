#pragma once
// Base of the suite's dialogs: a QDialog built from a dialog template, with
// its controls reachable by id (DialogControls) and the modal protocol the
// dialogs' handlers are written for. DoModal runs OnInitDialog once, then the dialog,
// and returns the code given to EndDialog. The IDOK button and Enter (when no
// other button is the default) call OnOK; the IDCANCEL button, Escape and the
// close box call OnCancel. By default these end the dialog with IDOK or
// IDCANCEL; a derived dialog overrides them to check and collect its values
// first, and stays open by not calling the base.
//
// A template marked `child` makes a page: Create places it inside its parent
// (a tab page) without a frame.

#include "platform/desktop/button_ids.h"
#include "platform/desktop/dialog_controls.h"
#include "platform/desktop/dialog_template.h"

#include <QDialog>
#include <functional>

namespace platform {

class TemplateDialog : public QDialog, public DialogControls {
    Q_OBJECT
public:
    explicit TemplateDialog(const DialogTemplate& dialog, QWidget* parent = nullptr);

    int TemplateId() const { return templateId_; }
    const DialogUnits& Units() const { return units_; }
    // A rectangle in dialog units as pixels of this dialog.
    QRect MapDialogRect(const QRect& units) const;

    int DoModal();
    void EndDialog(int result);

    // A page (or modeless dialog): runs OnInitDialog and shows it in `parent`.
    bool Create(QWidget* parent);

    // Runs `handler` when the button `id` is clicked (not for IDOK and IDCANCEL,
    // which go to OnOK and OnCancel).
    void OnClicked(int id, std::function<void()> handler);

protected:
    // Fills the controls before the dialog shows; false to skip the default focus.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    // QDialog's own entry points follow the same path.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    void InitOnce();

    int templateId_;
    bool child_;
    DialogUnits units_;
    bool initialised_ = false;
};

} // namespace platform
