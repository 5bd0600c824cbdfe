#pragma once
// Where the check of the production index against the table's records stands. The check runs a
// part at a time (Table::verifyIndexSome) while the program waits for input, so it keeps its
// place between parts. Either file changing starts it again: what was checked may no longer hold.
//
// It first copies the index file in large reads: walking the copy costs no read per page. Then,
// tag by tag, it sums a digest of every entry (record number and key) in key order, and the same
// digest of every record's own key in stored order, which reads the table at the memory's pace.
// Equal sums and counts say the tag lists each record once under its key. The records are summed
// on a thread of the check's own (check_worker.h) while the index is walked. Only when they differ
// (or for a tag whose keys cannot be summed so) does it walk the tag entry by entry, looking up
// each entry's record, to name the first record the tag gets wrong.

#include "dbase/check_worker.h"
#include "dbase/index/production_index.h"
#include "dbase/storage/file_stamp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

struct IndexVerification {
    // Inconclusive: the index lists records past the table's end, as it does while another
    // program appends (its index written before its record); nothing is believed, and the next
    // change of either file starts the check again.
    enum class Outcome { Unchecked, Matches, Mismatch, Inconclusive };
    // Once the index is copied whole (until then `copy` is empty), each tag's stage.
    enum class Stage {
        Summing,  // the tag's entries in key order, then its records in stored order
        Locating, // the tag entry by entry, each against its record
    };

    // The files as they stood when the check began.
    std::optional<FileStamp> tableStamp;
    std::optional<FileStamp> indexStamp;
    Outcome outcome = Outcome::Unchecked;
    // The records the check covers: the table's count when it began. A count taken in since
    // (appends) covers records the check never saw.
    std::size_t records = 0;
    bool beyondTable = false; // an entry named a record past `records`

    // The index file, as far as copied: `copied` of its `copySize` bytes, into `room`, which is
    // kept from one check to the next.
    std::unique_ptr<char[]> room;
    std::size_t roomSize = 0;
    std::size_t copySize = 0;
    std::size_t copied = 0;
    std::optional<ProductionIndex> copy; // read from `room` once the copy is whole
    // Sums the records beside the walk; kept while the check runs.
    std::unique_ptr<CheckWorker> worker;
    Stage stage = Stage::Summing;

    std::size_t tag = 0;
    std::unique_ptr<IndexWalk> leaves; // the tag's leaves; none once all were walked
    bool walked = false;
    std::size_t sweepFrom = 0; // the next record to take in stored order
    // Summing: the entries' digests and the records' own, and how many of each.
    std::uint64_t entrySum = 0;
    std::size_t entryCount = 0;
    std::uint64_t recordSum = 0;
    std::size_t recordCount = 0;
    // Locating: the records the tag listed, by record, 0-based; whether the sums said the tag
    // is wrong somewhere.
    std::vector<bool> listed;
    bool sumsDiffered = false;

    bool startsFrom(const std::optional<FileStamp>& table,
                    const std::optional<FileStamp>& index) const {
        const auto same = [](const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
            return a.has_value() == b.has_value() && (!a || a->sameContents(*b));
        };
        return same(tableStamp, table) && same(indexStamp, index);
    }
    // The check begins again, over the files as stamped and `count` records. The copy's room
    // is kept: the check comes back at every change another program makes, and writing into
    // memory the program already holds is much quicker than into fresh pages.
    void restart(std::optional<FileStamp> table, std::optional<FileStamp> index,
                 std::size_t count) {
        leaves.reset(); // both read the room
        copy.reset();
        std::unique_ptr<char[]> kept = std::move(room);
        const std::size_t keptSize = roomSize;
        std::unique_ptr<CheckWorker> keptWorker = std::move(worker);
        *this = IndexVerification{};
        room = std::move(kept);
        roomSize = keptSize;
        worker = std::move(keptWorker);
        tableStamp = std::move(table);
        indexStamp = std::move(index);
        records = count;
    }
    // The check ends; what it held is let go, but for the copy's room.
    void finish(Outcome how) {
        outcome = how;
        leaves.reset();
        copy.reset();
        worker.reset();
        listed = std::vector<bool>();
    }
    // The same tag again, from its first entry, entry by entry.
    void locate(bool afterSums) {
        stage = Stage::Locating;
        sumsDiffered = afterSums;
        leaves.reset();
        walked = false;
        sweepFrom = 0;
        listed.clear();
    }
    void nextTag() {
        ++tag;
        stage = Stage::Summing;
        leaves.reset();
        walked = false;
        sweepFrom = 0;
        entrySum = 0;
        entryCount = 0;
        recordSum = 0;
        recordCount = 0;
        listed.clear();
        sumsDiffered = false;
    }
};

} // namespace marbete::dbase::detail
