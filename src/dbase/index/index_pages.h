#pragma once
// The bytes of an index file, read and written a page at a time: the one source of pages for the
// searches, the writer and the checker. Other programs update the index while the table is open,
// so nothing is cached: every read goes to the file.
//
// Searches open it for reading, from the file or from bytes the caller holds; the writer opens
// the file for reading and writing. Every reader holds the index's lock shared and every writer
// holds it exclusively while it reads or writes (Lock; storage/index_lock.h says where it lies),
// as the FoxPro-compatible programs that share the index do. Page writes are counted (the
// benchmark reports them), and a barrier (fdatasync) orders what must reach the disk before the
// next write.
//
// A writer can keep its writes in memory (staging): reads then see them as if written, and
// nothing reaches the file until they are written out in their order, barriers included. A change
// is so worked out whole, every page it needs read and found sound, before the table's record is
// written; one that cannot be made leaves both files as they were.

#include "dbase/index/index_tag.h"
#include "dbase/storage/byte_lock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

class IndexStorage;

class IndexPages {
public:
    // Opens `path`, an index of `format`, for reading; throws EDBEngineError naming the file when
    // it cannot.
    static std::shared_ptr<IndexPages> openForReading(const std::filesystem::path& path,
                                                      IndexFormat format);
    // Opens `path` for reading and writing; throws EDBEngineError naming the file when it cannot.
    // `syncBarriers`: barrier() waits for the disk. `beforeWrite`, when given, is called with the
    // count of writes so far before each write; an exception from it stops the write (the crash
    // tests stop a writer half-way so).
    static std::shared_ptr<IndexPages>
    openForWriting(const std::filesystem::path& path, IndexFormat format, bool syncBarriers,
                   std::function<void(std::uint64_t)> beforeWrite = {});
    // Bytes held by the caller, who keeps them alive, for reading; `name` stands for the file in
    // messages.
    static std::shared_ptr<IndexPages> fromMemory(const void* data, std::size_t size,
                                                  std::string name);

    ~IndexPages();
    IndexPages(const IndexPages&) = delete;
    IndexPages& operator=(const IndexPages&) = delete;

    const std::string& name() const { return name_; }
    std::uint64_t size() const;
    // `length` bytes at `offset`; throws EDBEngineError ("... is damaged: ...") when the range
    // lies outside the file, or when the read fails.
    std::string read(std::uint64_t offset, std::size_t length, const char* what) const;
    // The same into `bytes`, which has room for `length`.
    void readInto(std::uint64_t offset, char* bytes, std::size_t length, const char* what) const;
    void write(std::uint64_t offset, const std::string& bytes);
    // Everything written so far reaches the disk before anything written after.
    void barrier();

    std::uint64_t writes() const { return writes_; }
    // Bytes read from the file so far.
    std::uint64_t bytesRead() const { return bytesRead_; }

    // From here, writes and barriers are kept in memory (reads see them) until writeStaged()
    // writes them out in their order or dropStaged() forgets them.
    void beginStaging();
    // Writes kept so far.
    std::size_t stagedWrites() const;
    void writeStaged();
    void dropStaged();

    // The reads and writes of one change go through one opening of the file, for as long as
    // the object lives (on Windows each of them would open the file otherwise).
    class Use {
    public:
        explicit Use(IndexPages& pages);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        IndexPages& pages_;
    };

    // The index's lock, for as long as the object lives: shared for reading, exclusive for
    // changing; it waits a short while for a program that holds it, then throws LockRefused
    // (storage/lock_wait.h). Locks nest: a lock already held covers a nested one of the same kind
    // or a shared one inside an exclusive one. Bytes held in memory need none.
    class Lock {
    public:
        Lock(IndexPages& pages, LockKind kind);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        IndexPages& pages_;
    };

private:
    IndexPages(std::string name, std::unique_ptr<IndexStorage> storage, bool writable,
               std::uint64_t lockByte);
    struct Staged {
        std::uint64_t offset = 0;
        std::string bytes; // empty: a barrier
    };
    void writeNow(std::uint64_t offset, const std::string& bytes);
    void barrierNow();

    std::string name_;
    std::unique_ptr<IndexStorage> storage_;
    bool writable_ = false;
    bool syncBarriers_ = false;
    std::function<void(std::uint64_t)> beforeWrite_;
    std::uint64_t writes_ = 0;
    mutable std::uint64_t bytesRead_ = 0;
    std::uint64_t lockByte_ = 0;
    int locks_ = 0; // locks held, nested
    LockKind lockKind_ = LockKind::Shared;
    bool staging_ = false;
    std::vector<Staged> staged_;
};

// Throws EDBEngineError "Index file <name> is damaged: <what>".
[[noreturn]] void throwDamaged(const std::string& name, const std::string& what);

} // namespace marbete::dbase::detail
