#pragma once
// What the readers of the user's regional settings share, whatever system they ask
// (posix/regional_settings.cpp, win32/regional_settings.cpp): the letters of our patterns, the
// date separator, the short time form and one-character settings.

#include <string>

namespace marbete::detail {

bool isPatternLetter(char c);
// The first character between date fields becomes the separator, given in `separator`; "/" marks
// its places.
std::string markDateSeparator(std::string pattern, char* separator);
// The long time form without its seconds.
std::string withoutSeconds(std::string pattern);
// A one-character setting (UTF-8) in code page 1252; `fallback` when it is empty or no one
// character. The spaces that group digits in many locales become the no-break space.
char settingCharacter(const std::string& utf8, char fallback);

} // namespace marbete::detail
