#pragma once
// Byte-range locks that other dBASE and FoxPro programs sharing the file respect. The locked bytes
// lie far past any real data, so that readers are never blocked; where they lie is the dialect's
// convention:
//   dBASE III/IV: byte 1 000 000 000 + record number (the convention dBASE-compatible engines
//                 and Clipper share); the header, for appending, as record 0.
//   FoxPro 2.x and Visual FoxPro: byte 0x7FFFFFFE - record number; the header as record 0.
// On POSIX systems they are open-file-description locks (F_OFD_SETLK): they conflict with the
// classic POSIX locks of other processes (Samba and Wine map Windows locks onto those) and, unlike
// them, also between two tables open in this process, and closing another descriptor of the same
// file does not drop them. On Windows they are the system's byte-range locks (LockFileEx), the
// ones FoxPro and dBASE take themselves, held by the open file as well.

#include "dbase/dialect.h"
#include "dbase/storage/byte_lock.h"
#include "dbase/storage/file_handle.h"
#include "dbase/storage/mapped_file.h"

#include <cstdint>
#include <string>

namespace marbete::dbase::detail {

class RecordLock {
public:
    static constexpr std::uint32_t kHeader = 0;

    // Waits a short while for the lock, then fails with LockRefused naming the record (record
    // number 1-based; kHeader for the header). A shared lock keeps writers out and needs no
    // right to write (a read-only table's).
    RecordLock(const MappedFile& file, Dialect dialect, std::uint32_t recordNumber,
               const std::string& fileName, LockKind kind = LockKind::Exclusive);
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    static std::uint64_t lockOffset(Dialect dialect, std::uint32_t recordNumber);

private:
    FileHandle handle_;
    std::uint64_t offset_;
};

} // namespace marbete::dbase::detail
