#pragma once
// Field bytes to values and back, for every field type the engine knows.

#include "dbase/field.h"
#include "dbase/format/codepage.h"
#include "dbase/format/layout.h"
#include "dbase/format/memo_blocks.h"
#include "dbase/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marbete::dbase::detail {

struct CodecContext {
    const Layout& layout;
    const CodePage& codePage;
    std::optional<MemoBlocks> memo; // none: memo fields read as no value
};

Value decodeValue(const Field& field, const unsigned char* record, const CodecContext& context);

// Writes `value` into the field's bytes of `record` (a whole record), null flag included.
// Throws EDBEngineError naming `fileName` and the field when the value does not fit.
void encodeValue(const Field& field, const Value& value, unsigned char* record,
                 const CodecContext& context, const std::string& fileName);

// What encodeValue() is refused with for a text holding a character that code page `codePage`
// cannot store.
std::string unstorableTextRefusal(const std::string& fileName, const Field& field, int codePage);

// A new record: every field blank, not deleted.
void blankRecord(const Layout& layout, unsigned char* record);

// Numeric comparisons for searches, in place, without building a value.
bool numberEquals(const Field& field, const unsigned char* record, const Layout& layout,
                  std::int64_t number);
bool numberEquals(const Field& field, const unsigned char* record, const Layout& layout,
                  double number);

// Julian day numbers, as Visual FoxPro's date-time fields keep them.
std::int64_t julianDay(const Date& date);
Date dateOfJulianDay(std::int64_t day);

} // namespace marbete::dbase::detail
