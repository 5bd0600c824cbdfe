#include "dbase/index/key_expression.h"

#include "core/error.h"
#include "dbase/format/codepage.h"
#include "dbase/format/value_codec.h"

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace marbete::dbase {

namespace detail {

class ExpressionNode {
public:
    virtual ~ExpressionNode() = default;
    virtual KeyValue evaluate(std::string_view record) const = 0;
    KeyValueType type = KeyValueType::Character;
    std::size_t width = 0;
    const Field* field = nullptr; // set on a bare field reference
};

} // namespace detail

namespace {

using detail::ExpressionNode;
using NodePtr = std::shared_ptr<const ExpressionNode>;

[[noreturn]] void unsupported(const std::string& what) {
    throw EDBEngineError(what);
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// --- leaves

class FieldNode : public ExpressionNode {
public:
    explicit FieldNode(const Field& f) {
        field = &f;
        switch (f.type) {
        case 'C':
            type = KeyValueType::Character;
            width = static_cast<std::size_t>(f.length);
            break;
        case 'N':
        case 'F':
        case 'I':
        case 'B':
            type = KeyValueType::Number;
            break;
        case 'D':
            type = KeyValueType::Date;
            break;
        case 'L':
            type = KeyValueType::Logical;
            break;
        default:
            unsupported("field " + f.name + " of type " + std::string(1, f.type) +
                        " has no key this program computes");
        }
        if (f.nullable) {
            unsupported("field " + f.name + " may be null");
        }
    }

    KeyValue evaluate(std::string_view record) const override {
        const std::size_t at = static_cast<std::size_t>(field->offset);
        const std::size_t length = static_cast<std::size_t>(field->length);
        if (at + length > record.size()) {
            throw EDBEngineError("The record is shorter than its fields.");
        }
        const std::string_view bytes = record.substr(at, length);
        KeyValue value;
        value.type = type;
        switch (field->type) {
        case 'C':
            value.text = std::string(bytes);
            break;
        case 'N':
        case 'F': {
            std::string text(bytes);
            value.number = std::strtod(text.c_str(), nullptr);
            break;
        }
        case 'I': {
            std::uint32_t bits = 0;
            for (std::size_t i = 4; i-- > 0;) {
                bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
            }
            value.number = static_cast<std::int32_t>(bits);
            break;
        }
        case 'B': {
            std::uint64_t bits = 0;
            for (std::size_t i = 8; i-- > 0;) {
                bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
            }
            value.number = std::bit_cast<double>(bits);
            break;
        }
        case 'D': {
            int digits[8];
            bool valid = bytes.size() == 8;
            for (std::size_t i = 0; valid && i < 8; ++i) {
                valid = bytes[i] >= '0' && bytes[i] <= '9';
                digits[i] = bytes[i] - '0';
            }
            if (valid) {
                const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
                const int month = digits[4] * 10 + digits[5];
                const int day = digits[6] * 10 + digits[7];
                value.number = static_cast<double>(detail::julianDay(Date{year, month, day}));
            }
            break;
        }
        case 'L':
            value.logical = !bytes.empty() && std::strchr("TtYy", bytes[0]) != nullptr;
            break;
        default:
            break;
        }
        if (value.number == 0) {
            value.number = 0.0; // no negative zero
        }
        return value;
    }
};

class LiteralNode : public ExpressionNode {
public:
    explicit LiteralNode(KeyValue value) : value_(std::move(value)) {
        type = value_.type;
        width = value_.text.size();
    }
    KeyValue evaluate(std::string_view) const override { return value_; }
    const KeyValue& value() const { return value_; }

private:
    KeyValue value_;
};

class DeletedNode : public ExpressionNode {
public:
    DeletedNode() { type = KeyValueType::Logical; }
    KeyValue evaluate(std::string_view record) const override {
        KeyValue value;
        value.type = KeyValueType::Logical;
        value.logical = !record.empty() && record[0] == '*';
        return value;
    }
};

// --- text functions

class CaseNode : public ExpressionNode {
public:
    CaseNode(NodePtr argument, const std::array<unsigned char, 256>& table)
        : argument_(std::move(argument)), table_(table) {
        type = KeyValueType::Character;
        width = argument_->width;
    }
    KeyValue evaluate(std::string_view record) const override {
        KeyValue value = argument_->evaluate(record);
        for (char& c : value.text) {
            c = static_cast<char>(table_[static_cast<unsigned char>(c)]);
        }
        return value;
    }

private:
    NodePtr argument_;
    std::array<unsigned char, 256> table_;
};

// LEFT, RIGHT, SUBSTR, PADL, PADR: all take a constant width.
class SliceNode : public ExpressionNode {
public:
    enum class Kind { Left, Right, Substring, PadLeft, PadRight };
    SliceNode(Kind kind, NodePtr argument, std::size_t start, std::size_t length, char pad)
        : kind_(kind), argument_(std::move(argument)), start_(start), length_(length), pad_(pad) {
        type = KeyValueType::Character;
        const std::size_t from = argument_->width;
        switch (kind_) {
        case Kind::Left:
        case Kind::Right:
            width = std::min(length_, from);
            break;
        case Kind::Substring:
            width = start_ > from ? 0 : std::min(length_, from - start_ + 1);
            break;
        case Kind::PadLeft:
        case Kind::PadRight:
            width = length_;
            break;
        }
    }
    KeyValue evaluate(std::string_view record) const override {
        KeyValue value = argument_->evaluate(record);
        std::string& t = value.text;
        switch (kind_) {
        case Kind::Left:
            t = t.substr(0, std::min(length_, t.size()));
            break;
        case Kind::Right:
            t = t.substr(t.size() - std::min(length_, t.size()));
            break;
        case Kind::Substring:
            t = start_ > t.size() ? std::string() : t.substr(start_ - 1, length_);
            break;
        case Kind::PadLeft:
            t = t.size() >= length_ ? t.substr(0, length_)
                                    : std::string(length_ - t.size(), pad_) + t;
            break;
        case Kind::PadRight:
            t = t.size() >= length_ ? t.substr(0, length_)
                                    : t + std::string(length_ - t.size(), pad_);
            break;
        }
        return value;
    }

private:
    Kind kind_;
    NodePtr argument_;
    std::size_t start_;
    std::size_t length_;
    char pad_;
};

class StrNode : public ExpressionNode {
public:
    StrNode(NodePtr argument, int length, int decimals)
        : argument_(std::move(argument)), length_(length), decimals_(decimals) {
        type = KeyValueType::Character;
        width = static_cast<std::size_t>(length_);
    }
    KeyValue evaluate(std::string_view record) const override {
        const double number = argument_->evaluate(record).number;
        KeyValue value;
        value.type = KeyValueType::Character;
        for (int decimals = decimals_; decimals >= 0; --decimals) {
            const double scale = std::pow(10.0, decimals);
            const double rounded = std::round(number * scale) / scale; // half away from zero
            char text[400];
            std::snprintf(text, sizeof text, "%.*f", decimals, rounded == 0 ? 0.0 : rounded);
            if (static_cast<int>(std::strlen(text)) <= length_) {
                value.text =
                    std::string(static_cast<std::size_t>(length_) - std::strlen(text), ' ') + text;
                return value;
            }
        }
        value.text = std::string(static_cast<std::size_t>(length_), '*');
        return value;
    }

private:
    NodePtr argument_;
    int length_;
    int decimals_;
};

class DtosNode : public ExpressionNode {
public:
    explicit DtosNode(NodePtr argument) : argument_(std::move(argument)) {
        type = KeyValueType::Character;
        width = 8;
    }
    KeyValue evaluate(std::string_view record) const override {
        const double day = argument_->evaluate(record).number;
        KeyValue value;
        if (day <= 0) {
            value.text = std::string(8, ' ');
            return value;
        }
        const Date date = detail::dateOfJulianDay(static_cast<std::int64_t>(day));
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
        value.text = std::string(text, 8);
        return value;
    }

private:
    NodePtr argument_;
};

// --- operators

int compareValues(const KeyValue& a, const KeyValue& b) {
    if (a.type == KeyValueType::Character) {
        std::string x = a.text;
        std::string y = b.text;
        const std::size_t n = std::max(x.size(), y.size());
        x.resize(n, ' ');
        y.resize(n, ' ');
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.type == KeyValueType::Logical) {
        return static_cast<int>(a.logical) - static_cast<int>(b.logical);
    }
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

class BinaryNode : public ExpressionNode {
public:
    enum class Op {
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
    BinaryNode(Op op, NodePtr left, NodePtr right)
        : op_(op), left_(std::move(left)), right_(std::move(right)) {
        const KeyValueType l = left_->type;
        const KeyValueType r = right_->type;
        switch (op_) {
        case Op::Add:
        case Op::Subtract:
            if (l == KeyValueType::Character && r == KeyValueType::Character) {
                type = KeyValueType::Character;
                width = left_->width + right_->width;
                return;
            }
            [[fallthrough]];
        case Op::Multiply:
        case Op::Divide:
            if (l != KeyValueType::Number || r != KeyValueType::Number) {
                unsupported("arithmetic on operands of different types");
            }
            type = KeyValueType::Number;
            return;
        case Op::And:
        case Op::Or:
            if (l != KeyValueType::Logical || r != KeyValueType::Logical) {
                unsupported(".AND. and .OR. between values that are not logical");
            }
            type = KeyValueType::Logical;
            return;
        default:
            if (l != r) {
                unsupported("a comparison of values of different types");
            }
            type = KeyValueType::Logical;
            return;
        }
    }

    KeyValue evaluate(std::string_view record) const override {
        KeyValue a = left_->evaluate(record);
        if (op_ == Op::And || op_ == Op::Or) {
            if (a.logical == (op_ == Op::Or)) {
                return a;
            }
            return right_->evaluate(record);
        }
        const KeyValue b = right_->evaluate(record);
        KeyValue out;
        out.type = type;
        switch (op_) {
        case Op::Add:
            if (type == KeyValueType::Character) {
                out.text = a.text + b.text;
            } else {
                out.number = a.number + b.number;
            }
            return out;
        case Op::Subtract:
            if (type == KeyValueType::Character) {
                // The left text's trailing blanks move to the end of the result.
                std::size_t end = a.text.find_last_not_of(' ');
                end = end == std::string::npos ? 0 : end + 1;
                out.text = a.text.substr(0, end) + b.text;
                out.text.resize(a.text.size() + b.text.size(), ' ');
            } else {
                out.number = a.number - b.number;
            }
            return out;
        case Op::Multiply:
            out.number = a.number * b.number;
            return out;
        case Op::Divide:
            out.number = b.number == 0 ? 0 : a.number / b.number;
            return out;
        case Op::Equal:
            // Texts compare as without SET EXACT: the left one beginning with the right one.
            out.logical = a.type == KeyValueType::Character
                              ? a.text.compare(0, b.text.size(), b.text) == 0 &&
                                    a.text.size() >= b.text.size()
                              : compareValues(a, b) == 0;
            return out;
        case Op::ExactEqual:
            out.logical =
                a.type == KeyValueType::Character ? a.text == b.text : compareValues(a, b) == 0;
            return out;
        case Op::NotEqual:
            out.logical = a.type == KeyValueType::Character
                              ? !(a.text.compare(0, b.text.size(), b.text) == 0 &&
                                  a.text.size() >= b.text.size())
                              : compareValues(a, b) != 0;
            return out;
        case Op::Less:
            out.logical = compareValues(a, b) < 0;
            return out;
        case Op::LessEqual:
            out.logical = compareValues(a, b) <= 0;
            return out;
        case Op::Greater:
            out.logical = compareValues(a, b) > 0;
            return out;
        case Op::GreaterEqual:
            out.logical = compareValues(a, b) >= 0;
            return out;
        default:
            return out;
        }
    }

private:
    Op op_;
    NodePtr left_;
    NodePtr right_;
};

class NotNode : public ExpressionNode {
public:
    explicit NotNode(NodePtr argument) : argument_(std::move(argument)) {
        if (argument_->type != KeyValueType::Logical) {
            unsupported(".NOT. of a value that is not logical");
        }
        type = KeyValueType::Logical;
    }
    KeyValue evaluate(std::string_view record) const override {
        KeyValue value = argument_->evaluate(record);
        value.logical = !value.logical;
        return value;
    }

private:
    NodePtr argument_;
};

class NegateNode : public ExpressionNode {
public:
    explicit NegateNode(NodePtr argument) : argument_(std::move(argument)) {
        if (argument_->type != KeyValueType::Number) {
            unsupported("a minus sign before a value that is not a number");
        }
        type = KeyValueType::Number;
    }
    KeyValue evaluate(std::string_view record) const override {
        KeyValue value = argument_->evaluate(record);
        value.number = -value.number;
        return value;
    }

private:
    NodePtr argument_;
};

// --- the parser

struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
};

// Letters fold as in code page 1252 (ASCII and the Latin-1 letters), carried to the table's own
// code page where both forms of a letter exist there.
CaseTables caseTablesFor(int codePage) {
    CaseTables tables;
    const CodePage& page = CodePage::get(codePage);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        tables.upper[byte] = byte;
        tables.lower[byte] = byte;
        if (b < 128) {
            tables.upper[byte] = static_cast<unsigned char>(std::toupper(b));
            tables.lower[byte] = static_cast<unsigned char>(std::tolower(b));
            continue;
        }
        if (page.isUtf8()) {
            continue;
        }
        const std::string in1252 = page.toCp1252(std::string(1, static_cast<char>(byte)));
        if (in1252.size() != 1) {
            continue;
        }
        const auto c = static_cast<unsigned char>(in1252[0]);
        unsigned char up = c;
        unsigned char down = c;
        if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            up = static_cast<unsigned char>(c - 0x20);
        } else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
            down = static_cast<unsigned char>(c + 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) { // š œ ž
            up = static_cast<unsigned char>(c - 0x10);
        } else if (c == 0x8A || c == 0x8C || c == 0x8E) {
            down = static_cast<unsigned char>(c + 0x10);
        } else if (c == 0xFF) {
            up = 0x9F;
        }
        for (auto [from, to, table] :
             {std::tuple{c, up, &tables.upper}, std::tuple{c, down, &tables.lower}}) {
            if (from == to) {
                continue;
            }
            auto stored = page.fromCp1252(std::string(1, static_cast<char>(to)));
            if (stored && stored->size() == 1) {
                (*table)[byte] = static_cast<unsigned char>((*stored)[0]);
            }
        }
    }
    return tables;
}

class Parser {
public:
    Parser(std::string_view text, const std::vector<Field>& fields, int codePage)
        : text_(text), fields_(fields), codePage_(codePage) {}

    NodePtr parseAll() {
        NodePtr node = parseOr();
        skipBlanks();
        if (pos_ != text_.size()) {
            unsupported("\"" + std::string(text_.substr(pos_)) + "\" is not understood");
        }
        return node;
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }

    // Consumes `word` (letter case ignored) when it comes next.
    bool take(std::string_view word) {
        skipBlanks();
        if (text_.size() - pos_ < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::toupper(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) {
                return false;
            }
        }
        pos_ += word.size();
        return true;
    }

    void expect(std::string_view word) {
        if (!take(word)) {
            unsupported("\"" + std::string(word) + "\" expected at \"" +
                        std::string(text_.substr(pos_)) + "\"");
        }
    }

    NodePtr parseOr() {
        NodePtr left = parseAnd();
        while (take(".OR.")) {
            left = std::make_shared<BinaryNode>(BinaryNode::Op::Or, left, parseAnd());
        }
        return left;
    }

    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (take(".AND.")) {
            left = std::make_shared<BinaryNode>(BinaryNode::Op::And, left, parseNot());
        }
        return left;
    }

    NodePtr parseNot() {
        if (take(".NOT.")) {
            return std::make_shared<NotNode>(parseNot());
        }
        skipBlanks();
        if (pos_ + 1 < text_.size() && text_[pos_] == '!' && text_[pos_ + 1] != '=') {
            ++pos_;
            return std::make_shared<NotNode>(parseNot());
        }
        return parseComparison();
    }

    NodePtr parseComparison() {
        NodePtr left = parseSum();
        using Op = BinaryNode::Op;
        static const std::pair<const char*, Op> kOperators[] = {
            {"==", Op::ExactEqual}, {"<>", Op::NotEqual},  {"!=", Op::NotEqual},
            {"#", Op::NotEqual},    {"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
            {"=", Op::Equal},       {"<", Op::Less},       {">", Op::Greater}};
        for (const auto& [word, op] : kOperators) {
            if (take(word)) {
                return std::make_shared<BinaryNode>(op, left, parseSum());
            }
        }
        return left;
    }

    NodePtr parseSum() {
        NodePtr left = parseProduct();
        for (;;) {
            if (take("+")) {
                left = std::make_shared<BinaryNode>(BinaryNode::Op::Add, left, parseProduct());
            } else if (peekMinus()) {
                ++pos_;
                left = std::make_shared<BinaryNode>(BinaryNode::Op::Subtract, left, parseProduct());
            } else {
                return left;
            }
        }
    }

    bool peekMinus() {
        skipBlanks();
        return pos_ < text_.size() && text_[pos_] == '-' &&
               (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '>');
    }

    NodePtr parseProduct() {
        NodePtr left = parseUnary();
        for (;;) {
            if (take("*")) {
                left = std::make_shared<BinaryNode>(BinaryNode::Op::Multiply, left, parseUnary());
            } else if (take("/")) {
                left = std::make_shared<BinaryNode>(BinaryNode::Op::Divide, left, parseUnary());
            } else {
                return left;
            }
        }
    }

    NodePtr parseUnary() {
        if (peekMinus()) {
            ++pos_;
            return std::make_shared<NegateNode>(parseUnary());
        }
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        skipBlanks();
        if (pos_ >= text_.size()) {
            unsupported("the expression ends too early");
        }
        const char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            NodePtr inner = parseOr();
            expect(")");
            return inner;
        }
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = text_.find(close, pos_ + 1);
            if (end == std::string_view::npos) {
                unsupported("a text without its closing quote");
            }
            KeyValue value;
            value.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return std::make_shared<LiteralNode>(value);
        }
        if (take(".T.") || take(".Y.")) {
            return logical(true);
        }
        if (take(".F.") || take(".N.")) {
            return logical(false);
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::string number;
            while (pos_ < text_.size() &&
                   (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
                number += text_[pos_++];
            }
            KeyValue value;
            value.type = KeyValueType::Number;
            value.number = std::strtod(number.c_str(), nullptr);
            return std::make_shared<LiteralNode>(value);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::string name = identifier();
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == '(') {
                ++pos_;
                return call(name);
            }
            // An alias before the field: clientes->nombre, clientes.nombre.
            if (take("->") ||
                (pos_ + 1 < text_.size() && text_[pos_] == '.' &&
                 std::isalpha(static_cast<unsigned char>(text_[pos_ + 1])) && !startsOperator())) {
                if (text_[pos_] == '.') {
                    ++pos_;
                }
                skipBlanks();
                name = identifier();
            }
            return std::make_shared<FieldNode>(findField(name));
        }
        unsupported("\"" + std::string(text_.substr(pos_)) + "\" is not understood");
    }

    bool startsOperator() {
        const std::size_t saved = pos_;
        for (std::string_view word : {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."}) {
            if (take(word)) {
                pos_ = saved;
                return true;
            }
        }
        return false;
    }

    std::string identifier() {
        std::string name;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
        }
        if (name.empty()) {
            unsupported("a field name expected at \"" + std::string(text_.substr(pos_)) + "\"");
        }
        return name;
    }

    // A field by its name; a Visual FoxPro database's long name matches the table's field that
    // holds its first ten letters.
    const Field& findField(const std::string& name) {
        const Field* truncated = nullptr;
        for (const Field& field : fields_) {
            const std::string stored = upperAscii(field.name);
            if (stored == name) {
                return field;
            }
            if (name.size() > 10 && stored == name.substr(0, 10)) {
                truncated = &field;
            }
        }
        if (truncated) {
            return *truncated;
        }
        unsupported("the table has no field " + name);
    }

    NodePtr logical(bool value) {
        KeyValue v;
        v.type = KeyValueType::Logical;
        v.logical = value;
        return std::make_shared<LiteralNode>(v);
    }

    std::vector<NodePtr> arguments() {
        std::vector<NodePtr> args;
        if (take(")")) {
            return args;
        }
        do {
            args.push_back(parseOr());
        } while (take(","));
        expect(")");
        return args;
    }

    static bool isFunction(const std::string& name, std::string_view full) {
        return name.size() >= 4 && name.size() <= full.size() &&
               full.substr(0, name.size()) == name;
    }

    static int constant(const NodePtr& node, const char* what) {
        auto literal = std::dynamic_pointer_cast<const LiteralNode>(node);
        if (!literal || literal->type != KeyValueType::Number || literal->value().number < 0 ||
            literal->value().number > 254) {
            unsupported(std::string(what) + " that is not a constant");
        }
        return static_cast<int>(literal->value().number);
    }

    static void require(const NodePtr& node, KeyValueType type, const std::string& function) {
        if (node->type != type) {
            unsupported(function + "() of a value of another type");
        }
    }

    NodePtr call(const std::string& name) {
        std::vector<NodePtr> args = arguments();
        auto count = [&](std::size_t least, std::size_t most, const char* function) {
            if (args.size() < least || args.size() > most) {
                unsupported(std::string(function) + "() with " + std::to_string(args.size()) +
                            " arguments");
            }
        };
        using Kind = SliceNode::Kind;
        if (isFunction(name, "DELETED")) {
            count(0, 0, "DELETED");
            return std::make_shared<DeletedNode>();
        }
        if (isFunction(name, "UPPER") || isFunction(name, "LOWER")) {
            const bool up = name[0] == 'U';
            count(1, 1, up ? "UPPER" : "LOWER");
            require(args[0], KeyValueType::Character, up ? "UPPER" : "LOWER");
            if (CodePage::get(codePage_).isUtf8()) {
                unsupported("UPPER() and LOWER() on a UTF-8 table");
            }
            if (!cases_) {
                cases_ = caseTablesFor(codePage_);
            }
            return std::make_shared<CaseNode>(args[0], up ? cases_->upper : cases_->lower);
        }
        if (name == "STR") {
            count(1, 3, "STR");
            require(args[0], KeyValueType::Number, "STR");
            const int length = args.size() > 1 ? constant(args[1], "a STR() length") : 10;
            const int decimals = args.size() > 2 ? constant(args[2], "a STR() decimals") : 0;
            return std::make_shared<StrNode>(args[0], length, decimals);
        }
        if (name == "DTOS") {
            count(1, 1, "DTOS");
            require(args[0], KeyValueType::Date, "DTOS");
            return std::make_shared<DtosNode>(args[0]);
        }
        if (isFunction(name, "LEFT") || isFunction(name, "RIGHT")) {
            const bool left = name[0] == 'L';
            count(2, 2, left ? "LEFT" : "RIGHT");
            require(args[0], KeyValueType::Character, left ? "LEFT" : "RIGHT");
            const auto n = static_cast<std::size_t>(constant(args[1], "a length"));
            return std::make_shared<SliceNode>(left ? Kind::Left : Kind::Right, args[0], 1, n, ' ');
        }
        if (isFunction(name, "SUBSTR")) {
            count(2, 3, "SUBSTR");
            require(args[0], KeyValueType::Character, "SUBSTR");
            const auto start = static_cast<std::size_t>(constant(args[1], "a start"));
            if (start == 0) {
                unsupported("SUBSTR() from position 0");
            }
            const std::size_t length = args.size() > 2
                                           ? static_cast<std::size_t>(constant(args[2], "a length"))
                                           : std::string::npos;
            return std::make_shared<SliceNode>(Kind::Substring, args[0], start, length, ' ');
        }
        if (isFunction(name, "PADR") || isFunction(name, "PADL")) {
            const bool right = name[3] == 'R';
            count(2, 3, right ? "PADR" : "PADL");
            const auto n = static_cast<std::size_t>(constant(args[1], "a length"));
            char pad = ' ';
            if (args.size() > 2) {
                auto literal = std::dynamic_pointer_cast<const LiteralNode>(args[2]);
                if (!literal || literal->value().text.empty()) {
                    unsupported("a padding that is not a constant text");
                }
                pad = literal->value().text[0];
            }
            if (args[0]->type != KeyValueType::Character) {
                unsupported("PADR() and PADL() of a value that is not a text");
            }
            return std::make_shared<SliceNode>(right ? Kind::PadRight : Kind::PadLeft, args[0], 1,
                                               n, pad);
        }
        unsupported("the function " + name + "()");
    }

    std::string_view text_;
    const std::vector<Field>& fields_;
    int codePage_;
    std::optional<CaseTables> cases_;
    std::size_t pos_ = 0;
};

} // namespace

KeyExpression KeyExpression::parse(std::string_view text, const std::vector<Field>& fields,
                                   int codePage) {
    Parser parser(text, fields, codePage);
    return KeyExpression(parser.parseAll());
}

KeyExpression::KeyExpression(std::shared_ptr<const detail::ExpressionNode> root)
    : root_(std::move(root)) {}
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
