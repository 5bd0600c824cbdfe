#pragma once
// What a grid cell shows of a field value, and the value that a text typed into a cell gives
// the field. Texts are code page 1252; numbers and dates follow the format settings, as the
// rest of the program's text does.

#include "core/field_value.h"
#include "core/format_settings.h"
#include "dbase/field.h"

#include <string>

namespace marbete {

// No value shows as an empty cell.
std::string cellText(const FieldValue& value, const FormatSettings& settings);

// Whether the grid lets the operator type into a field of this type.
bool isEditableInGrid(const dbase::Field& field);

// The value `text` gives `field`. A blank text clears a field that is not a character field.
// Failures: EConvertError "'<text>' is not a valid integer value", "... floating point value",
// "... boolean value", "... date"; EDatabaseError for a field the grid cannot change.
FieldValue cellTextToValue(const dbase::Field& field, const std::string& text,
                           const FormatSettings& settings);

} // namespace marbete
