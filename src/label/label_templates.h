#pragma once
// The fixed texts of the label lines: the two templates that the template commands load, and the
// texts with which the label window opens. Texts are code page 1252 (these are all plain ASCII).

#include "label/label_lines.h"

#include <array>
#include <span>
#include <string>

namespace marbete {

// One step of a template command: label line `line` (1..8) receives `text`.
struct LineSetting {
    int line;
    const char* text;
};

// What the distribution template writes after the clear, in the order it writes it. Line 7 is
// not written, so it keeps the empty text of the clear.
std::span<const LineSetting> distributionTemplateSettings();

// What the import template writes on top of the distribution template, in order.
std::span<const LineSetting> importTemplateSettings();

using LabelTexts = std::array<std::string, kLabelLineCount>; // index 0 is line 1

// The eight lines as each template leaves them (from empty lines).
LabelTexts distributionTemplateTexts();
LabelTexts importTemplateTexts();

// The lines of a newly opened label window: the import template, except that line 5 has a blank
// after "C.P." that the templates lack.
LabelTexts initialLabelTexts();

} // namespace marbete
