#include "dbase/visible_rows.h"

#include <algorithm>
#include <bit>

namespace marbete::dbase::detail {
namespace {

constexpr std::size_t kWordsPerChunk = VisibleRows::kChunk / 64;

// The bits of `word` (records first..first+63) that stand for records below `end`.
std::uint64_t heldBits(std::size_t first, std::size_t end) {
    return first + 64 <= end ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - first)) - 1;
}

} // namespace

void VisibleRows::build(const RecordArea& area) {
    invalidate();
    extend(area);
}

void VisibleRows::extend(const RecordArea& area) {
    built_ = true;
    if (area.count < stored_) {
        build(area);
        return;
    }
    if (!anyDeleted_) {
        std::size_t i = stored_;
        while (i < area.count && !area.isDeleted(i)) {
            ++i;
        }
        if (i == area.count) {
            stored_ = visible_ = area.count;
            return;
        }
        anyDeleted_ = true;
        before_.assign(1, 0);
        deleted_.clear();
        const std::size_t from = stored_;
        stored_ = 0;
        keepBitsFrom(area, from);
        sumChunksFrom(0);
        return;
    }
    const std::size_t from = stored_;
    keepBitsFrom(area, from);
    sumChunksFrom(from / kChunk);
}

bool VisibleRows::update(const RecordArea& area) {
    const std::size_t visibleBefore = visible_, storedBefore = stored_;
    if (!built_ || area.count < stored_) {
        build(area);
        return visible_ != visibleBefore || stored_ != storedBefore;
    }
    if (!anyDeleted_) {
        for (std::size_t i = 0; i < stored_; ++i) {
            if (area.isDeleted(i)) {
                build(area);
                return true;
            }
        }
        extend(area);
        return visible_ != visibleBefore || stored_ != storedBefore;
    }
    // Compare the flags with the kept bits a word at a time; sum again from the first chunk
    // that differs.
    std::size_t firstChanged = kNone;
    for (std::size_t word = 0; word * 64 < stored_; ++word) {
        const std::size_t first = word * 64;
        const std::size_t end = std::min(first + 64, stored_);
        std::uint64_t bits = 0;
        for (std::size_t i = first; i < end; ++i) {
            bits |= std::uint64_t{area.isDeleted(i)} << (i - first);
        }
        if (bits != deleted_[word]) {
            deleted_[word] = bits;
            firstChanged = std::min(firstChanged, first / kChunk);
        }
    }
    const std::size_t counted = stored_;
    keepBitsFrom(area, counted);
    sumChunksFrom(std::min(firstChanged, counted / kChunk));
    return visible_ != visibleBefore || stored_ != storedBefore || firstChanged != kNone;
}

void VisibleRows::keepBitsFrom(const RecordArea& area, std::size_t from) {
    deleted_.resize((area.count + 63) / 64, 0);
    for (std::size_t i = from; i < area.count; ++i) {
        if (area.isDeleted(i)) {
            deleted_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
    stored_ = area.count;
}

void VisibleRows::sumChunksFrom(std::size_t chunk) {
    before_.resize(chunk + 1);
    const std::size_t chunks = (stored_ + kChunk - 1) / kChunk;
    for (std::size_t k = chunk; k < chunks; ++k) {
        const std::size_t first = k * kChunk;
        const std::size_t end = std::min(first + kChunk, stored_);
        std::size_t gone = 0;
        for (std::size_t w = first / 64; w * 64 < end; ++w) {
            gone += static_cast<std::size_t>(std::popcount(deleted_[w]));
        }
        before_.push_back(static_cast<std::uint32_t>(before_[k] + (end - first) - gone));
    }
    visible_ = before_.back();
}

void VisibleRows::markDeleted(std::size_t record) {
    if (record >= stored_) {
        return;
    }
    if (!anyDeleted_) {
        anyDeleted_ = true;
        deleted_.assign((stored_ + 63) / 64, 0);
        deleted_[record / 64] |= std::uint64_t{1} << (record % 64);
        before_.assign(1, 0);
        sumChunksFrom(0);
        return;
    }
    if (deletedBit(record)) {
        return;
    }
    deleted_[record / 64] |= std::uint64_t{1} << (record % 64);
    for (std::size_t k = record / kChunk + 1; k < before_.size(); ++k) {
        --before_[k];
    }
    --visible_;
}

bool VisibleRows::isVisible(std::size_t record) const {
    return record < stored_ && (!anyDeleted_ || !deletedBit(record));
}

std::size_t VisibleRows::recordAt(std::size_t row) const {
    if (row >= visible_) {
        return kNone;
    }
    if (!anyDeleted_) {
        return row;
    }
    // The last chunk whose visible records start at or before `row`.
    auto after = std::upper_bound(before_.begin(), before_.end() - 1, row);
    const std::size_t chunk = static_cast<std::size_t>(after - before_.begin()) - 1;
    std::size_t seen = before_[chunk];
    for (std::size_t w = chunk * kWordsPerChunk; w * 64 < stored_; ++w) {
        std::uint64_t visible = ~deleted_[w] & heldBits(w * 64, stored_);
        auto here = static_cast<std::size_t>(std::popcount(visible));
        if (seen + here > row) {
            for (std::size_t skip = row - seen; skip > 0; --skip) {
                visible &= visible - 1; // drop the lowest visible record
            }
            return w * 64 + static_cast<std::size_t>(std::countr_zero(visible));
        }
        seen += here;
    }
    return kNone;
}

std::size_t VisibleRows::rowOf(std::size_t record) const {
    if (record >= stored_) {
        return visible_;
    }
    if (!anyDeleted_) {
        return record;
    }
    const std::size_t chunk = record / kChunk;
    std::size_t row = before_[chunk];
    for (std::size_t w = chunk * kWordsPerChunk; w * 64 < record; ++w) {
        row += static_cast<std::size_t>(
            std::popcount(~deleted_[w] & heldBits(w * 64, std::min(record, stored_))));
    }
    return row;
}

} // namespace marbete::dbase::detail
