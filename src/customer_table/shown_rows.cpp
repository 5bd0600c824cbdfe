#include "customer_table/shown_rows.h"

#include <iterator>

namespace marbete {
namespace {

// A grid shows a few dozen rows; scrolling through a big table would otherwise keep every row it
// ever passed.
constexpr std::size_t kMostRows = 4096;

} // namespace

void ShownRows::remember(std::size_t row, const dbase::RecordIdentity& record, std::uint64_t layout,
                         std::uint64_t own) {
    if (rows_.size() >= kMostRows && !rows_.contains(row)) {
        // The screen shows rows next to each other: those far from the one read now are gone
        // from it.
        for (auto it = rows_.begin(); it != rows_.end();) {
            const std::size_t distance = it->first > row ? it->first - row : row - it->first;
            it = distance >= kMostRows / 4 ? rows_.erase(it) : std::next(it);
        }
    }
    rows_[row] = {record, layout, own};
}

void ShownRows::forget(std::size_t row) {
    rows_.erase(row);
}

bool ShownRows::isKnown(std::size_t row, std::uint64_t layout) const {
    const auto it = rows_.find(row);
    return it != rows_.end() && it->second.layout == layout;
}

std::optional<dbase::RecordIdentity> ShownRows::at(std::size_t row, std::uint64_t own) const {
    const auto it = rows_.find(row);
    if (it == rows_.end() || it->second.own != own) {
        return std::nullopt;
    }
    return it->second.record;
}

void ShownRows::clear() {
    rows_.clear();
}

} // namespace marbete
