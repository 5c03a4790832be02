#pragma once
// Qt's own dialogs (file, colour, font, print, message-box buttons) speak
// the suite's language: every program calls this once, right after its
// QApplication exists. The Japanese catalogue comes from the system's Qt
// translations; without it the dialogs keep Qt's English and nothing fails.

namespace platform {

// True when the catalogue was found and installed; a later call finds it
// installed and adds nothing.
bool InstallQtTranslations();

} // namespace platform
