// The read guard on Windows: a vectored exception handler in place of the SIGBUS handler. A
// read of a view whose file is gone or cut shorter (on a server, where the system cannot keep
// others from truncating it) raises EXCEPTION_IN_PAGE_ERROR. Windows cannot map a single page
// over part of a view, so the whole view is given up: unmapped, and the same addresses reserved
// again as read-only pages of zeros, on which the faulting read runs again. The guard notes the
// fault, and the table maps the file anew before it reads again (MappedFile::unmap frees the
// zeros). Faults anywhere else, and writes, go on to the handlers that were there before us.

#include "dbase/storage/mapped_read_guard.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

namespace marbete::dbase::detail {
namespace {

std::uintptr_t gPageSize = 4096;
// One view is replaced at a time, so that a second thread faulting in the same view finds it
// either still mapped or already zeros, never half-way.
SRWLOCK gReplacing = SRWLOCK_INIT;

constexpr ULONG_PTR kReadAccess = 0;

LONG CALLBACK onFault(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if ((record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR &&
         record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) ||
        record->NumberParameters < 2 || record->ExceptionInformation[0] != kReadAccess) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    MappedReadGuard* guard = MappedReadGuard::innermost();
    const auto* address = reinterpret_cast<const void*>(record->ExceptionInformation[1]);
    if (guard != nullptr && guard->takeFault(address)) {
        return EXCEPTION_CONTINUE_EXECUTION; // the faulting read runs again, on zeros
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

bool isOurZeros(const MEMORY_BASIC_INFORMATION& info, const void* begin) {
    return info.AllocationBase == begin && info.Type == MEM_PRIVATE && info.State == MEM_COMMIT &&
           info.Protect == PAGE_READONLY;
}

// True when the view at `begin` now reads as zeros: replaced here, or already by another thread.
// False when it is no view of ours (memory the caller handed in, say): that fault is not ours.
bool replaceWithZeros(const unsigned char* begin, std::size_t length) {
    AcquireSRWLockExclusive(&gReplacing);
    bool zeros = false;
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(begin, &info, sizeof info) != 0) {
        if (isOurZeros(info, begin)) {
            zeros = true;
        } else if (info.Type == MEM_MAPPED && info.AllocationBase == begin &&
                   ::UnmapViewOfFile(begin)) {
            auto* at = const_cast<unsigned char*>(begin);
            zeros = ::VirtualAlloc(at, length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == at;
        }
    }
    ReleaseSRWLockExclusive(&gReplacing);
    return zeros;
}

} // namespace

void MappedReadGuard::installFaultHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        gPageSize = system.dwPageSize;
        ::AddVectoredExceptionHandler(1, onFault);
    });
}

std::uintptr_t MappedReadGuard::pageSize() {
    return gPageSize;
}

// No single page of a view can be replaced: the whole view gives way to zeros.
bool MappedReadGuard::coverWithZeros(const unsigned char* begin, std::uintptr_t end,
                                     std::uintptr_t) {
    return replaceWithZeros(begin, end - reinterpret_cast<std::uintptr_t>(begin));
}

} // namespace marbete::dbase::detail
