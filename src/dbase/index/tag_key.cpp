/*
 * Turns a record's raw bytes into the key a tag holds for it. The constructor parses the key
 * expression and the FOR filter, refuses a tag whose options, type or key length do not fit, and
 * settles the encoding and fill; keyFor() relies on those choices and checks none of them again.
 * Use::Maintain adds the refusals of descending, collated and UNIQUE tags, which other uses let
 * through. A refusal's text is a clause that the writer puts in brackets inside its own message.
 */
#include "dbase/index/tag_key.h"

#include "core/error.h"
#include "dbase/index/index_key.h"

#include <bit>
#include <cmath>

namespace marbete::dbase {
namespace {

[[noreturn]] void refuse(const std::string& why) {
    throw EDBEngineError(why);
}

std::string littleEndianDouble(double value) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::string out(8, '\0');
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

} // namespace

TagKeyBuilder::TagKeyBuilder(IndexFormat format, const IndexTag& tag,
                             const std::vector<Field>& fields, int codePage, Use use)
    : keyLength_(static_cast<std::size_t>(tag.keyLength)),
      key_(KeyExpression::parse(tag.keyExpression, fields, codePage)) {
    if (tag.hasFilter()) {
        filter_ = KeyExpression::parse(tag.forExpression, fields, codePage);
        if (filter_->type() != KeyValueType::Logical) {
            refuse("its FOR filter is not a condition");
        }
    }
    const bool maintain = use == Use::Maintain;
    if (maintain && tag.descending) {
        refuse("it is in descending order");
    }
    const bool fox = format == IndexFormat::FoxProCdx;
    if (fox) {
        if (maintain && tag.collation != KeyCollation::Machine) {
            refuse("it sorts by the collating sequence " + tag.collationName);
        }
        if (maintain && (tag.options & 0x01) != 0) {
            refuse("it is a UNIQUE tag");
        }
        // This option bit does not refuse the tag: it is remembered, for the duplicate check made
        // before a change.
        unique_ = (tag.options & 0x04) != 0;
    } else if (maintain && (tag.options & 0x40) != 0) {
        refuse("it is a UNIQUE tag");
    }
    const KeyValueType type = key_.type();
    // Only character against non-character is compared, and '?' passes. A tag of type 'N' over a
    // character expression is refused here, while 'D' over a number goes on to the length checks
    // below.
    if (!fox && tag.keyType != '?' && (tag.keyType == 'C') != (type == KeyValueType::Character)) {
        refuse("its key type does not match its expression");
    }
    const std::string length = std::to_string(keyLength_);
    switch (type) {
    case KeyValueType::Character:
        if (key_.width() != keyLength_) {
            refuse("its keys are " + length + " bytes long, its expression gives " +
                   std::to_string(key_.width()));
        }
        encoding_ = KeyEncoding::Text;
        fill_ = ' ';
        return;
    case KeyValueType::Logical:
        if (!fox || keyLength_ != 1) {
            refuse("a logical key of " + length + " bytes");
        }
        encoding_ = KeyEncoding::Text;
        fill_ = ' ';
        return;
    case KeyValueType::Number: {
        const Field* field = key_.soleField();
        fill_ = '\0';
        // Four bytes are accepted only for a key that is a single 'I' field, which is what lets
        // keyFor() narrow the value to 32 bits. Other .cdx numbers need eight.
        if (fox && keyLength_ == 4 && field && field->type == 'I') {
            encoding_ = KeyEncoding::FoxProInteger;
        } else if (fox && keyLength_ == 8) {
            encoding_ = KeyEncoding::FoxProDouble;
        } else if (!fox && keyLength_ == 12) {
            encoding_ = KeyEncoding::DBaseBcd;
        } else {
            refuse("a numeric key of " + length + " bytes");
        }
        return;
    }
    case KeyValueType::Date:
        fill_ = '\0';
        if (keyLength_ != 8) {
            refuse("a date key of " + length + " bytes");
        }
        encoding_ = fox ? KeyEncoding::FoxProDouble : KeyEncoding::DBaseJulianDate;
        return;
    }
}

std::optional<std::string> TagKeyBuilder::keyFor(std::string_view record) const {
    if (filter_ && !filter_->holds(record)) {
        // No key means the tag has no entry for this record; the writer then removes an old entry
        // or leaves the tag alone.
        return std::nullopt;
    }
    const KeyValue value = key_.evaluate(record);
    switch (encoding_) {
    case KeyEncoding::Text: {
        std::string key = value.type == KeyValueType::Logical
                              ? std::string(value.logical ? "T" : "F")
                              : value.text;
        // Pads as well as cuts: "AB" in a five-byte key gets three blanks, so equal values always
        // give equal bytes.
        key.resize(keyLength_, ' ');
        return key;
    }
    case KeyEncoding::FoxProInteger:
        return encodeFoxProInteger(static_cast<std::int32_t>(value.number));
    case KeyEncoding::FoxProDouble:
        return encodeFoxProDouble(value.number);
    case KeyEncoding::DBaseJulianDate:
        return littleEndianDouble(value.number);
    case KeyEncoding::DBaseBcd: {
        std::string key = encodeDBaseBcd(value.number);
        // dBASE IV counts the field's width in the second byte rather than the digits used.
        if (const Field* field = key_.soleField();
            field && field->length > 0 && value.number != 0) {
            // The width sits above the two lowest bits and below bit 0x80, which is kept as
            // encoded; 31 is the most that fits, as 31 << 2 is 0x7C. A field of length 10 gives
            // 0x29, or 0xA9 with the top bit set. Zero keeps the byte it was encoded with.
            const int width = std::min(field->length, 31);
            key[1] = static_cast<char>((key[1] & 0x80) | width << 2 | 0x01);
        }
        return key;
    }
    case KeyEncoding::Unknown:
        break;
    }
    return std::nullopt;
}

// Gives the field only when the key is that one field at its full width and no filter leaves
// records out. A nullable field is ruled out too, and callers get null in all those cases.
const Field* TagKeyBuilder::plainCharacterField() const {
    const Field* field = key_.soleField();
    if (filter_ || encoding_ != KeyEncoding::Text || field == nullptr || field->type != 'C' ||
        field->nullable || static_cast<std::size_t>(field->length) != keyLength_) {
        return nullptr;
    }
    return field;
}

} // namespace marbete::dbase
