#pragma once
// Where the bytes of an index live: a file, through the operating system's calls, or bytes the
// caller holds. IndexPages (index_pages.h) reads and writes pages through this and nothing else,
// and words every failure itself; the file calls are in index_file_io.cpp alone, beside the
// engine's other storage.

#include "dbase/storage/byte_lock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace marbete::dbase::detail {

class IndexStorage {
public:
    virtual ~IndexStorage() = default;
    // The bytes it holds now; 0 when the system cannot tell.
    virtual std::uint64_t size() const = 0;
    // False when `length` bytes at `offset` cannot all be read.
    virtual bool readAt(std::uint64_t offset, char* out, std::size_t length) const = 0;
    // Nothing when done, else the system's reason.
    virtual std::optional<std::string> writeAt(std::uint64_t offset, const char* bytes,
                                               std::size_t length) = 0;
    // Everything written so far reaches the disk; nothing when done, else the system's reason.
    virtual std::optional<std::string> flush() = 0;
    // The calls between these share one opening of the file; uses nest. Where the file stays
    // open all along, or the bytes are held in memory, they cost nothing.
    virtual void beginUse() {}
    virtual void endUse() {}
    // One byte locked the system's way, tried once (index_lock.h says which byte); the lock keeps
    // the file open until unlockByte, as a use does. Bytes held in memory are always granted.
    virtual ByteLockAttempt tryLockByte(std::uint64_t offset, LockKind kind,
                                        std::string& reason) = 0;
    virtual void unlockByte(std::uint64_t offset) = 0;
};

// The file at `path`, opened for reading, or for reading and writing; nothing, with the system's
// reason in `reason`, when it cannot be opened.
std::unique_ptr<IndexStorage> openIndexFile(const std::filesystem::path& path, bool writable,
                                            std::string& reason);

} // namespace marbete::dbase::detail
