#pragma once
// Where the check of the production index against the table's records stands. The check runs a
// part at a time (Table::verifyIndexSome) while the program waits for input, so it keeps its
// place between parts: the tag, the last key walked and how many entries with that key were
// done, which records the tag listed. Either file changing starts it again: what was checked
// may no longer hold.

#include "dbase/storage/file_stamp.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

struct IndexVerification {
    enum class Outcome { Unchecked, Matches, Mismatch };

    // The files as they stood when the check began.
    std::optional<FileStamp> tableStamp;
    std::optional<FileStamp> indexStamp;
    Outcome outcome = Outcome::Unchecked;

    std::size_t tag = 0;
    // The tag's entries in key order: the walk goes on after `sameKeyDone` entries of `lastKey`
    // (none done yet while it is 0).
    bool walked = false;
    std::string lastKey;
    std::size_t sameKeyDone = 0;
    // Then the records the tag did not list, from `sweepFrom` on: each must be one the tag's FOR
    // filter leaves out.
    std::size_t sweepFrom = 0;
    std::vector<bool> listed; // by record, 0-based

    bool startsFrom(const std::optional<FileStamp>& table,
                    const std::optional<FileStamp>& index) const {
        const auto same = [](const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
            return a.has_value() == b.has_value() && (!a || a->sameContents(*b));
        };
        return same(tableStamp, table) && same(indexStamp, index);
    }
    void nextTag() {
        ++tag;
        walked = false;
        lastKey.clear();
        sameKeyDone = 0;
        sweepFrom = 0;
        listed.clear();
    }
};

} // namespace marbete::dbase::detail
