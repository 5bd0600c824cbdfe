#pragma once
// `ShownRows`: which record each row of the grid stood for when the grid last read it. A click
// names a row of the screen; another program may since have packed or replaced the file, so that
// the row's number now names another customer. The click is meant for the customer it showed,
// which this remembers, with the numbering of the rows it was read in.

#include "dbase/table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace marbete {

class ShownRows {
public:
    // `layout` counts every renumbering of the rows, and a row read under an older one is read
    // again; `own` counts those of this program's own changes, after which the grid repaints at
    // once, so that what a row showed before is no longer on the screen.
    void remember(std::size_t row, const dbase::RecordIdentity& record, std::uint64_t layout,
                  std::uint64_t own);
    // The row shows no record of the file (a new record not yet written).
    void forget(std::size_t row);
    bool isKnown(std::size_t row, std::uint64_t layout) const;
    // The record the row showed when it was last read, unless this program renumbered the rows
    // since; nothing when it showed none.
    std::optional<dbase::RecordIdentity> at(std::size_t row, std::uint64_t own) const;
    void clear();

private:
    struct Shown {
        dbase::RecordIdentity record;
        std::uint64_t layout = 0;
        std::uint64_t own = 0;
    };
    std::unordered_map<std::size_t, Shown> rows_;
};

} // namespace marbete
