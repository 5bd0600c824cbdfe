#pragma once
// The key and FOR expressions of index tags, as far as customer indexes use them: field names
// (optionally with an alias: `clientes->nombre`, `clientes.nombre`), UPPER(), LOWER(),
// STR(n[,len[,dec]]), DTOS(), LEFT(), RIGHT(), SUBSTR(), PADR(), PADL(), "+" and "-" between
// texts, arithmetic between numbers, comparisons, .AND., .OR., .NOT. (or !) and DELETED().
// Function names may be shortened to their first four letters, as xBase allows.
//
// An expression is evaluated on a record's raw bytes (deletion flag first). Anything outside
// that set (other functions, memo, datetime or currency fields, nullable fields, widths that are
// not constants) is refused when the expression is read, with the reason: an index this program
// cannot compute keys for is never written.

#include "dbase/field.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase {

enum class KeyValueType { Character, Number, Date, Logical };

struct KeyValue {
    KeyValueType type = KeyValueType::Character;
    std::string text;  // Character: the bytes, in the table's code page
    double number = 0; // Number; Date: the Julian day number, 0 for an empty date
    bool logical = false;
};

namespace detail {
class ExpressionNode;
}

class KeyExpression {
public:
    // Reads `text` against the table's fields; `codePage` gives the letters UPPER() and LOWER()
    // fold. Throws EDBEngineError whose message says what is not supported.
    static KeyExpression parse(std::string_view text, const std::vector<Field>& fields,
                               int codePage = 1252);

    KeyExpression(KeyExpression&&) noexcept;
    KeyExpression& operator=(KeyExpression&&) noexcept;
    ~KeyExpression();

    KeyValueType type() const;
    // Bytes of a Character result (fixed: every supported text function has a constant width).
    std::size_t width() const;
    // The field when the whole expression is one field, else null: its type and width decide
    // how some key types are stored.
    const Field* soleField() const;

    KeyValue evaluate(std::string_view record) const;
    // A FOR expression's verdict; the expression must be Logical.
    bool holds(std::string_view record) const;

private:
    explicit KeyExpression(std::shared_ptr<const detail::ExpressionNode> root);
    std::shared_ptr<const detail::ExpressionNode> root_;
};

} // namespace marbete::dbase
