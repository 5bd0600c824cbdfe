#pragma once
// Reads of mapped files that another program may cut shorter at any moment.
//
// A shared mapping of a file that shrank faults (SIGBUS) on the pages past the new end. Each
// entry point of the table checks the file's length before it reads (Table::State::sync), but
// another program can still truncate or pack the file in the microseconds between that check
// and the read. A guard covers that window: while one is alive on a thread, a SIGBUS at an
// address inside the mappings it names puts a page of zeros in place of the vanished one (an
// anonymous private mapping over that page), notes the fault and lets the read go on. The
// code that opened the guard then throws EDBEngineError instead of returning what it read, and
// the file is mapped again before the next read. No jump out of the signal handler crosses C++
// frames, so nothing is left half-done. A SIGBUS anywhere else goes to the handler that was
// there before, or kills the process as it would have without us.
//
// The guard also holds the files' views for as long as it lives (MappedFile::holdView): on Windows
// a view exists only during a read. A file found shorter than its map when the view is made
// counts as a fault met at once.
//
// On Windows the fault is an exception (EXCEPTION_IN_PAGE_ERROR: the file is on a server that
// cut it shorter or went away) caught by a vectored handler. No single page of a view can be
// replaced there, so the handler puts zeros in place of the whole view the address lies in (the
// view unmapped, the same addresses reserved anew, read-only and zero) and the read goes on as
// above. The view is the table's alone, and the table is mapped again before its next read.

#include "dbase/storage/mapped_file.h"

#include <cstddef>
#include <cstdint>

namespace marbete::dbase::detail {

class MappedReadGuard {
public:
    // `memo` may be null. Installs the process's handler on first use. Throws when a view
    // cannot be made for another reason than a file cut shorter.
    MappedReadGuard(MappedFile& table, MappedFile* memo);
    ~MappedReadGuard();
    MappedReadGuard(const MappedReadGuard&) = delete;
    MappedReadGuard& operator=(const MappedReadGuard&) = delete;

    // A read under this guard touched a page the file no longer has.
    bool faulted() const { return faulted_; }

    // For the fault handler: `address` lies in a mapping this guard (or one around it) covers.
    bool takeFault(const void* address);
    // For the fault handler: the innermost guard alive on this thread, or null.
    static MappedReadGuard* innermost();

private:
    // The system's part (posix/, win32/): the handler, installed once; the page size; zeros put
    // in place of the vanished bytes of the mapping [begin, end) that `fault` lies in.
    static void installFaultHandler();
    static std::uintptr_t pageSize();
    static bool coverWithZeros(const unsigned char* begin, std::uintptr_t end,
                               std::uintptr_t fault);

    struct Range {
        const unsigned char* begin = nullptr;
        std::size_t length = 0;
    };
    MappedFile* files_[2] = {nullptr, nullptr};
    Range ranges_[2];
    MappedReadGuard* outer_;
    volatile bool faulted_ = false;
};

} // namespace marbete::dbase::detail
