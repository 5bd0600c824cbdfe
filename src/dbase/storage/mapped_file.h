#pragma once
// The bytes of a table file: a shared, read-only memory map (so that changes written through the
// handle, by this program or another, show at once) plus the open file for writing. A table
// opened from memory has bytes but no file.

#include "dbase/storage/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace marbete::dbase::detail {

class MappedFile {
public:
    // Opens read-write, or read-only when `readOnly` or when the file cannot be written.
    static MappedFile open(const std::filesystem::path& path, bool readOnly,
                           const std::string& fileName);
    static MappedFile fromMemory(const void* data, std::size_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool isWritable() const { return writable_; }
    // What record locks are taken on (record_lock.h).
    FileHandle handle() const { return handle_; }
    // Bytes held by the caller (fromMemory) have no file behind them.
    bool hasFile() const { return handle_ != kNoFile; }

    // The file's length now, as the system has it.
    std::size_t length(const std::string& fileName) const;
    // The file's length now; maps it again when it grew.
    std::size_t followGrowth(const std::string& fileName);
    // Maps the file again when it is now shorter than the mapping, or when a read found a page
    // gone (markStale); a longer file keeps its mapping, which stays readable. True when mapped
    // again; when mapping fails, the old mapping stays (stale) and the call throws.
    bool followShrink(const std::string& fileName);
    void markStale() { stale_ = true; }

    // Whether `path` still names the file this handle has open: another program may have
    // removed it, or renamed a new file over it.
    enum class AtPath { Same, Replaced, Missing };
    AtPath whatIsAt(const std::filesystem::path& path, const std::string& fileName) const;

    void readAt(std::uint64_t offset, void* into, std::size_t length,
                const std::string& fileName) const;
    void writeAt(std::uint64_t offset, const void* from, std::size_t length,
                 const std::string& fileName) const;
    // Data on the medium before what depends on it is written.
    void flush(const std::string& fileName) const;

private:
    MappedFile() = default;
    // The system's part (posix/, win32/).
    void map(std::size_t length, const std::string& fileName);
    void unmap();
    std::size_t systemLength(const std::string& fileName) const;
    void closeFile();

    FileHandle handle_ = kNoFile;
    bool writable_ = false;
    bool owned_ = false; // mapped by us
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool stale_ = false;
};

} // namespace marbete::dbase::detail
