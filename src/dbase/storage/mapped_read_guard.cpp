// What the read guard does the same on every system; the fault handlers and the zeros are in
// posix/mapped_read_guard.cpp and win32/mapped_read_guard.cpp.

#include "dbase/storage/mapped_read_guard.h"

namespace marbete::dbase::detail {
namespace {

// Chains the guards alive on a thread so that a fault can be matched to the mapping it lies in.
// The constructor holds the views, notes their ranges and joins the chain; takeFault searches from
// a guard outward; the destructor leaves the chain. Guards must therefore end in the reverse order
// of their making, on the same thread.
thread_local MappedReadGuard* tInnermost = nullptr;

} // namespace

MappedReadGuard* MappedReadGuard::innermost() {
    return tInnermost;
}

MappedReadGuard::MappedReadGuard(MappedFile& table, MappedFile* memo) : outer_(tInnermost) {
    installFaultHandler();
    bool whole = table.holdView();
    files_[0] = &table;
    if (memo != nullptr) {
        try {
            // holdView comes first in the expression so that it runs even when the table already
            // came up short.
            whole = memo->holdView() && whole;
        } catch (...) {
            // No destructor runs after a throwing constructor, so the table's view is released
            // here.
            table.releaseView();
            throw;
        }
        files_[1] = memo;
    }
    faulted_ = !whole;
    for (int i = 0; i < 2; ++i) {
        if (files_[i] != nullptr) {
            ranges_[i] = {files_[i]->data(), files_[i]->size()};
        }
    }
    tInnermost = this;
}

MappedReadGuard::~MappedReadGuard() {
    tInnermost = outer_;
    if (outer_ != nullptr && faulted_) {
        outer_->faulted_ = true;
    }
    for (MappedFile* file : files_) {
        if (file != nullptr) {
            file->releaseView();
        }
    }
}

bool MappedReadGuard::takeFault(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t page = pageSize();
    for (const Range& range : ranges_) {
        const auto begin = reinterpret_cast<std::uintptr_t>(range.begin);
        // Rounded up to a whole page: with 4096-byte pages, 5000 bytes from 0x10000 end at
        // 0x12000.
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
