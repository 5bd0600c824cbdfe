#include "dbase/storage/mapped_read_guard.h"

#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace marbete::dbase::detail {
namespace {

thread_local MappedReadGuard* tInnermost = nullptr;
struct sigaction gPrevious {};
std::uintptr_t gPageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context) {
    MappedReadGuard* guard = tInnermost;
    if (guard != nullptr && info != nullptr && guard->takeFault(info->si_addr)) {
        return; // the faulting read runs again, on the page of zeros
    }
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        gPrevious.sa_sigaction(signal, info, context);
        return;
    }
    if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
        return;
    }
    // Not ours: die of it as without this handler (the signal is delivered again on return).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    ::raise(SIGBUS);
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPrevious);
    });
}

} // namespace

MappedReadGuard::MappedReadGuard(const MappedFile& table, const MappedFile* memo)
    : outer_(tInnermost) {
    installHandler();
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
    for (const Range& range : ranges_) {
        const auto begin = reinterpret_cast<std::uintptr_t>(range.begin);
        const std::uintptr_t end = (begin + range.length + gPageSize - 1) & ~(gPageSize - 1);
        if (range.begin == nullptr || at < begin || at >= end) {
            continue;
        }
        void* page = reinterpret_cast<void*>(at & ~(gPageSize - 1));
        if (::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED) {
            return false;
        }
        faulted_ = true;
        return true;
    }
    return outer_ != nullptr && outer_->takeFault(address);
}

} // namespace marbete::dbase::detail
