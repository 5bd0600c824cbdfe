#pragma once
// What the print commands read from and write to the label window.

#include <string>

namespace marbete {

class LabelFields {
public:
    virtual ~LabelFields() = default;
    virtual std::string quantityText() const = 0; // code page 1252
    virtual void setQuantityText(const std::string& text) = 0;
    virtual std::string lineText(int line) const = 0; // line 1..8, code page 1252
};

} // namespace marbete
