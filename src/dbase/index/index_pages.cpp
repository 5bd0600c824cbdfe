#include "dbase/index/index_pages.h"

#include "core/error.h"
#include "dbase/storage/index_storage.h"

#include <cstring>

namespace marbete::dbase::detail {
namespace {

class MemoryStorage : public IndexStorage {
public:
    MemoryStorage(const void* data, std::size_t size)
        : data_(static_cast<const char*>(data)), size_(size) {}

    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, char* out, std::size_t length) const override {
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

} // namespace

void throwDamaged(const std::string& name, const std::string& what) {
    throw EDBEngineError("Index file " + name + " is damaged: " + what + ".");
}

IndexPages::IndexPages(std::string name, std::unique_ptr<IndexStorage> storage, bool writable)
    : name_(std::move(name)), storage_(std::move(storage)), writable_(writable) {}

IndexPages::~IndexPages() = default;

IndexPages::Use::Use(IndexPages& pages) : pages_(pages) {
    pages_.storage_->beginUse();
}

IndexPages::Use::~Use() {
    pages_.storage_->endUse();
}

std::shared_ptr<IndexPages> IndexPages::openForReading(const std::filesystem::path& path) {
    return std::shared_ptr<IndexPages>(new IndexPages(path.string(), openFile(path, false), false));
}

std::shared_ptr<IndexPages>
IndexPages::openForWriting(const std::filesystem::path& path, bool syncBarriers,
                           std::function<void(std::uint64_t)> beforeWrite) {
    std::shared_ptr<IndexPages> pages(new IndexPages(path.string(), openFile(path, true), true));
    pages->syncBarriers_ = syncBarriers;
    pages->beforeWrite_ = std::move(beforeWrite);
    return pages;
}

std::shared_ptr<IndexPages> IndexPages::fromMemory(const void* data, std::size_t size,
                                                   std::string name) {
    return std::shared_ptr<IndexPages>(
        new IndexPages(std::move(name), std::make_unique<MemoryStorage>(data, size), false));
}

std::uint64_t IndexPages::size() const {
    return storage_->size();
}

std::string IndexPages::read(std::uint64_t offset, std::size_t length, const char* what) const {
    const std::uint64_t total = size();
    if (offset > total || length > total - offset) {
        throwDamaged(name_, std::string(what) + " at offset " + std::to_string(offset) +
                                " lies beyond the end of the file (" + std::to_string(total) +
                                " bytes)");
    }
    std::string bytes(length, '\0');
    if (!storage_->readAt(offset, bytes.data(), length)) {
        throw EDBEngineError("Index file " + name_ + " cannot be read at offset " +
                             std::to_string(offset) + ".");
    }
    return bytes;
}

void IndexPages::write(std::uint64_t offset, const std::string& bytes) {
    if (!writable_) {
        throw EDBEngineError("Index file " + name_ + " is open for reading only.");
    }
    if (beforeWrite_) {
        beforeWrite_(writes_);
    }
    if (auto failure = storage_->writeAt(offset, bytes.data(), bytes.size())) {
        throw EDBEngineError("Index file " + name_ + " cannot be written at offset " +
                             std::to_string(offset) + ": " + *failure + ".");
    }
    ++writes_;
}

void IndexPages::barrier() {
    if (!syncBarriers_) {
        return;
    }
    if (auto failure = storage_->flush()) {
        throw EDBEngineError("Index file " + name_ + " cannot be flushed: " + *failure + ".");
    }
}

} // namespace marbete::dbase::detail
