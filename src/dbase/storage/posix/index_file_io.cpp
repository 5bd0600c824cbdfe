// The index's file calls on POSIX systems.

#include "dbase/storage/index_storage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marbete::dbase::detail {
namespace {

// Gives an index positioned reads and writes, a flush and byte locks over one file descriptor.
// openIndexFile opens the file and passes the descriptor to the object, which closes it when
// destroyed. Reads and writes carry their own offsets, so no call depends on a file position left
// by another. Failures come back as return values, not exceptions.
class PosixIndexFile : public IndexStorage {
public:
    explicit PosixIndexFile(int fd) : fd_(fd) {}
    ~PosixIndexFile() override { ::close(fd_); }
    PosixIndexFile(const PosixIndexFile&) = delete;
    PosixIndexFile& operator=(const PosixIndexFile&) = delete;

    // A failed fstat gives 0, which the caller cannot tell from an empty file.
    std::uint64_t size() const override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

    // pread may deliver less than asked: if 512 bytes at 1024 bring 200, the next round asks for
    // 312 at 1224. An error or the end of the file before the last byte gives false, and out may
    // then be partly filled.
    bool readAt(std::uint64_t offset, char* out, std::size_t length) const override {
        while (length > 0) {
            const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            out += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Continues after a short write as readAt does. When an error text is returned, earlier rounds
    // may already have changed the file; nullopt means that all bytes were written.
    std::optional<std::string> writeAt(std::uint64_t offset, const char* bytes,
                                       std::size_t length) override {
        while (length > 0) {
            const ssize_t n = ::pwrite(fd_, bytes, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::string(std::strerror(errno));
            }
            bytes += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return std::nullopt;
    }

    std::optional<std::string> flush() override {
        if (::fdatasync(fd_) != 0) {
            return std::string(std::strerror(errno));
        }
        return std::nullopt;
    }

    ByteLockAttempt tryLockByte(std::uint64_t offset, LockKind kind, std::string& reason) override {
        // The qualification is needed because the member of the same name hides the free function,
        // which also takes its arguments in another order.
        return detail::tryLockByte(fd_, offset, reason, kind);
    }

    void unlockByte(std::uint64_t offset) override { detail::unlockByte(fd_, offset); }

private:
    int fd_;
};

} // namespace

std::unique_ptr<IndexStorage> openIndexFile(const std::filesystem::path& path, bool writable,
                                            std::string& reason) {
    // Without O_CREAT a missing file is a failure, reported through reason and a null result.
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<PosixIndexFile>(fd);
}

} // namespace marbete::dbase::detail
