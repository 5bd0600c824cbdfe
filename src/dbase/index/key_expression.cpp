/*
 * Wraps a parsed expression tree: parse() builds it through the expression parser, and the other
 * methods answer from its root node.
 */
#include "dbase/index/key_expression.h"

#include "dbase/index/expression_parser.h"

namespace marbete::dbase {

KeyExpression KeyExpression::parse(std::string_view text, const std::vector<Field>& fields,
                                   int codePage) {
    return KeyExpression(detail::parseExpression(text, fields, codePage));
}

KeyExpression::KeyExpression(std::shared_ptr<const detail::ExpressionNode> root)
    : root_(std::move(root)) {}
// Moving hands over the root node and leaves the source without one, so a moved-from expression
// may only be assigned to or destroyed.
KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;
KeyExpression::~KeyExpression() = default;

KeyValueType KeyExpression::type() const {
    return root_->type;
}

std::size_t KeyExpression::width() const {
    return root_->width;
}

const Field* KeyExpression::soleField() const {
    return root_->field;
}

KeyValue KeyExpression::evaluate(std::string_view record) const {
    return root_->evaluate(record);
}

bool KeyExpression::holds(std::string_view record) const {
    return root_->evaluate(record).logical;
}

} // namespace marbete::dbase
