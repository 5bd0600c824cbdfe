#pragma once
// Maps visible positions (records not deleted, in stored order) to record numbers.
//
// Opening must not read every record (a million records must open in a few milliseconds), and
// most tables hold no deleted record at all. So nothing is counted until a position is first
// needed; then one pass over the deletion flags finds whether any record is deleted (or a pass
// in steps, each extend() taking in the records of a longer area, for a caller that shows the
// first rows before the file is counted whole). With none,
// positions are record numbers and nothing is kept. With some, the flags seen by that pass are
// kept as bits (one bit per record) with the visible count before each chunk of 1024 records;
// a position is found by a binary search over the chunks and a walk of at most one chunk's bits.
//
// Every answer comes from that kept moment, never from the live flags of the file: other
// programs delete records at any time, and a count taken at one moment combined with flags read
// at another sends a position to the wrong record. update() takes in the file's flags as they
// are now, recounting only the chunks whose flags changed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marbete::dbase::detail {

// The records as they lie in the mapped file.
struct RecordArea {
    const unsigned char* first = nullptr;
    std::size_t recordLength = 0;
    std::size_t count = 0;

    const unsigned char* record(std::size_t index) const { return first + index * recordLength; }
    bool isDeleted(std::size_t index) const { return *record(index) == '*'; }
};

class VisibleRows {
public:
    static constexpr std::size_t kChunk = 1024;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool isBuilt() const { return built_; }
    void invalidate() { *this = VisibleRows(); }
    void build(const RecordArea& area);
    // Takes in the records past the ones already counted (appended since).
    void extend(const RecordArea& area);
    // Takes in the flags as they are now; true when the visible records changed.
    bool update(const RecordArea& area);
    // `record` was visible and this program flagged it deleted.
    void markDeleted(std::size_t record);

    std::size_t count() const { return visible_; }
    std::size_t counted() const { return stored_; }
    // Visible at the kept moment.
    bool isVisible(std::size_t record) const;
    // The record at visible position `row`, or kNone past the last one.
    std::size_t recordAt(std::size_t row) const;
    // The visible position of `record`; for a record not visible, that of the next visible one
    // (count() when none follows).
    std::size_t rowOf(std::size_t record) const;

private:
    bool deletedBit(std::size_t record) const {
        return (deleted_[record / 64] >> (record % 64)) & 1;
    }
    void keepBitsFrom(const RecordArea& area, std::size_t from);
    void sumChunksFrom(std::size_t chunk);

    bool built_ = false;
    bool anyDeleted_ = false;
    std::size_t stored_ = 0;
    std::size_t visible_ = 0;
    std::vector<std::uint64_t> deleted_; // bit i: record i deleted (kept only when anyDeleted_)
    std::vector<std::uint32_t> before_;  // before_[k]: visible records in chunks < k; one extra
};

} // namespace marbete::dbase::detail
