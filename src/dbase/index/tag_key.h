#pragma once
// The key bytes one tag stores for a record, in the tag's own layout: a .cdx keeps texts as
// they are, numbers and dates as FoxPro's byte-ordered doubles (Integer fields as 4-byte
// integers) and logicals as "T"/"F"; a .mdx keeps texts, numbers in dBASE's decimal form and
// dates as Julian-day doubles. A tag whose FOR filter refuses the record has no key for it.
//
// Tags this program cannot keep exactly as FoxPro or dBASE would are refused when the builder
// is made, naming the tag and what is outside: unsupported expressions, a collating sequence
// other than MACHINE, descending order, UNIQUE tags (which keep only the first of equal keys,
// so removing one would need a scan of the table), a key length that differs from what the
// expression gives. FoxPro candidate tags are kept: their keys must be unique.

#include "dbase/field.h"
#include "dbase/index/index_tag.h"
#include "dbase/index/key_expression.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase {

class TagKeyBuilder {
public:
    // Keeping a tag current needs everything above; checking what a search found against the
    // record needs only the key, so the order, the collating sequence and UNIQUE do not matter.
    enum class Use { Maintain, Check };

    // Throws EDBEngineError whose message says why the tag cannot be kept (or, to check, why its
    // key cannot be computed).
    TagKeyBuilder(IndexFormat format, const IndexTag& tag, const std::vector<Field>& fields,
                  int codePage, Use use = Use::Maintain);

    // How keys compare and what trailing byte a .cdx leaf compresses away.
    KeyEncoding encoding() const { return encoding_; }
    char fill() const { return fill_; }
    // Candidate tag: two records may not share a key.
    bool keysUnique() const { return unique_; }

    // The record's key, or nothing when the FOR filter leaves the record out.
    std::optional<std::string> keyFor(std::string_view record) const;
    // The field the key is, when it is one character field stored as it is: its bytes are the
    // key, so a scan can compare them in place.
    const Field* plainCharacterField() const;

private:
    std::size_t keyLength_;
    KeyExpression key_;
    std::optional<KeyExpression> filter_;
    KeyEncoding encoding_ = KeyEncoding::Text;
    char fill_ = ' ';
    bool unique_ = false;
};

} // namespace marbete::dbase
