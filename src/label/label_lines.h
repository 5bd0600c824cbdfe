#pragma once
// A label has eight lines of text: the label window's fields, the templates' texts and the
// template layout's rows all count them so.

namespace marbete {

inline constexpr int kLabelLineCount = 8;

} // namespace marbete
