/*
 * Gives page reads, writes, barriers and locks over an IndexStorage, which is either an opened
 * file or a caller's memory. Writes go straight to the storage, or while staging into an ordered
 * list that size() and readInto() lay over what the storage holds. writeStaged() replays that list
 * through the same immediate paths, so counting, the hook and flushing happen then and not when a
 * write is staged. Locks are counted per IndexPages object, and the byte lock is taken by the
 * outermost Lock and released by the last one to go.
 */
#include "dbase/index/index_pages.h"

#include "core/error.h"
#include "dbase/storage/index_lock.h"
#include "dbase/storage/index_storage.h"
#include "dbase/storage/lock_wait.h"

#include <algorithm>
#include <cstring>

namespace marbete::dbase::detail {
namespace {

// Reads from a buffer it neither owns nor copies. readAt does no range check of its own: it relies
// on readInto() to cut the length to what size() reports.
class MemoryStorage : public IndexStorage {
public:
    MemoryStorage(const void* data, std::size_t size)
        : data_(static_cast<const char*>(data)), size_(size) {}

    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, char* out, std::size_t length) const override {
        // memcpy must not be given a null pointer even for zero bytes, and an empty buffer may
        // have one.
        if (length > 0) {
            std::memcpy(out, data_ + offset, length);
        }
        return true;
    }
    // IndexPages never writes bytes it reads from memory.
    std::optional<std::string> writeAt(std::uint64_t, const char*, std::size_t) override {
        return std::string("the bytes are read-only");
    }
    std::optional<std::string> flush() override { return std::nullopt; }
    // Nobody else changes bytes the caller holds.
    ByteLockAttempt tryLockByte(std::uint64_t, LockKind, std::string&) override {
        return ByteLockAttempt::Taken;
    }
    void unlockByte(std::uint64_t) override {}

private:
    const char* data_;
    std::size_t size_;
};

std::unique_ptr<IndexStorage> openFile(const std::filesystem::path& path, bool writable) {
    std::string reason;
    auto storage = openIndexFile(path, writable, reason);
    if (!storage) {
        throw EDBEngineError("Index file " + path.string() + " cannot be opened" +
                             (writable ? " for writing" : "") + ": " + reason + ".");
    }
    return storage;
}

// The lock byte depends on the format: FoxProCdx has its own and any other format gets the MDX
// one.
std::uint64_t lockByteOf(IndexFormat format) {
    return format == IndexFormat::FoxProCdx ? kCdxLockByte : kMdxLockByte;
}

} // namespace

void throwDamaged(const std::string& name, const std::string& what) {
    throw EDBEngineError("Index file " + name + " is damaged: " + what + ".");
}

IndexPages::IndexPages(std::string name, std::unique_ptr<IndexStorage> storage, bool writable,
                       std::uint64_t lockByte)
    : name_(std::move(name)), storage_(std::move(storage)), writable_(writable),
      lockByte_(lockByte) {}

IndexPages::~IndexPages() = default;

IndexPages::Use::Use(IndexPages& pages) : pages_(pages) {
    pages_.storage_->beginUse();
}

IndexPages::Use::~Use() {
    pages_.storage_->endUse();
}

IndexPages::Lock::Lock(IndexPages& pages, LockKind kind) : pages_(pages) {
    // A nested lock only raises the count, and lockKind_ stays that of the outermost lock. A
    // shared lock inside an exclusive one is thus still exclusive, while an exclusive one inside a
    // shared one is refused, since the held byte lock doesn't cover a change.
    if (pages_.locks_ > 0) {
        if (kind == LockKind::Exclusive && pages_.lockKind_ == LockKind::Shared) {
            throw EDBEngineError("Index file " + pages_.name_ +
                                 ": a change was begun inside a read of it.");
        }
        ++pages_.locks_;
        return;
    }
    const std::string& name = pages_.name_;
    waitForLock(
        [&](std::string& reason) {
            return pages_.storage_->tryLockByte(pages_.lockByte_, kind, reason);
        },
        "Index file " + name + " is locked by another user" +
            (kind == LockKind::Exclusive ? " reading or changing it" : " changing it") +
            "; try again.",
        "Index file " + name + ": cannot lock it: ");
    // Recorded only once the wait has succeeded. If it throws, the count stays 0 and no destructor
    // runs for this Lock, so nothing is unlocked that was not taken.
    pages_.lockKind_ = kind;
    pages_.locks_ = 1;
}

IndexPages::Lock::~Lock() {
    if (--pages_.locks_ == 0) {
        pages_.storage_->unlockByte(pages_.lockByte_);
    }
}

std::shared_ptr<IndexPages> IndexPages::openForReading(const std::filesystem::path& path,
                                                       IndexFormat format) {
    // The constructor is private, so make_shared cannot reach it and the object is created with
    // new.
    return std::shared_ptr<IndexPages>(
        new IndexPages(path.string(), openFile(path, false), false, lockByteOf(format)));
}

std::shared_ptr<IndexPages>
IndexPages::openForWriting(const std::filesystem::path& path, IndexFormat format, bool syncBarriers,
                           std::function<void(std::uint64_t)> beforeWrite) {
    std::shared_ptr<IndexPages> pages(
        new IndexPages(path.string(), openFile(path, true), true, lockByteOf(format)));
    pages->syncBarriers_ = syncBarriers;
    pages->beforeWrite_ = std::move(beforeWrite);
    return pages;
}

std::shared_ptr<IndexPages> IndexPages::fromMemory(const void* data, std::size_t size,
                                                   std::string name) {
    // The lock byte of 0 is a filler, as MemoryStorage ignores the position it is given.
    return std::shared_ptr<IndexPages>(
        new IndexPages(std::move(name), std::make_unique<MemoryStorage>(data, size), false, 0));
}

std::uint64_t IndexPages::size() const {
    std::uint64_t size = storage_->size();
    // Staged writes can reach past the stored end, and later reads must accept those pages. A
    // staged barrier has offset 0 and no bytes, so it never raises the size.
    for (const Staged& write : staged_) {
        size = std::max<std::uint64_t>(size, write.offset + write.bytes.size());
    }
    return size;
}

std::string IndexPages::read(std::uint64_t offset, std::size_t length, const char* what) const {
    std::string bytes(length, '\0');
    readInto(offset, bytes.data(), length, what);
    return bytes;
}

void IndexPages::readInto(std::uint64_t offset, char* bytes, std::size_t length,
                          const char* what) const {
    const std::uint64_t total = size();
    if (offset > total || length > total - offset) {
        throwDamaged(name_, std::string(what) + " at offset " + std::to_string(offset) +
                                " lies beyond the end of the file (" + std::to_string(total) +
                                " bytes)");
    }
    // What the file holds; a staged write may have made it longer, its new pages being staged.
    const std::uint64_t inFile = storage_->size();
    // Only the part that the storage holds is read from it. With 1024 bytes stored and 512 staged
    // at 1024, a read of 512 at 768 takes 256 bytes from the storage, zeroes the other 256, then
    // copies the first 256 staged bytes over them.
    const std::size_t fromFile =
        offset >= inFile
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(length, inFile - offset));
    if (!storage_->readAt(offset, bytes, fromFile)) {
        throw EDBEngineError("Index file " + name_ + " cannot be read at offset " +
                             std::to_string(offset) + ".");
    }
    bytesRead_ += fromFile;
    // Past the file's end, only staged pages hold anything.
    std::memset(bytes + fromFile, 0, length - fromFile);
    // Writes are laid over in the order they were staged, so where two overlap the later one wins,
    // as it would in the file. A barrier gives an empty range and copies nothing.
    for (const Staged& write : staged_) {
        const std::uint64_t from = std::max(offset, write.offset);
        const std::uint64_t to = std::min(offset + length, write.offset + write.bytes.size());
        if (from < to) {
            std::memcpy(bytes + (from - offset), write.bytes.data() + (from - write.offset),
                        static_cast<std::size_t>(to - from));
        }
    }
}

void IndexPages::write(std::uint64_t offset, const std::string& bytes) {
    if (!writable_) {
        throw EDBEngineError("Index file " + name_ + " is open for reading only.");
    }
    if (staging_) {
        // An entry without bytes stands for a barrier in the list, so an empty write must be
        // dropped here or it would be replayed as a flush.
        if (!bytes.empty()) {
            staged_.push_back({offset, bytes});
        }
        return;
    }
    writeNow(offset, bytes);
}

void IndexPages::writeNow(std::uint64_t offset, const std::string& bytes) {
    if (beforeWrite_) {
        beforeWrite_(writes_);
    }
    if (auto failure = storage_->writeAt(offset, bytes.data(), bytes.size())) {
        throw EDBEngineError("Index file " + name_ + " cannot be written at offset " +
                             std::to_string(offset) + ": " + *failure + ".");
    }
    // Counts completed writes only; the hook above therefore sees 0 before the first one.
    ++writes_;
}

void IndexPages::barrier() {
    if (staging_) {
        staged_.push_back({});
        return;
    }
    barrierNow();
}

void IndexPages::barrierNow() {
    // Without syncBarriers_ a barrier does nothing, whether called directly or replayed from the
    // staged list.
    if (!syncBarriers_) {
        return;
    }
    if (auto failure = storage_->flush()) {
        throw EDBEngineError("Index file " + name_ + " cannot be flushed: " + *failure + ".");
    }
}

void IndexPages::beginStaging() {
    // Anything still staged from an earlier round is discarded, not written.
    staged_.clear();
    staging_ = true;
}

std::size_t IndexPages::stagedWrites() const {
    return static_cast<std::size_t>(std::count_if(
        staged_.begin(), staged_.end(), [](const Staged& write) { return !write.bytes.empty(); }));
}

void IndexPages::writeStaged() {
    // Staging ends and the list is emptied before the first write, so reads go to the storage
    // alone from here on. If a write or flush throws, the entries before it stay in the file and
    // the rest are forgotten; calling this again does not resume them.
    staging_ = false;
    std::vector<Staged> staged = std::move(staged_);
    staged_.clear();
    for (const Staged& write : staged) {
        if (write.bytes.empty()) {
            barrierNow();
        } else {
            writeNow(write.offset, write.bytes);
        }
    }
}

void IndexPages::dropStaged() {
    staging_ = false;
    staged_.clear();
}

} // namespace marbete::dbase::detail
