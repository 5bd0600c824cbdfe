#pragma once
// A field value as the table engine hands it to the program: the program's own field value
// (core/field_value.h), named here as the engine's code names it. Texts are code page 1252
// whatever the table stores (trailing blanks removed); numbers, dates and logical values keep
// their type so that the caller decides how they become text.
//
// "No value" is what the file says is blank: a Visual FoxPro null flag, an all-blank numeric,
// date or logical field (a logical "?" too), an all-zero date-time. A blank character field is
// the empty text, not "no value".

#include "core/field_value.h"

namespace marbete::dbase {

using Value = marbete::FieldValue;
using NoValue = marbete::NoValue;
using Date = marbete::Date;
using DateTime = marbete::DateTime;
using Currency = marbete::Currency;

inline bool isNoValue(const Value& value) {
    return std::holds_alternative<NoValue>(value);
}

} // namespace marbete::dbase
