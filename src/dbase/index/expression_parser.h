#pragma once
// Reads the text of an index key or FOR expression into its nodes (expression_nodes.h): xBase
// precedence (.OR., .AND., .NOT., comparisons, + and -, * and /, unary minus), field names with
// or without an alias, literals and the supported functions.

#include "dbase/field.h"
#include "dbase/index/expression_nodes.h"

#include <string_view>
#include <vector>

namespace marbete::dbase::detail {

// Throws EDBEngineError whose message says what is not supported.
NodePtr parseExpression(std::string_view text, const std::vector<Field>& fields, int codePage);

} // namespace marbete::dbase::detail
