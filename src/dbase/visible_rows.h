#pragma once
// Maps visible positions (records not deleted, in stored order) to record numbers.
//
// Opening must not read every record (a million records must open in a few milliseconds), and
// most tables hold no deleted record at all. So nothing is counted until a position is first
// needed; then one pass over the deletion flags finds whether any record is deleted. With none,
// positions are record numbers and nothing is kept. With some, the visible count before each
// chunk of 1024 records is kept (4 bytes per 1024 records), and a position is found by a binary
// search over the chunks and a walk of at most one chunk's flags.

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
    // `record` was visible and is now flagged deleted.
    void markDeleted(std::size_t record);

    std::size_t count() const { return visible_; }
    std::size_t counted() const { return stored_; }
    // The record at visible position `row`, or kNone when the flags no longer hold that many
    // visible records (another program deleted some since they were counted).
    std::size_t recordAt(const RecordArea& area, std::size_t row) const;
    // The visible position of the visible record `record`.
    std::size_t rowOf(const RecordArea& area, std::size_t record) const;

private:
    void countChunksFrom(const RecordArea& area, std::size_t chunk);

    bool built_ = false;
    bool anyDeleted_ = false;
    std::size_t stored_ = 0;
    std::size_t visible_ = 0;
    std::vector<std::uint32_t> before_; // before_[k]: visible records in chunks < k; one extra
};

} // namespace marbete::dbase::detail
