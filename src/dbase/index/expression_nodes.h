#pragma once
// The nodes an index key or FOR expression is made of, as the parser (expression_parser.h)
// builds them: each knows its result's type and width once built, and evaluates itself on a
// record's raw bytes (deletion flag first). What a node cannot do is refused when it is built.

#include "dbase/field.h"
#include "dbase/index/key_expression.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace marbete::dbase::detail {

class ExpressionNode {
public:
    virtual ~ExpressionNode() = default;
    virtual KeyValue evaluate(std::string_view record) const = 0;
    // The value of a literal, which the parser reads as a function's constant argument.
    virtual const KeyValue* constantValue() const { return nullptr; }
    KeyValueType type = KeyValueType::Character;
    std::size_t width = 0;
    const Field* field = nullptr; // set on a bare field reference
};

using NodePtr = std::shared_ptr<const ExpressionNode>;

// Throws EDBEngineError saying what is not supported.
[[noreturn]] void unsupported(const std::string& what);
std::string upperAscii(std::string_view text);

enum class BinaryOp {
    Add,
    Subtract,
    Multiply,
    Divide,
    Equal,
    ExactEqual,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    And,
    Or
};
// LEFT, RIGHT, SUBSTR, PADL, PADR: all take a constant width.
enum class SliceKind { Left, Right, Substring, PadLeft, PadRight };

// The letters UPPER() and LOWER() fold, byte for byte, in the table's code page.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
};
CaseTables caseTablesFor(int codePage);

NodePtr fieldNode(const Field& field);
NodePtr literalNode(KeyValue value);
NodePtr deletedNode();
NodePtr caseNode(NodePtr argument, const std::array<unsigned char, 256>& table);
NodePtr sliceNode(SliceKind kind, NodePtr argument, std::size_t start, std::size_t length,
                  char pad);
NodePtr strNode(NodePtr argument, int length, int decimals);
NodePtr dtosNode(NodePtr argument);
NodePtr binaryNode(BinaryOp op, NodePtr left, NodePtr right);
NodePtr notNode(NodePtr argument);
NodePtr negateNode(NodePtr argument);

} // namespace marbete::dbase::detail
