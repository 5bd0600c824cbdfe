// The mapped table file on POSIX systems: the handle is the file descriptor.

#include "dbase/storage/mapped_file.h"

#include "core/error.h"
#include "dbase/storage/byte_lock.h"
#include "dbase/storage/lock_wait.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace marbete::dbase::detail {
namespace {

std::string systemText(int error) {
    return std::strerror(error);
}

[[noreturn]] void failed(const std::string& fileName, const std::string& doing, int error) {
    throw EDBEngineError("Table " + fileName + ": cannot " + doing + ": " + systemText(error) +
                         ".");
}

std::size_t lengthOf(int fd, const std::string& fileName) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failed(fileName, "read its size", errno);
    }
    if (S_ISDIR(st.st_mode)) {
        throw EDBEngineError("Table " + fileName + " is a folder, not a table file.");
    }
    return static_cast<std::size_t>(st.st_size);
}

int descriptorOf(FileHandle handle) {
    return static_cast<int>(handle);
}

} // namespace

MappedFile MappedFile::open(const std::filesystem::path& path, bool readOnly,
                            const std::string& fileName) {
    MappedFile file;
    int fd = -1;
    if (!readOnly) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        file.writable_ = fd >= 0;
    }
    if (fd < 0) {
        int writeError = errno;
        if (!readOnly && writeError != EACCES && writeError != EROFS && writeError != EPERM &&
            writeError != ETXTBSY && writeError != EISDIR) {
            if (writeError == ENOENT) {
                throw EDBEngineError("Table " + fileName + " does not exist.");
            }
            failed(fileName, "open it", writeError);
        }
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (error == ENOENT) {
                throw EDBEngineError("Table " + fileName + " does not exist.");
            }
            if (error == EACCES) {
                throw EDBEngineError("Table " + fileName + " cannot be read: permission denied.");
            }
            failed(fileName, "open it", error);
        }
    }
    file.handle_ = fd;
    file.owned_ = true;
    file.fileName_ = fileName;
    file.map(lengthOf(fd, fileName), fileName);
    return file;
}

// The descriptor stays open and the mapping lasts until the next remapping, and another program
// truncates or renames over the file whether it is open and mapped or not. What a use adds is the
// shared-use mark (flock), taken by the outermost use and dropped by it, so that no
// FoxPro-compatible program has the table for itself (to PACK or REINDEX it) while we read or
// write it, and that between our calls it can.
void MappedFile::beginUse() {
    if (handle_ == kNoFile) {
        return;
    }
    if (uses_ == 0) {
        try {
            waitForLock([&](std::string& reason) { return tryMarkSharedUse(handle_, reason); },
                        exclusiveUseMessage(fileName_),
                        "Table " + fileName_ + ": cannot mark it in use: ",
                        exclusiveSeen_ ? std::chrono::milliseconds(0) : kLockPatience);
        } catch (const LockRefused&) {
            exclusiveSeen_ = true;
            throw;
        }
        exclusiveSeen_ = false;
    }
    ++uses_;
}

void MappedFile::endUse() {
    if (handle_ == kNoFile || uses_ == 0) {
        return;
    }
    if (--uses_ == 0) {
        unmarkSharedUse(handle_);
    }
}

bool MappedFile::holdView() {
    return true;
}

void MappedFile::releaseView() {}

// The new mapping is made before the old one goes: when mapping fails, the old one stays, with
// the size that the records were counted by, and stale, so that the next check tries again.
void MappedFile::map(std::size_t length, const std::string& fileName) {
    const unsigned char* at = nullptr;
    if (length > 0) {
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptorOf(handle_), 0);
        if (mapped == MAP_FAILED) {
            const int error = errno;
            stale_ = true;
            failed(fileName, "map it into memory", error);
        }
        at = static_cast<const unsigned char*>(mapped);
    }
    unmap();
    data_ = at;
    size_ = length;
    stale_ = false;
}

std::size_t MappedFile::systemLength(const std::string& fileName) const {
    return lengthOf(descriptorOf(handle_), fileName);
}

void MappedFile::closeFile() {
    if (handle_ != kNoFile) {
        ::close(descriptorOf(handle_));
        handle_ = kNoFile;
    }
}

void MappedFile::unmap() {
    if (owned_ && data_ != nullptr) {
        ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    if (owned_) {
        data_ = nullptr;
        size_ = 0;
    }
}

MappedFile::AtPath MappedFile::whatIsAt(const std::filesystem::path& path,
                                        const std::string& fileName) const {
    if (handle_ == kNoFile) {
        return AtPath::Same;
    }
    struct stat open {};
    if (::fstat(descriptorOf(handle_), &open) != 0) {
        failed(fileName, "read its size", errno);
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return AtPath::Missing;
        }
        failed(fileName, "find it", errno);
    }
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? AtPath::Same
                                                                      : AtPath::Replaced;
}

void MappedFile::readFromFile(std::uint64_t offset, unsigned char* out, std::size_t length,
                              const std::string& fileName) const {
    while (length > 0) {
        ssize_t n = ::pread(descriptorOf(handle_), out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failed(fileName, "read it", errno);
        }
        if (n == 0) {
            throw EDBEngineError("Table " + fileName + " is shorter than expected.");
        }
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
}

void MappedFile::writeAt(std::uint64_t offset, const void* from, std::size_t length,
                         const std::string& fileName) const {
    const auto* in = static_cast<const unsigned char*>(from);
    while (length > 0) {
        ssize_t n = ::pwrite(descriptorOf(handle_), in, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failed(fileName, "write it", errno);
        }
        in += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
}

void MappedFile::flush(const std::string& fileName) const {
    if (::fdatasync(descriptorOf(handle_)) != 0 && errno != EINVAL) {
        failed(fileName, "flush it to disk", errno);
    }
}

} // namespace marbete::dbase::detail
