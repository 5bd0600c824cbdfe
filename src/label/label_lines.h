#pragma once
// The label's lines as the commands that write them see the label window. A label has eight
// lines of text: the label window's fields, the templates' texts and the template layout's rows
// all count them so.

#include <string>

namespace marbete {

inline constexpr int kLabelLineCount = 8;

class LabelLines {
public:
    virtual ~LabelLines() = default;
    virtual void setLineText(int line, const std::string& text) = 0; // line 1..8, code page 1252
};

} // namespace marbete
