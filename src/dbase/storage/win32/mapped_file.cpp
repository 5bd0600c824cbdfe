// The mapped table file on Windows: the handle is the file's HANDLE, opened with every sharing
// mode so that other programs keep appending to, replacing and renaming the file while we hold
// it; the map is a read-only view of a file mapping made from that handle.

#include "dbase/storage/mapped_file.h"

#include "core/error.h"
#include "dbase/storage/win32/system_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace marbete::dbase::detail {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void failed(const std::string& fileName, const std::string& doing, DWORD error) {
    throw EDBEngineError("Table " + fileName + ": cannot " + doing + ": " +
                         win32::systemText(error) + ".");
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool isFolder(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE openPath(const std::filesystem::path& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::size_t lengthOf(HANDLE file, const std::string& fileName) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        failed(fileName, "read its size", ::GetLastError());
    }
    return static_cast<std::size_t>(size.QuadPart);
}

} // namespace

MappedFile MappedFile::open(const std::filesystem::path& path, bool readOnly,
                            const std::string& fileName) {
    MappedFile file;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!readOnly) {
        handle = openPath(path, GENERIC_READ | GENERIC_WRITE);
        file.writable_ = handle != INVALID_HANDLE_VALUE;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD writeError = ::GetLastError();
        // A file we may not write (read-only attribute, rights, a write-protected medium, or
        // another program that shares it for reading only) is opened for reading.
        if (!readOnly && writeError != ERROR_ACCESS_DENIED && writeError != ERROR_WRITE_PROTECT &&
            writeError != ERROR_SHARING_VIOLATION) {
            if (isMissing(writeError)) {
                throw EDBEngineError("Table " + fileName + " does not exist.");
            }
            failed(fileName, "open it", writeError);
        }
        handle = openPath(path, GENERIC_READ);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (isMissing(error)) {
                throw EDBEngineError("Table " + fileName + " does not exist.");
            }
            if (error == ERROR_ACCESS_DENIED) {
                // Windows opens no folder as a file: this is how one shows.
                if (isFolder(path)) {
                    throw EDBEngineError("Table " + fileName + " is a folder, not a table file.");
                }
                throw EDBEngineError("Table " + fileName + " cannot be read: permission denied.");
            }
            failed(fileName, "open it", error);
        }
    }
    file.handle_ = reinterpret_cast<FileHandle>(handle);
    file.owned_ = true;
    file.map(lengthOf(handle, fileName), fileName);
    return file;
}

// The new view is made before the old one goes: when mapping fails, the old one stays, with the
// size that the records were counted by, and stale, so that the next check tries again. The
// mapping object is closed at once: the view keeps it alive. An empty file has no view (Windows
// maps no empty file).
void MappedFile::map(std::size_t length, const std::string& fileName) {
    const unsigned char* at = nullptr;
    if (length > 0) {
        const auto size = static_cast<std::uint64_t>(length);
        HANDLE mapping = ::CreateFileMappingW(handleOf(handle_), nullptr, PAGE_READONLY,
                                              static_cast<DWORD>(size >> 32),
                                              static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
        if (mapping == nullptr) {
            const DWORD error = ::GetLastError();
            stale_ = true;
            failed(fileName, "map it into memory", error);
        }
        void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, length);
        const DWORD error = ::GetLastError();
        ::CloseHandle(mapping);
        if (view == nullptr) {
            stale_ = true;
            failed(fileName, "map it into memory", error);
        }
        at = static_cast<const unsigned char*>(view);
    }
    unmap();
    data_ = at;
    size_ = length;
    stale_ = false;
}

std::size_t MappedFile::systemLength(const std::string& fileName) const {
    return lengthOf(handleOf(handle_), fileName);
}

void MappedFile::closeFile() {
    if (handle_ != kNoFile) {
        ::CloseHandle(handleOf(handle_));
        handle_ = kNoFile;
    }
}

void MappedFile::unmap() {
    if (owned_ && data_ != nullptr) {
        // A view the read guard found gone was replaced by zeros of our own (mapped_read_guard.h):
        // those are freed, not unmapped.
        if (!::UnmapViewOfFile(data_)) {
            ::VirtualFree(const_cast<unsigned char*>(data_), 0, MEM_RELEASE);
        }
    }
    if (owned_) {
        data_ = nullptr;
        size_ = 0;
    }
}

// Which file: the volume's serial number and the file's index on it, for the open handle and
// for what the path names now (opened with no access rights and every sharing mode, so that
// asking disturbs nobody).
MappedFile::AtPath MappedFile::whatIsAt(const std::filesystem::path& path,
                                        const std::string& fileName) const {
    if (handle_ == kNoFile) {
        return AtPath::Same;
    }
    BY_HANDLE_FILE_INFORMATION open{};
    if (!::GetFileInformationByHandle(handleOf(handle_), &open)) {
        failed(fileName, "read its size", ::GetLastError());
    }
    HANDLE named = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A file deleted while others hold it open keeps its name until the last one closes it,
        // but can no longer be opened: it is gone all the same.
        if (isMissing(error) || error == ERROR_DELETE_PENDING) {
            return AtPath::Missing;
        }
        failed(fileName, "find it", error);
    }
    BY_HANDLE_FILE_INFORMATION now{};
    const BOOL known = ::GetFileInformationByHandle(named, &now);
    const DWORD error = ::GetLastError();
    ::CloseHandle(named);
    if (!known) {
        failed(fileName, "find it", error);
    }
    return now.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
                   now.nFileIndexHigh == open.nFileIndexHigh &&
                   now.nFileIndexLow == open.nFileIndexLow
               ? AtPath::Same
               : AtPath::Replaced;
}

void MappedFile::readAt(std::uint64_t offset, void* into, std::size_t length,
                        const std::string& fileName) const {
    auto* out = static_cast<unsigned char*>(into);
    if (handle_ == kNoFile) {
        if (offset > size_ || length > size_ - offset) {
            throw EDBEngineError("Table " + fileName + " is shorter than expected.");
        }
        std::memcpy(out, data_ + offset, length);
        return;
    }
    while (length > 0) {
        OVERLAPPED where = win32::at(offset);
        DWORD done = 0;
        if (!::ReadFile(handleOf(handle_), out,
                        static_cast<DWORD>(std::min(length, win32::kMostAtOnce)), &done, &where)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_HANDLE_EOF) {
                failed(fileName, "read it", error);
            }
            done = 0;
        }
        if (done == 0) {
            throw EDBEngineError("Table " + fileName + " is shorter than expected.");
        }
        out += done;
        offset += done;
        length -= done;
    }
}

void MappedFile::writeAt(std::uint64_t offset, const void* from, std::size_t length,
                         const std::string& fileName) const {
    const auto* in = static_cast<const unsigned char*>(from);
    while (length > 0) {
        OVERLAPPED where = win32::at(offset);
        DWORD done = 0;
        if (!::WriteFile(handleOf(handle_), in,
                         static_cast<DWORD>(std::min(length, win32::kMostAtOnce)), &done, &where)) {
            failed(fileName, "write it", ::GetLastError());
        }
        if (done == 0) {
            failed(fileName, "write it", ERROR_WRITE_FAULT);
        }
        in += done;
        offset += done;
        length -= done;
    }
}

// FlushFileBuffers writes the file's metadata as well as its data: there is no lighter call.
void MappedFile::flush(const std::string& fileName) const {
    if (!::FlushFileBuffers(handleOf(handle_))) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_FUNCTION) {
            failed(fileName, "flush it to disk", error);
        }
    }
}

} // namespace marbete::dbase::detail
