/*
 * Turns the parts of an index expression into a tree whose root yields one key value for each
 * record handed to it. Constructors settle the result type and, for texts, the width, and refuse
 * unsuitable operands through unsupported(). At run time evaluate() recurses from the root to the
 * leaves, which read the raw record bytes or a stored constant, and results travel back up as
 * KeyValue objects. Nodes change nothing after construction, so evaluation depends on the record
 * alone. The case tables that CaseNode needs are computed separately by caseTablesFor().
 */
#include "dbase/index/expression_nodes.h"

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

void unsupported(const std::string& what) {
    throw EDBEngineError(what);
}

// The cast to unsigned char matters: std::toupper is undefined for the negative values a signed
// char gives for bytes from 0x80 up.
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {

// --- leaves

class FieldNode : public ExpressionNode {
public:
    // Keeps the address of the Field, not a copy, so the caller's Field must outlive the node.
    // Types outside the switch are refused here, before a record is read. Just character fields
    // get a width; for the others it stays 0.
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
        // evaluate() decodes the stored bytes directly and has no way to report a null, so a
        // nullable field is turned away at once.
        if (f.nullable) {
            unsupported("field " + f.name + " may be null");
        }
    }

    // Decodes the field's own slice of the record according to its storage type. The offset is
    // applied to the whole record, so it counts from the deletion flag at byte 0.
    KeyValue evaluate(std::string_view record) const override {
        const std::size_t at = static_cast<std::size_t>(field->offset);
        const std::size_t length = static_cast<std::size_t>(field->length);
        // Guards the substr below against a truncated record. A field at offset 11 with length 10
        // needs a record of at least 21 bytes.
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
            // The copy gives strtod the terminating zero that a string_view lacks. Leading blanks
            // are skipped, so "  12.50" gives 12.5, and a field of blanks gives 0.
            std::string text(bytes);
            value.number = std::strtod(text.c_str(), nullptr);
            break;
        }
        case 'I': {
            std::uint32_t bits = 0;
            // The integer is stored low byte first, so the loop runs from byte 3 down to byte 0.
            // Bytes 01 02 00 00 build up as 0, 0, 2 and then 2 * 256 + 1 = 513.
            for (std::size_t i = 4; i-- > 0;) {
                bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
            }
            // Going through int32_t restores the sign before widening to double: four FF bytes
            // become -1 and not 4294967295.
            value.number = static_cast<std::int32_t>(bits);
            break;
        }
        case 'B': {
            // Same low-byte-first assembly over eight bytes; bit_cast then reads the pattern as a
            // double without converting its numeric value.
            std::uint64_t bits = 0;
            for (std::size_t i = 8; i-- > 0;) {
                bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
            }
            value.number = std::bit_cast<double>(bits);
            break;
        }
        case 'D': {
            // Dates are eight digits, year first. "20240315" gives year 2*1000 + 0*100 + 2*10 + 4
            // = 2024, month 3 and day 15. The first character that is not a digit ends the loop,
            // and value.number then keeps its initial value.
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
        // -0.0 compares equal to 0, so a field holding "-0.00", which strtod reads as negative
        // zero, is caught by this test as well.
        if (value.number == 0) {
            value.number = 0.0; // no negative zero
        }
        return value;
    }
};

// A constant: the record is ignored. constantValue() points into the node itself, so the pointer
// is good only while the node lives.
class LiteralNode : public ExpressionNode {
public:
    explicit LiteralNode(KeyValue value) : value_(std::move(value)) {
        type = value_.type;
        width = value_.text.size();
    }
    KeyValue evaluate(std::string_view) const override { return value_; }
    const KeyValue* constantValue() const override { return &value_; }

private:
    KeyValue value_;
};

// Reads the deletion flag, the record's first byte, where '*' marks a deleted record. An empty
// record counts as not deleted.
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
    // The table is copied into the node, so the caller's tables may go away afterwards. Each byte
    // maps to exactly one byte, which is why the argument's width carries over unchanged.
    CaseNode(NodePtr argument, const std::array<unsigned char, 256>& table)
        : argument_(std::move(argument)), table_(table) {
        type = KeyValueType::Character;
        width = argument_->width;
    }
    KeyValue evaluate(std::string_view record) const override {
        KeyValue value = argument_->evaluate(record);
        // The inner cast keeps the index within 0 to 255; a signed char holding a byte from 0x80
        // up would index before the table.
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
    using Kind = SliceKind;
    // start counts from 1 and matters to Substring alone. The width is worked out from the
    // argument's declared width with the same limits that evaluate() applies to the actual text.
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
            // With a width of 10, start 4 and length 20 this is min(20, 10 - 4 + 1) = 7. The test
            // for a start past the end comes first because the unsigned subtraction could
            // otherwise wrap to a huge number.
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
            // Skips all but the last length_ bytes: for "ABCDE" and 2 it starts at 5 - 2 = 3 and
            // gives "DE". The min keeps a length above the text's size from wrapping, and the
            // whole text is returned.
            t = t.substr(t.size() - std::min(length_, t.size()));
            break;
        case Kind::Substring:
            // Turns the 1-based start into a 0-based one, so start_ must be at least 1. The size
            // test avoids the out_of_range that substr throws for a position beyond the end.
            t = start_ > t.size() ? std::string() : t.substr(start_ - 1, length_);
            break;
        case Kind::PadLeft:
            // With length 5 and pad '0', "42" becomes "00042". A text that is too long loses its
            // right end even though the padding goes on the left: "123456" becomes "12345".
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
    // length is cast to an unsigned width, so it must not be negative.
    StrNode(NodePtr argument, int length, int decimals)
        : argument_(std::move(argument)), length_(length), decimals_(decimals) {
        type = KeyValueType::Character;
        width = static_cast<std::size_t>(length_);
    }
    // Prints with the requested decimals and drops one at a time until the text fits, then
    // right-aligns it. For 123.456 with length 6 and 3 decimals, "123.456" is 7 characters, so the
    // next turn gives "123.46". If even the whole number is too long, the result is all asterisks,
    // as for 12345 in length 4.
    KeyValue evaluate(std::string_view record) const override {
        const double number = argument_->evaluate(record).number;
        KeyValue value;
        value.type = KeyValueType::Character;
        for (int decimals = decimals_; decimals >= 0; --decimals) {
            const double scale = std::pow(10.0, decimals);
            // Rounding is done before printing because printf may round an exact half to the even
            // digit: 2.5 without decimals becomes 3 here, where "%.0f" alone could print 2.
            const double rounded = std::round(number * scale) / scale; // half away from zero
            char text[400];
            // Replacing a zero result by 0.0 drops its sign; -0.4 without decimals would otherwise
            // print as "-0". Text longer than the buffer is cut to 399 characters, still more than
            // the 254 the parser allows as length, so it counts as not fitting.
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
    // The argument must yield a date, whose day number evaluate() takes from KeyValue::number.
    explicit DtosNode(NodePtr argument) : argument_(std::move(argument)) {
        type = KeyValueType::Character;
        width = 8;
    }
    KeyValue evaluate(std::string_view record) const override {
        const double day = argument_->evaluate(record).number;
        KeyValue value;
        // Day numbers of zero or less stand for no date and give eight blanks, which keeps the
        // declared width and sorts below digits in byte order.
        if (day <= 0) {
            value.text = std::string(8, ' ');
            return value;
        }
        const Date date = detail::dateOfJulianDay(static_cast<std::int64_t>(day));
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
        // Takes exactly eight characters to match the declared width; the zero-padded format
        // supplies at least that many.
        value.text = std::string(text, 8);
        return value;
    }

private:
    NodePtr argument_;
};

// --- operators

int compareValues(const KeyValue& a, const KeyValue& b) {
    // Returns -1, 0 or 1. Only the type of a is looked at, because the BinaryNode constructor has
    // already refused comparisons of different types.
    if (a.type == KeyValueType::Character) {
        std::string x = a.text;
        std::string y = b.text;
        // Padding the shorter text with blanks makes "AB" and "AB  " equal. The comparison itself
        // goes by unsigned byte value, not by the alphabet of a language.
        const std::size_t n = std::max(x.size(), y.size());
        x.resize(n, ' ');
        y.resize(n, ' ');
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.type == KeyValueType::Logical) {
        // False sorts before true: false against true gives 0 - 1 = -1.
        return static_cast<int>(a.logical) - static_cast<int>(b.logical);
    }
    // Dates come this way too, since their day number is held in the same member as plain numbers.
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

class BinaryNode : public ExpressionNode {
public:
    using Op = BinaryOp;
    // Checks the operand types once, so evaluate() can pick the KeyValue member to use without
    // testing for mismatches. Left and right must already be built, as their type and width are
    // read here.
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
            // For + and -, any pair other than two texts must now pass the numeric test, so adding
            // a number to a date is refused too.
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
            // Skips the right side when the left one settles the result: true for .OR., false for
            // .AND. In the remaining cases the right value is the result.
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
                // A left text of blanks only has no last non-blank and contributes nothing up
                // front. "AB  " minus "CD " joins "AB" and "CD " and is filled to 4 + 3 = 7
                // characters, the width that the constructor added up.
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
            // A zero divisor gives 0 instead of an infinity or NaN, which would not order usefully
            // as a key.
            out.number = b.number == 0 ? 0 : a.number / b.number;
            return out;
        // The sides are not interchangeable: "ABC" = "AB" holds but "AB" = "ABC" does not, and an
        // empty right text matches any left one.
        case Op::Equal:
            // Texts compare as without SET EXACT: the left one beginning with the right one.
            out.logical = a.type == KeyValueType::Character
                              ? a.text.compare(0, b.text.size(), b.text) == 0 &&
                                    a.text.size() >= b.text.size()
                              : compareValues(a, b) == 0;
            return out;
        case Op::ExactEqual:
            // Texts must agree in length as well, trailing blanks included: "AB" == "AB " is
            // false, although compareValues() would call them equal.
            out.logical =
                a.type == KeyValueType::Character ? a.text == b.text : compareValues(a, b) == 0;
            return out;
        // The exact opposite of Equal, prefix rule included, so "ABC" <> "AB" is false. Change the
        // two together.
        case Op::NotEqual:
            out.logical = a.type == KeyValueType::Character
                              ? !(a.text.compare(0, b.text.size(), b.text) == 0 &&
                                  a.text.size() >= b.text.size())
                              : compareValues(a, b) != 0;
            return out;
        // The four ordering operators use the blank-padded comparison, not the prefix rule of
        // Equal: "ABC" = "AB" holds, and so does "ABC" > "AB".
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
    // The type test also keeps dates out, which carry their day in the same number member and
    // could otherwise be negated unnoticed.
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

} // namespace

// Letters fold as in code page 1252 (ASCII and the Latin-1 letters), carried to the table's own
// code page where both forms of a letter exist there.
CaseTables caseTablesFor(int codePage) {
    // Each byte from 128 up is converted to code page 1252, folded there and converted back, so a
    // single set of folding rules serves every single-byte code page.
    CaseTables tables;
    const CodePage& page = CodePage::get(codePage);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // Starting from the identity means that each continue below leaves the byte as it is.
        tables.upper[byte] = byte;
        tables.lower[byte] = byte;
        if (b < 128) {
            tables.upper[byte] = static_cast<unsigned char>(std::toupper(b));
            tables.lower[byte] = static_cast<unsigned char>(std::tolower(b));
            continue;
        }
        // In UTF-8 a byte from 128 up is just a piece of a character, so it has no case of its
        // own.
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
        // Small Latin-1 letters lie 0x20 above their capitals: é 0xE9 becomes É 0xC9. The signs ÷
        // (0xF7) and × (0xD7) sit inside the two ranges without being letters and are left out. ß
        // (0xDF) falls in neither range and stays as it is.
        if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            up = static_cast<unsigned char>(c - 0x20);
        } else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
            down = static_cast<unsigned char>(c + 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) { // š œ ž
            // These pairs of code page 1252 are 0x10 apart instead: š 0x9A becomes Š 0x8A.
            up = static_cast<unsigned char>(c - 0x10);
        } else if (c == 0x8A || c == 0x8C || c == 0x8E) {
            down = static_cast<unsigned char>(c + 0x10);
        } else if (c == 0xFF) {
            // ÿ is the exception in its row: subtracting 0x20 would land on ß, while its capital Ÿ
            // is at 0x9F.
            up = 0x9F;
        }
        // Handles both directions with the same code and writes only real changes. For c = 0xE9,
        // up is 0xC9 and down is still 0xE9, so just the upper table gets an entry.
        for (auto [from, to, table] :
             {std::tuple{c, up, &tables.upper}, std::tuple{c, down, &tables.lower}}) {
            if (from == to) {
                continue;
            }
            // A counterpart that has no single byte in the table's code page is skipped, so the
            // letter stays unfolded and the text keeps its length.
            auto stored = page.fromCp1252(std::string(1, static_cast<char>(to)));
            if (stored && stored->size() == 1) {
                (*table)[byte] = static_cast<unsigned char>((*stored)[0]);
            }
        }
    }
    return tables;
}

// The node classes are local to this source, so other code builds them through these functions.
// The node points to field, which therefore has to stay alive and in place as long as the node
// does.
NodePtr fieldNode(const Field& field) {
    return std::make_shared<FieldNode>(field);
}
NodePtr literalNode(KeyValue value) {
    return std::make_shared<LiteralNode>(std::move(value));
}
NodePtr deletedNode() {
    return std::make_shared<DeletedNode>();
}
NodePtr caseNode(NodePtr argument, const std::array<unsigned char, 256>& table) {
    return std::make_shared<CaseNode>(std::move(argument), table);
}
// For Substring, start must be 1 or more; the other kinds ignore it.
NodePtr sliceNode(SliceKind kind, NodePtr argument, std::size_t start, std::size_t length,
                  char pad) {
    return std::make_shared<SliceNode>(kind, std::move(argument), start, length, pad);
}
NodePtr strNode(NodePtr argument, int length, int decimals) {
    return std::make_shared<StrNode>(std::move(argument), length, decimals);
}
// Does not check the argument's type; the parser makes sure that it is a date before calling.
NodePtr dtosNode(NodePtr argument) {
    return std::make_shared<DtosNode>(std::move(argument));
}
// Throws EDBEngineError when the operand types do not suit op, so a returned node is known to be
// well typed.
NodePtr binaryNode(BinaryOp op, NodePtr left, NodePtr right) {
    return std::make_shared<BinaryNode>(op, std::move(left), std::move(right));
}
NodePtr notNode(NodePtr argument) {
    return std::make_shared<NotNode>(std::move(argument));
}
NodePtr negateNode(NodePtr argument) {
    return std::make_shared<NegateNode>(std::move(argument));
}

} // namespace marbete::dbase::detail
