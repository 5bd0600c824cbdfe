#pragma once
// UTF-8, the form in which texts meet Unicode-aware code (the table engine's UTF-8 tables, the
// messages of failures).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marbete::utf8 {

void append(std::string& out, char32_t ch);

// The character at `pos`, advancing `pos` past it. Nothing for an invalid or overlong sequence;
// `pos` then stands after the bytes that were read, so the next call starts at the offending one.
std::optional<char32_t> next(std::string_view text, std::size_t& pos);

} // namespace marbete::utf8
