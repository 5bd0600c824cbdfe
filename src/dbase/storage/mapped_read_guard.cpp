// What the read guard does the same on every system; the fault handlers and the zeros are in
// posix/mapped_read_guard.cpp and win32/mapped_read_guard.cpp.

#include "dbase/storage/mapped_read_guard.h"

namespace marbete::dbase::detail {
namespace {

thread_local MappedReadGuard* tInnermost = nullptr;

} // namespace

MappedReadGuard* MappedReadGuard::innermost() {
    return tInnermost;
}

MappedReadGuard::MappedReadGuard(const MappedFile& table, const MappedFile* memo)
    : outer_(tInnermost) {
    installFaultHandler();
    ranges_[0] = {table.data(), table.size()};
    if (memo != nullptr) {
        ranges_[1] = {memo->data(), memo->size()};
    }
    tInnermost = this;
}

MappedReadGuard::~MappedReadGuard() {
    tInnermost = outer_;
    if (outer_ != nullptr && faulted_) {
        outer_->faulted_ = true;
    }
}

bool MappedReadGuard::takeFault(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t page = pageSize();
    for (const Range& range : ranges_) {
        const auto begin = reinterpret_cast<std::uintptr_t>(range.begin);
        const std::uintptr_t end = (begin + range.length + page - 1) & ~(page - 1);
        if (range.begin == nullptr || at < begin || at >= end) {
            continue;
        }
        if (!coverWithZeros(range.begin, end, at)) {
            return false;
        }
        faulted_ = true;
        return true;
    }
    return outer_ != nullptr && outer_->takeFault(address);
}

} // namespace marbete::dbase::detail
