#pragma once
// The table engine's values and the program's field values hold the same kinds of value; these
// carry one into the other.

#include "core/field_value.h"
#include "dbase/value.h"

namespace marbete {

FieldValue ToFieldValue(const dbase::Value& value);
dbase::Value ToEngineValue(const FieldValue& value);

} // namespace marbete
