#include "dbase/visible_rows.h"

#include <algorithm>

namespace marbete::dbase::detail {

void VisibleRows::build(const RecordArea& area) {
    invalidate();
    built_ = true;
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
        stored_ = 0;
    }
    std::size_t chunk = stored_ / kChunk;
    before_.resize(chunk + 1);
    stored_ = area.count;
    countChunksFrom(area, chunk);
}

void VisibleRows::countChunksFrom(const RecordArea& area, std::size_t chunk) {
    std::uint32_t visible = before_[chunk];
    for (std::size_t start = chunk * kChunk; start < area.count; start += kChunk) {
        std::size_t end = std::min(start + kChunk, area.count);
        for (std::size_t i = start; i < end; ++i) {
            visible += area.isDeleted(i) ? 0 : 1;
        }
        before_.push_back(visible);
    }
    visible_ = before_.back();
}

void VisibleRows::markDeleted(std::size_t record) {
    if (!anyDeleted_) {
        anyDeleted_ = true;
        before_.clear();
        for (std::size_t start = 0; start < stored_; start += kChunk) {
            before_.push_back(static_cast<std::uint32_t>(start));
        }
        before_.push_back(static_cast<std::uint32_t>(stored_));
    }
    for (std::size_t k = record / kChunk + 1; k < before_.size(); ++k) {
        --before_[k];
    }
    --visible_;
}

std::size_t VisibleRows::recordAt(const RecordArea& area, std::size_t row) const {
    if (!anyDeleted_) {
        return row < stored_ && row < area.count ? row : kNone;
    }
    // The last chunk whose visible records start at or before `row`.
    auto after = std::upper_bound(before_.begin(), before_.end() - 1, row);
    std::size_t chunk = static_cast<std::size_t>(after - before_.begin()) - 1;
    std::size_t seen = before_[chunk];
    for (std::size_t i = chunk * kChunk; i < area.count; ++i) {
        if (!area.isDeleted(i)) {
            if (seen == row) {
                return i;
            }
            ++seen;
        }
    }
    return kNone;
}

std::size_t VisibleRows::rowOf(const RecordArea& area, std::size_t record) const {
    if (!anyDeleted_) {
        return record;
    }
    std::size_t chunk = std::min(record / kChunk, before_.size() - 1);
    std::size_t row = before_[chunk];
    for (std::size_t i = chunk * kChunk; i < record && i < area.count; ++i) {
        row += area.isDeleted(i) ? 0 : 1;
    }
    return row;
}

} // namespace marbete::dbase::detail
