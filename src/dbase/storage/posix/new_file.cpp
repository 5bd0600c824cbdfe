// A new table file on POSIX systems: the handle is the file descriptor.

#include "dbase/storage/new_file.h"

#include "core/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace marbete::dbase::detail {
namespace {

// Writes a table under a temporary name and publishes it in one step. The constructor creates the
// temporary file, append and writeAt fill it, and place syncs, closes and names it, so all writing
// must come before place. The destructor removes the temporary name unless a rename has already
// used it up.
int descriptorOf(FileHandle handle) {
    return static_cast<int>(handle);
}

} // namespace

NewFile::NewFile(const std::filesystem::path& path, std::string fileName)
    : path_(path), fileName_(std::move(fileName)) {
    temporary_ = path;
    // Process 4321 writes a.dbf as a.dbf.new-4321, in the same folder because rename and link
    // cannot cross file systems.
    temporary_ += ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        refuse(std::strerror(errno));
    }
    handle_ = fd;
}

NewFile::~NewFile() {
    if (handle_ != kNoFile) {
        ::close(descriptorOf(handle_));
    }
    if (!placed_) {
        ::unlink(temporary_.c_str());
    }
}

void NewFile::append(const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(descriptorOf(handle_), data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            refuse(std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

// pwrite leaves the file position alone, so a later append still continues where the last one
// ended.
void NewFile::writeAt(std::uint64_t offset, const unsigned char* data, std::size_t size) {
    if (::pwrite(descriptorOf(handle_), data, size, static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(size)) {
        refuse(std::strerror(errno));
    }
}

void NewFile::place(bool replaceExisting) {
    if (::fsync(descriptorOf(handle_)) != 0) {
        refuse(std::strerror(errno));
    }
    ::close(descriptorOf(handle_));
    // Keeps the destructor from closing the descriptor a second time.
    handle_ = kNoFile;
    // rename replaces an existing file atomically; link fails with EEXIST instead, with no gap
    // between check and naming.
    int placed = replaceExisting ? ::rename(temporary_.c_str(), path_.c_str())
                                 : ::link(temporary_.c_str(), path_.c_str());
    int error = errno;
    // After link the file has both names, so placed_ stays false and the destructor unlinks the
    // temporary one.
    if (placed == 0 && replaceExisting) {
        placed_ = true;
    }
    if (placed != 0) {
        refuse(error == EEXIST ? "a file of that name exists" : std::strerror(error));
    }
}

} // namespace marbete::dbase::detail
