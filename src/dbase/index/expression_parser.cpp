/*
 * Reads the text of an index expression by recursive descent and returns the node tree for it.
 * Each precedence level has its own method, from .OR. at the bottom to single operands at the top,
 * and a level calls the next tighter one for its operands. All of them advance one shared
 * position, pos_, and leave it just after what they consumed. Names are resolved to fields and
 * functions during parsing, and text that cannot be used raises an error through unsupported().
 */
#include "dbase/index/expression_parser.h"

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

namespace marbete::dbase::detail {
namespace {

// Serves for one parse: pos_ starts at 0 and is not reset. The text and the field list are only
// referenced, so both must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, const std::vector<Field>& fields, int codePage)
        : text_(text), fields_(fields), codePage_(codePage) {}

    NodePtr parseAll() {
        NodePtr node = parseOr();
        skipBlanks();
        // parseOr() simply stops at text it cannot continue with, so leftovers have to be caught
        // here: "NAME XYZ" yields a node for NAME and leaves "XYZ".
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
        // Blanks are skipped even when the word does not match, which is harmless between tokens.
        // The word must be given in capitals, as only the text's side is converted.
        skipBlanks();
        // pos_ never passes the end of the text, so the subtraction cannot wrap, and the loop
        // below stays inside the text.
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

    // The loosest level. The loop groups from the left, and since operands come from parseAnd(),
    // "a .OR. b .AND. c" becomes a .OR. (b .AND. c).
    NodePtr parseOr() {
        NodePtr left = parseAnd();
        while (take(".OR.")) {
            left = binaryNode(BinaryOp::Or, left, parseAnd());
        }
        return left;
    }

    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (take(".AND.")) {
            left = binaryNode(BinaryOp::And, left, parseNot());
        }
        return left;
    }

    // Calls itself so that negations can be stacked, and hands on to parseComparison(), so ".NOT.
    // A = B" negates the whole comparison and not just A.
    NodePtr parseNot() {
        if (take(".NOT.")) {
            return notNode(parseNot());
        }
        skipBlanks();
        // A '!' followed by '=' is the comparison operator and must not be taken as a negation.
        if (pos_ + 1 < text_.size() && text_[pos_] == '!' && text_[pos_ + 1] != '=') {
            ++pos_;
            return notNode(parseNot());
        }
        return parseComparison();
    }

    NodePtr parseComparison() {
        NodePtr left = parseSum();
        using Op = BinaryOp;
        // Order matters: the first match wins, so the two-character operators stand before their
        // one-character beginnings. With "<" ahead of "<=", the "=" would be left over for
        // parseSum() to fail on.
        static const std::pair<const char*, Op> kOperators[] = {
            {"==", Op::ExactEqual}, {"<>", Op::NotEqual},  {"!=", Op::NotEqual},
            {"#", Op::NotEqual},    {"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
            {"=", Op::Equal},       {"<", Op::Less},       {">", Op::Greater}};
        for (const auto& [word, op] : kOperators) {
            if (take(word)) {
                // At most one comparison is read per level. In "A = B = C" the second "=" stays
                // unread and is reported as not understood; parentheses are needed to compare a
                // result again.
                return binaryNode(op, left, parseSum());
            }
        }
        return left;
    }

    // Groups from the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3. Whether + and - mean arithmetic or
    // joining texts is decided by binaryNode() from the operand types.
    NodePtr parseSum() {
        NodePtr left = parseProduct();
        for (;;) {
            if (take("+")) {
                left = binaryNode(BinaryOp::Add, left, parseProduct());
            } else if (peekMinus()) {
                ++pos_;
                left = binaryNode(BinaryOp::Subtract, left, parseProduct());
            } else {
                return left;
            }
        }
    }

    // Tells a minus from the "->" that follows an alias. It skips blanks but not the sign itself,
    // so on true the caller steps over it with ++pos_.
    bool peekMinus() {
        skipBlanks();
        return pos_ < text_.size() && text_[pos_] == '-' &&
               (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '>');
    }

    // Groups from the left as well: 8 / 4 / 2 is (8 / 4) / 2 = 1.
    NodePtr parseProduct() {
        NodePtr left = parseUnary();
        for (;;) {
            if (take("*")) {
                left = binaryNode(BinaryOp::Multiply, left, parseUnary());
            } else if (take("/")) {
                left = binaryNode(BinaryOp::Divide, left, parseUnary());
            } else {
                return left;
            }
        }
    }

    // The sign binds tighter than * and /, so -2 * 3 negates the 2 first. The recursion accepts
    // repeated signs.
    NodePtr parseUnary() {
        if (peekMinus()) {
            ++pos_;
            return negateNode(parseUnary());
        }
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        skipBlanks();
        if (pos_ >= text_.size()) {
            unsupported("the expression ends too early");
        }
        const char c = text_[pos_];
        // Parentheses restart at the loosest level, so a complete expression may stand inside
        // them.
        if (c == '(') {
            ++pos_;
            NodePtr inner = parseOr();
            expect(")");
            return inner;
        }
        if (c == '\'' || c == '"' || c == '[') {
            // A text runs to the first matching closing mark, with no escape for it inside; a text
            // containing one kind of quote has to be enclosed in another.
            const char close = c == '[' ? ']' : c;
            const std::size_t end = text_.find(close, pos_ + 1);
            if (end == std::string_view::npos) {
                unsupported("a text without its closing quote");
            }
            KeyValue value;
            // For 'AB' at position 0 the closing quote is at 3, so 3 - 0 - 1 = 2 characters are
            // copied. Two adjacent quotes give an empty text.
            value.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return literalNode(value);
        }
        // The logical constants have to be tried before numbers, because a leading '.' also starts
        // a number such as .5.
        if (take(".T.") || take(".Y.")) {
            return logical(true);
        }
        if (take(".F.") || take(".N.")) {
            return logical(false);
        }
        // Collects digits and dots only. A minus sign has already been handled by parseUnary(),
        // and exponents are not part of the syntax.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::string number;
            while (pos_ < text_.size() &&
                   (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
                number += text_[pos_++];
            }
            KeyValue value;
            value.type = KeyValueType::Number;
            value.number = std::strtod(number.c_str(), nullptr);
            return literalNode(value);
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
                // The alias read first is dropped and not checked: clientes->nombre looks up
                // NOMBRE in this parser's own field list.
                name = identifier();
            }
            return fieldNode(findField(name));
        }
        unsupported("\"" + std::string(text_.substr(pos_)) + "\" is not understood");
    }

    // Keeps "A.AND.B" from being read as field AND of alias A. It is a pure test: take() moves
    // pos_ on a match, so the position is put back before returning.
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

    // Returns the name in capitals, the form that findField() and call() compare against.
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
        // An exact match wins even if it comes after a shortened one, so the shortened candidate
        // is only remembered during the loop. NOMBRECLIENTE, with 13 letters, finds a field stored
        // as NOMBRECLIE.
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
        return literalNode(v);
    }

    // The opening parenthesis is already consumed by the caller; the closing one is consumed here.
    // Checking for ")" first allows an empty list, and each argument may be a full expression.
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

    // Accepts names shortened to four letters or more: SUBS and SUBST match SUBSTR, SUB does not.
    static bool isFunction(const std::string& name, std::string_view full) {
        return name.size() >= 4 && name.size() <= full.size() &&
               full.substr(0, name.size()) == name;
    }

    // Widths must be known when the tree is built, so only a number literal will do. Even 2+3 is
    // refused, since an operator node has no constantValue(). The range is 0 to 254, and the cast
    // drops a fraction: 3.7 becomes 3.
    static int constant(const NodePtr& node, const char* what) {
        const KeyValue* literal = node->constantValue();
        if (!literal || literal->type != KeyValueType::Number || literal->number < 0 ||
            literal->number > 254) {
            unsupported(std::string(what) + " that is not a constant");
        }
        return static_cast<int>(literal->number);
    }

    static void require(const NodePtr& node, KeyValueType type, const std::string& function) {
        if (node->type != type) {
            unsupported(function + "() of a value of another type");
        }
    }

    NodePtr call(const std::string& name) {
        // Arguments are parsed before the name is looked at, so an error inside them is reported
        // ahead of an unknown function.
        std::vector<NodePtr> args = arguments();
        // Each branch has to call this before touching args[0] or args[1], which might not exist.
        auto count = [&](std::size_t least, std::size_t most, const char* function) {
            if (args.size() < least || args.size() > most) {
                unsupported(std::string(function) + "() with " + std::to_string(args.size()) +
                            " arguments");
            }
        };
        if (isFunction(name, "DELETED")) {
            count(0, 0, "DELETED");
            return deletedNode();
        }
        if (isFunction(name, "UPPER") || isFunction(name, "LOWER")) {
            const bool up = name[0] == 'U';
            count(1, 1, up ? "UPPER" : "LOWER");
            require(args[0], KeyValueType::Character, up ? "UPPER" : "LOWER");
            // caseNode() replaces single bytes, which cannot fold letters that take several bytes.
            if (CodePage::get(codePage_).isUtf8()) {
                unsupported("UPPER() and LOWER() on a UTF-8 table");
            }
            // Built at the first UPPER() or LOWER() and reused for later ones in the same
            // expression. The nodes copy the table, so they do not depend on the parser.
            if (!cases_) {
                cases_ = caseTablesFor(codePage_);
            }
            return caseNode(args[0], up ? cases_->upper : cases_->lower);
        }
        // Compared in full because isFunction() needs at least four letters and would never match
        // STR.
        if (name == "STR") {
            count(1, 3, "STR");
            require(args[0], KeyValueType::Number, "STR");
            // STR(x) alone gives a text ten characters wide without decimals.
            const int length = args.size() > 1 ? constant(args[1], "a STR() length") : 10;
            const int decimals = args.size() > 2 ? constant(args[2], "a STR() decimals") : 0;
            return strNode(args[0], length, decimals);
        }
        if (name == "DTOS") {
            count(1, 1, "DTOS");
            require(args[0], KeyValueType::Date, "DTOS");
            return dtosNode(args[0]);
        }
        if (isFunction(name, "LEFT") || isFunction(name, "RIGHT")) {
            const bool left = name[0] == 'L';
            count(2, 2, left ? "LEFT" : "RIGHT");
            require(args[0], KeyValueType::Character, left ? "LEFT" : "RIGHT");
            const auto n = static_cast<std::size_t>(constant(args[1], "a length"));
            return sliceNode(left ? SliceKind::Left : SliceKind::Right, args[0], 1, n, ' ');
        }
        if (isFunction(name, "SUBSTR")) {
            count(2, 3, "SUBSTR");
            require(args[0], KeyValueType::Character, "SUBSTR");
            const auto start = static_cast<std::size_t>(constant(args[1], "a start"));
            // SliceNode subtracts 1 from the start, which for an unsigned 0 would wrap around.
            if (start == 0) {
                unsupported("SUBSTR() from position 0");
            }
            // Without a length, npos stands for the rest of the text; SliceNode limits it to what
            // is there. SUBSTR(f, 4) on a field of width 10 gets min(npos, 10 - 4 + 1) = 7.
            const std::size_t length = args.size() > 2
                                           ? static_cast<std::size_t>(constant(args[2], "a length"))
                                           : std::string::npos;
            return sliceNode(SliceKind::Substring, args[0], start, length, ' ');
        }
        if (isFunction(name, "PADR") || isFunction(name, "PADL")) {
            // The two names differ only in their fourth letter, which isFunction() guarantees to
            // be present.
            const bool right = name[3] == 'R';
            count(2, 3, right ? "PADR" : "PADL");
            const auto n = static_cast<std::size_t>(constant(args[1], "a length"));
            char pad = ' ';
            if (args.size() > 2) {
                const KeyValue* literal = args[2]->constantValue();
                // A number or logical literal has an empty text and is refused by the same test.
                // Of a longer padding text only the first byte is used.
                if (!literal || literal->text.empty()) {
                    unsupported("a padding that is not a constant text");
                }
                pad = literal->text[0];
            }
            if (args[0]->type != KeyValueType::Character) {
                unsupported("PADR() and PADL() of a value that is not a text");
            }
            return sliceNode(right ? SliceKind::PadRight : SliceKind::PadLeft, args[0], 1, n, pad);
        }
        unsupported("the function " + name + "()");
    }

    std::string_view text_;
    const std::vector<Field>& fields_;
    int codePage_;
    // Stays empty until a case function needs it, so other expressions do not pay for building the
    // tables.
    std::optional<CaseTables> cases_;
    std::size_t pos_ = 0;
};

} // namespace

// The returned tree points into fields, so that vector must neither be destroyed nor reallocated
// while the tree is in use. The text may go once this returns, since literals hold their own
// copies.
NodePtr parseExpression(std::string_view text, const std::vector<Field>& fields, int codePage) {
    Parser parser(text, fields, codePage);
    return parser.parseAll();
}

} // namespace marbete::dbase::detail
