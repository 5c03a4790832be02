#pragma once
// The one way the suite shows a message box: text, caption, buttons, icon and
// default button in, the id of the pressed button out. Nothing else calls
// QMessageBox.
//
// It may be called from any thread; a worker waits while the user-interface
// thread shows the box. Without a running QApplication no box can be shown and
// the answer is the default button. A hook replaces the box entirely (tests
// record the call and script the answer); the hook is called on the caller's
// thread and must be thread-safe if workers show boxes.

#include "platform/desktop/button_ids.h"
#include "platform/system/win_types.h"

#include <QString>
#include <functional>

class QWidget;

// Button sets (low four bits of the type).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;

// Icons.
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;

// Default button (the one Enter presses).
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;

// Modality and placement; accepted for the callers' sake, every box is modal
// to the application and shown on top.
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

namespace platform {

struct MessageBoxCall {
    QString text;
    QString caption; // as shown: an empty caption is replaced by the application title
    UINT type = MB_OK;
};

// Shows the box and returns IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY or
// IDIGNORE. Closing the box with Escape or the title bar answers Cancel (No
// for Yes/No, OK for a plain OK box). An empty caption shows the application
// title. `owner` centres the box on that window; none is needed.
int MessageBox(const QString& text, const QString& caption = {}, UINT type = MB_OK, QWidget* owner = nullptr);

// The box with the application title as caption.
int AfxMessageBox(const QString& text, UINT type = MB_OK);

// The answer a user gives by pressing Enter: the default button of `type`.
int DefaultMessageBoxAnswer(UINT type);

// Replaces every box by `hook` (an empty hook shows boxes again); returns the
// hook it replaced.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

} // namespace platform
