#pragma once
// The converter's own texts (string numbers 36 to 52) in English and
// Japanese. The suite speaks Japanese whatever the system locale, so the
// language starts as Japanese; every thread reads the same choice, so the
// worker speaks the language of the dialogs.

#include <QString>

namespace sheetwarp {

inline constexpr int kLanguageEnglish = 1033;
inline constexpr int kLanguageJapanese = 1041;

int SheetwarpLanguage();
// For the program's start and for tests; other values than the two above
// count as English.
void SetSheetwarpLanguage(int language);

// The text of that number in the chosen language, or "???" when there is none.
QString LoadResourceText(int id);

} // namespace sheetwarp
