#include "dbase/storage/mapped_read_guard.h"

#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace marbete::dbase::detail {
namespace {

struct sigaction gPrevious {};
std::uintptr_t gPageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context) {
    MappedReadGuard* guard = MappedReadGuard::innermost();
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

} // namespace

void MappedReadGuard::installFaultHandler() {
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

std::uintptr_t MappedReadGuard::pageSize() {
    return gPageSize;
}

// One page of zeros (an anonymous private mapping) over the page the fault lies in.
bool MappedReadGuard::coverWithZeros(const unsigned char*, std::uintptr_t, std::uintptr_t fault) {
    void* page = reinterpret_cast<void*>(fault & ~(gPageSize - 1));
    return ::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
           MAP_FAILED;
}

} // namespace marbete::dbase::detail
