#pragma once
// Ids of the standard buttons, which are also the answers of message boxes
// and the results of modal dialogs: a button with id IDOK or IDCANCEL in a
// dialog template closes the dialog with that result.

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Id shared by the template controls that code never looks up (labels, frames).
inline constexpr int IDC_STATIC = -1;
