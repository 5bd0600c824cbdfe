#pragma once
// The boundary between the program's code page 1252 texts and Qt's strings.

#include <optional>
#include <QString>
#include <string>
#include <string_view>

namespace marbete {

QString toQString(std::string_view cp1252Text);
// A character that code page 1252 cannot hold becomes "?".
std::string fromQString(const QString& text);
// Nothing when a character has no code page 1252 form: for text that is to be stored, where a
// "?" in place of what was typed would be a silent loss.
std::optional<std::string> fromQStringExactly(const QString& text);
// The same text as Qt sees it after the round trip through code page 1252.
QString to1252Representable(const QString& text);

} // namespace marbete
