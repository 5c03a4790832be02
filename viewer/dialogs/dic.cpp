/*
 * Section, key and flag are ignored, so escapes in the default stay unexpanded.
 */
#include "viewer/dialogs/dic.h"

std::string CDic::Lookup(const std::string&, const std::string&, const std::string& defaultText, bool)
{
    return defaultText;
}
