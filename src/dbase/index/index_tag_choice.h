#pragma once
// Which tag a search by one field runs in. Among the tags that are ascending, unfiltered and
// built on fields rather than an expression, the first (in the index's list) whose key is exactly
// the field is taken, or else the first whose key begins with it: a key of fields joined by "+"
// (all character fields, so the first field's bytes lead the key). `UPPER(NOMBRE)` and other
// function calls are expressions. The search then runs in the tag's order only when the tag
// compares letter case (see IndexTag::comparesLetterCase); otherwise it runs in stored order.

#include "dbase/field.h"
#include "dbase/index/index_tag.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace marbete::dbase {

// The fields a key expression is built on, in order: one for a plain field name ("NOMBRE",
// "clientes->nombre" or "FIELD->NOMBRE"), several for fields joined by "+". Nothing for anything
// else (function calls, literals, unknown names).
std::optional<std::vector<std::size_t>> keyFields(std::string_view keyExpression,
                                                  const std::vector<Field>& fields);

// Index into `tags` of the tag chosen for a search on `fieldName` (letter case ignored), or
// nothing when no tag qualifies.
std::optional<std::size_t> chooseTagForSearch(const std::vector<IndexTag>& tags,
                                              std::string_view fieldName,
                                              const std::vector<Field>& fields);

} // namespace marbete::dbase
