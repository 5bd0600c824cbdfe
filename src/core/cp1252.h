#pragma once
// Texts of labels and customers are single-byte strings in Windows code page 1252. These convert
// them to and from Unicode; a character that 1252 cannot hold becomes "?".

#include <optional>
#include <string>
#include <string_view>

namespace marbete::cp1252 {

// The Unicode character of a 1252 byte. The five unassigned bytes map to the C1 controls.
char32_t toUnicode(unsigned char byte);

// The 1252 byte of a Unicode character, or nothing when 1252 has none.
std::optional<unsigned char> fromUnicode(char32_t ch);

std::string toUtf8(std::string_view text);
// Invalid UTF-8 sequences and characters without a 1252 form become "?".
std::string fromUtf8(std::string_view utf8);

} // namespace marbete::cp1252
