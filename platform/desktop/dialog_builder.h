#pragma once
// Builds the controls of a dialog template as child widgets of `host`, at
// their positions scaled from dialog units with the template's font, and
// returns them by id. `host` gets the template's font and client size.
// Radio buttons form one exclusive group per run of controls started by a
// control with style::Group. A spin with style::AutoBuddy attaches to the
// edit just before it in the table.
//
// Buttons are created without actions; TemplateDialog connects IDOK and
// IDCANCEL, and dialog code connects the rest.

#include "platform/desktop/dialog_controls.h"
#include "platform/desktop/dialog_template.h"

class QWidget;

namespace platform {

DialogControls BuildDialogControls(const DialogTemplate& dialog, QWidget* host);

// The dialog-unit scale BuildDialogControls used for `host`.
DialogUnits DialogUnitsOf(const QWidget* host);

} // namespace platform
