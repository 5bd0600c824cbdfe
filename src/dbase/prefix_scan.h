#pragma once
// The stored-order scan of a name search: the records whose field begins with a key.
//
// A keystroke that matches nothing runs it over every record of the file, a million in a large
// customer table, so it touches as little of a record as it can: the field's first byte, which
// rules out most records, then its first eight bytes as one word, and only for the records that
// pass both, the rest of the key and the deletion flag. Most records cost one byte read and one
// cache line, and no call.

#include "dbase/visible_rows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marbete::dbase::detail {

class PrefixScan {
public:
    // Over the records of `area`, whose field at byte `offset` of a record is at least as long
    // as `key`; `key` is not empty and outlives the scan.
    PrefixScan(const RecordArea& area, std::size_t offset, std::string_view key);

    // The first record at or after `from`, in stored order, not flagged deleted in the file,
    // whose field begins with the key; nothing when none does.
    std::optional<std::size_t> next(std::size_t from) const;

private:
    RecordArea area_;
    std::size_t offset_;
    std::string_view key_;
    // The key's first bytes (up to eight) as a word, and which bytes of a word they are; a
    // record shorter than its field's offset plus eight leaves this test out (mask_ 0), so that
    // no read passes the record's end.
    std::uint64_t word_ = 0;
    std::uint64_t mask_ = 0;
};

} // namespace marbete::dbase::detail
