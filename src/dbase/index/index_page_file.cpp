/*
 * Wraps one file descriptor, opened on construction and closed on destruction, with positioned
 * reads and writes that either complete in full or throw. Reads are checked against the file's
 * current length first, while writes are not and may extend the file. The write count is handed to
 * the caller's hook before a write and goes up only after it.
 */
#include "dbase/index/index_page_file.h"

#include "core/error.h"
#include "dbase/index/index_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marbete::dbase::detail {

IndexPageFile::IndexPageFile(const std::filesystem::path& path, bool syncBarriers,
                             std::function<void(std::uint64_t)> beforeWrite)
    : name_(path.string()), syncBarriers_(syncBarriers), beforeWrite_(std::move(beforeWrite)) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        throw EDBEngineError("Index file " + name_ +
                             " cannot be opened for writing: " + std::strerror(errno) + ".");
    }
}

IndexPageFile::~IndexPageFile() {
    ::close(fd_);
}

std::uint64_t IndexPageFile::size() const {
    // A failed fstat counts as length 0, so a later read of one or more bytes is reported as lying
    // past the end.
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string IndexPageFile::read(std::uint64_t offset, std::size_t length, const char* what) const {
    const std::uint64_t total = size();
    // Testing the offset first keeps the subtraction from wrapping. With 1024 bytes, offset 1000
    // and length 100, only 24 remain and the read is refused.
    if (offset > total || length > total - offset) {
        throwDamaged(name_, std::string(what) + " at offset " + std::to_string(offset) +
                                " lies beyond the end of the file (" + std::to_string(total) +
                                " bytes)");
    }
    std::string bytes(length, '\0');
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so the loop resumes at offset + done; an
    // interrupted call is retried.
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EDBEngineError("Index file " + name_ + " cannot be read at offset " +
                                 std::to_string(offset) + ".");
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

void IndexPageFile::write(std::uint64_t offset, const std::string& bytes) {
    if (beforeWrite_) {
        beforeWrite_(writes_);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EDBEngineError("Index file " + name_ + " cannot be written at offset " +
                                 std::to_string(offset) + ": " + std::strerror(errno) + ".");
        }
        done += static_cast<std::size_t>(n);
    }
    // A write that throws isn't counted, though part of its bytes may already be in the file.
    ++writes_;
}

void IndexPageFile::barrier() {
    if (syncBarriers_ && ::fdatasync(fd_) != 0) {
        throw EDBEngineError("Index file " + name_ + " cannot be flushed: " + std::strerror(errno) +
                             ".");
    }
}

} // namespace marbete::dbase::detail
