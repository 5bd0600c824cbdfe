/*
 * Offers read-only access to an index held in a file or in memory behind one interface. The
 * factories pick the implementation, and the public read() checks the range against size() before
 * handing over to the protected readAt(). The implementations can therefore assume a range that
 * was inside the source when checked. Each call asks for the size afresh, so a file that grows is
 * seen at its new length.
 */
#include "dbase/index/index_source.h"

#include "core/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marbete::dbase::detail {
namespace {

// Owns the descriptor it is given and closes it on destruction; copying is disabled because two
// owners would close it twice.
class FileSource : public IndexSource {
public:
    FileSource(std::string name, int fd) : IndexSource(std::move(name)), fd_(fd) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override {
        struct stat st {};
        // When fstat fails the size is 0, which makes read() refuse any range that isn't empty.
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

protected:
    bool readAt(std::uint64_t offset, unsigned char* out, std::size_t length) const override {
        while (length > 0) {
            ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 means the end of the file came early, as when the file shrinks after
            // read() took its size. It must count as failure, or the loop would never finish.
            if (n <= 0) {
                return false;
            }
            out += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// Keeps only a pointer, so the caller's bytes must outlive this object.
class MemorySource : public IndexSource {
public:
    MemorySource(std::string name, const void* data, std::size_t size)
        : IndexSource(std::move(name)), data_(static_cast<const unsigned char*>(data)),
          size_(size) {}
    std::uint64_t size() const override { return size_; }

protected:
    bool readAt(std::uint64_t offset, unsigned char* out, std::size_t length) const override {
        // Skipped for zero bytes because data_ may be null then, which memcpy does not allow.
        if (length > 0) {
            std::memcpy(out, data_ + offset, length);
        }
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

} // namespace

void throwDamaged(const std::string& name, const std::string& what) {
    throw EDBEngineError("Index file " + name + " is damaged: " + what + ".");
}

std::shared_ptr<IndexSource> IndexSource::openFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EDBEngineError("Index file " + path.string() +
                             " cannot be opened: " + std::strerror(errno) + ".");
    }
    return std::make_shared<FileSource>(path.string(), fd);
}

std::shared_ptr<IndexSource> IndexSource::fromMemory(const void* data, std::size_t size,
                                                     std::string name) {
    return std::make_shared<MemorySource>(std::move(name), data, size);
}

std::vector<unsigned char> IndexSource::read(std::uint64_t offset, std::size_t length,
                                             const char* what) const {
    const std::uint64_t total = size();
    // Compares with the bytes left rather than adding offset and length, since that sum could wrap
    // for a huge offset read from a corrupt page.
    if (offset > total || length > total - offset) {
        throwDamaged(name_, std::string(what) + " at offset " + std::to_string(offset) +
                                " lies beyond the end of the file (" + std::to_string(total) +
                                " bytes)");
    }
    std::vector<unsigned char> bytes(length);
    if (!readAt(offset, bytes.data(), length)) {
        throw EDBEngineError("Index file " + name_ + " cannot be read at offset " +
                             std::to_string(offset) + ".");
    }
    return bytes;
}

} // namespace marbete::dbase::detail
