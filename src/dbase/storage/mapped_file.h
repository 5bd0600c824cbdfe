#pragma once
// The bytes of a table file: a shared, read-only memory map (so that changes written through the
// handle, by this program or another, show at once) plus the open file for writing. A table
// opened from memory has bytes but no file.
//
// The map's bytes are read only while a read holds its view (MappedReadGuard). On POSIX systems
// the mapping lasts from one remapping to the next and holding it costs nothing. On Windows a
// mapped view keeps every other program from cutting the file shorter, and an open handle from
// putting another file in its place (FoxPro's PACK, a table rebuilt and renamed over the old
// one): there the file is opened by each call that needs it and the view made when a read begins,
// and both go when the call or the read ends (win32/opened_file.h).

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

    // The map's bytes; on Windows only while a view is held (null otherwise).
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

    // While a use is under way the file stays open and marked in shared use, so that no program
    // has it for itself (FoxPro's USE ... EXCLUSIVE); uses nest. A use waits a short while for a
    // program that has the table for itself, then throws LockRefused saying so
    // (exclusiveUseMessage); after such a refusal, until a use is granted, uses try once without
    // waiting. On Windows each call that needs the file otherwise opens it for
    // itself, so that the calls of one read share one opening this way (Use), and the share modes
    // of that opening are the mark; on POSIX systems the file is open all along and the outermost
    // use takes the mark (flock, byte_lock.h).
    void beginUse();
    void endUse();
    class Use {
    public:
        explicit Use(MappedFile& file) : file_(file) { file_.beginUse(); }
        ~Use() { file_.endUse(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        MappedFile& file_;
    };

    // For the read guard: the map is readable from here until the matching releaseView (holds
    // nest). False when the file turned out shorter than the map meanwhile: the map then reads
    // as zeros and the read is to fail, as one that met a page gone. Other failures throw.
    bool holdView();
    void releaseView();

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
    void readFromFile(std::uint64_t offset, unsigned char* out, std::size_t length,
                      const std::string& fileName) const;
    void closeFile();

    FileHandle handle_ = kNoFile;
    bool writable_ = false;
    bool owned_ = false; // mapped by us
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool stale_ = false;
    int views_ = 0; // holds under way
    int uses_ = 0;  // uses under way (POSIX: the outermost holds the shared-use mark)
    // A use was refused for another program's exclusive use, and none has been granted since:
    // the next ones try once without waiting, so that a screenful of reads does not wait three
    // seconds each while FoxPro packs the table.
    bool exclusiveSeen_ = false;
    std::string fileName_; // as opened, for holdView's failures (the read guard has no name)
};

} // namespace marbete::dbase::detail
