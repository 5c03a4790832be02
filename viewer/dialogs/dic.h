#pragma once
// User-interface texts by section and key. Chartwise ships no dictionary,
// so every lookup gives the caller's default text unchanged; print preview
// and printing take their captions through it.

#include <string>

class CDic {
public:
    static std::string Lookup(const std::string& section, const std::string& key, const std::string& defaultText,
                              bool expandEscapes = false);
};
