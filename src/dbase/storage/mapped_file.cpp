// What a mapped table file does the same on every system; the system's calls are in
// posix/mapped_file.cpp and win32/mapped_file.cpp.

#include "dbase/storage/mapped_file.h"

#include "core/error.h"

#include <cstring>
#include <utility>

namespace marbete::dbase::detail {

// Moves the ownership of a table's bytes between objects and decides when a file must be mapped
// again. Bytes from memory have no handle and are not owned, so their length is fixed and the
// caller's buffer must outlive the object. For a file, followGrowth and followShrink compare the
// system's length with the mapped size and leave the remapping to map, while readAt goes to the
// file instead of the mapping.
MappedFile MappedFile::fromMemory(const void* data, std::size_t size) {
    MappedFile file;
    file.data_ = static_cast<const unsigned char*>(data);
    file.size_ = size;
    return file;
}

// The source is left without handle, bytes or counts, so its destructor neither unmaps nor closes
// what now belongs here.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), writable_(other.writable_),
      owned_(std::exchange(other.owned_, false)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)), stale_(other.stale_),
      views_(std::exchange(other.views_, 0)), uses_(std::exchange(other.uses_, 0)),
      exclusiveSeen_(other.exclusiveSeen_), fileName_(std::move(other.fileName_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping and handle go before the assignments below overwrite the only record of
        // them.
        unmap();
        closeFile();
        handle_ = std::exchange(other.handle_, kNoFile);
        writable_ = other.writable_;
        owned_ = std::exchange(other.owned_, false);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        stale_ = other.stale_;
        views_ = std::exchange(other.views_, 0);
        uses_ = std::exchange(other.uses_, 0);
        exclusiveSeen_ = other.exclusiveSeen_;
        fileName_ = std::move(other.fileName_);
    }
    return *this;
}

MappedFile::~MappedFile() {
    unmap();
    closeFile();
}

std::size_t MappedFile::followGrowth(const std::string& fileName) {
    if (handle_ == kNoFile) {
        return size_;
    }
    std::size_t length = systemLength(fileName);
    // A file that shrank is left to followShrink, which the table calls where it counts its
    // records again: a map made shorter here would hold fewer records than were counted in it.
    if (length > size_) {
        map(length, fileName);
    }
    return length;
}

std::size_t MappedFile::length(const std::string& fileName) const {
    return handle_ == kNoFile ? size_ : systemLength(fileName);
}

bool MappedFile::followShrink(const std::string& fileName) {
    if (handle_ == kNoFile) {
        return false;
    }
    std::size_t length = systemLength(fileName);
    // With 1000 bytes mapped, a length of 900 maps again and 1200 does not, unless the mapping is
    // stale.
    if (length >= size_ && !stale_) {
        return false;
    }
    map(length, fileName);
    return true;
}

void MappedFile::readAt(std::uint64_t offset, void* into, std::size_t length,
                        const std::string& fileName) const {
    auto* out = static_cast<unsigned char*>(into);
    if (handle_ == kNoFile) {
        // Subtracting avoids a sum that could wrap: of 100 bytes, offset 90 leaves 10, so a length
        // of 20 throws.
        if (offset > size_ || length > size_ - offset) {
            throw EDBEngineError("Table " + fileName + " is shorter than expected.");
        }
        std::memcpy(out, data_ + offset, length);
        return;
    }
    readFromFile(offset, out, length, fileName);
}

} // namespace marbete::dbase::detail
