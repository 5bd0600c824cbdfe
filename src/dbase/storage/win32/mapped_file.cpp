// The mapped table file on Windows. Nothing stays open between uses (win32/opened_file.h): the
// handle_ is our OpenedFile, each call opens the file for as long as it needs it, and the map is
// a read-only view of a file mapping made only while a read holds it (mapped_file.h).

#include "dbase/storage/mapped_file.h"

#include "core/error.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/storage/win32/opened_file.h"
#include "dbase/storage/win32/system_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace marbete::dbase::detail {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

win32::OpenedFile& openedFile(FileHandle handle) {
    return *reinterpret_cast<win32::OpenedFile*>(handle);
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

// A read-only view of the first `size` bytes of `file`; the mapping object goes at once (the view
// keeps it alive). An empty file has none (Windows maps no empty file). A file now shorter than
// `size` cannot be mapped so far: zeros of that length stand in for the view, `whole` turns
// false, and the read that wanted it is to fail.
const unsigned char* newView(HANDLE file, std::size_t size, const std::string& fileName,
                             bool& whole) {
    whole = true;
    if (size == 0) {
        return nullptr;
    }
    const auto length = static_cast<std::uint64_t>(size);
    HANDLE mapping =
        ::CreateFileMappingW(file, nullptr, PAGE_READONLY, static_cast<DWORD>(length >> 32),
                             static_cast<DWORD>(length & 0xFFFFFFFFu), nullptr);
    DWORD error = ::GetLastError();
    if (mapping != nullptr) {
        void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
        error = ::GetLastError();
        ::CloseHandle(mapping);
        if (view != nullptr) {
            return static_cast<const unsigned char*>(view);
        }
    }
    if (lengthOf(file, fileName) >= size) {
        failed(fileName, "map it into memory", error);
    }
    void* zeros = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
    if (zeros == nullptr) {
        failed(fileName, "map it into memory", ::GetLastError());
    }
    whole = false;
    return static_cast<const unsigned char*>(zeros);
}

// A view, or the zeros that stand in for one (put there by newView, or by the read guard in
// place of a view found gone: mapped_read_guard.h): those are freed, not unmapped.
void freeView(const unsigned char* view) {
    if (view != nullptr && !::UnmapViewOfFile(view)) {
        ::VirtualFree(const_cast<unsigned char*>(view), 0, MEM_RELEASE);
    }
}

} // namespace

// A program that has the table for itself (FoxPro's USE ... EXCLUSIVE) refuses every opening with
// a sharing violation: that is waited for as a lock is, then told as the table's exclusive use.
MappedFile MappedFile::open(const std::filesystem::path& path, bool readOnly,
                            const std::string& fileName) {
    MappedFile file;
    HANDLE handle = INVALID_HANDLE_VALUE;
    auto attempt = [&](std::string&) {
        if (!readOnly) {
            handle = openPath(path, GENERIC_READ | GENERIC_WRITE);
            file.writable_ = handle != INVALID_HANDLE_VALUE;
        }
        if (handle != INVALID_HANDLE_VALUE) {
            return ByteLockAttempt::Taken;
        }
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
        if (handle != INVALID_HANDLE_VALUE) {
            return ByteLockAttempt::Taken;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return ByteLockAttempt::HeldByAnother;
        }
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
    };
    waitForLock(attempt, exclusiveUseMessage(fileName), "Table " + fileName + ": cannot open it: ");
    LARGE_INTEGER length{};
    const BOOL measured = ::GetFileSizeEx(handle, &length);
    const DWORD error = ::GetLastError();
    const std::optional<std::uint64_t> index = win32::fileIndexOf(handle);
    ::CloseHandle(handle);
    if (!measured) {
        failed(fileName, "read its size", error);
    }
    file.handle_ = reinterpret_cast<FileHandle>(
        new win32::OpenedFile(std::filesystem::absolute(path), fileName,
                              file.writable_ ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, index));
    file.owned_ = true;
    file.fileName_ = fileName;
    file.map(static_cast<std::size_t>(length.QuadPart), fileName);
    return file;
}

// No view is made here: a view keeps other programs from cutting the file shorter or renaming a
// file over it, so it exists only while a read holds it (holdView). Here the file's length is
// taken for the next view; one held meanwhile follows at once.
void MappedFile::map(std::size_t length, const std::string&) {
    freeView(data_);
    data_ = nullptr;
    size_ = length;
    stale_ = false;
    if (views_ > 0) {
        const win32::FileUse use(openedFile(handle_));
        bool whole = true;
        data_ = newView(use.handle(), size_, fileName_, whole);
        stale_ = !whole;
    }
}

void MappedFile::beginUse() {
    if (owned_) {
        openedFile(handle_).beginUse();
    }
}

void MappedFile::endUse() {
    if (owned_) {
        openedFile(handle_).endUse();
    }
}

// The file stays open for as long as the view is held: one use from here to releaseView.
bool MappedFile::holdView() {
    if (!owned_) {
        return true; // bytes held by the caller
    }
    if (views_ > 0) {
        ++views_;
        return !stale_;
    }
    win32::OpenedFile& file = openedFile(handle_);
    const HANDLE handle = file.beginUse();
    bool whole = true;
    try {
        data_ = newView(handle, size_, fileName_, whole);
    } catch (...) {
        file.endUse();
        throw;
    }
    ++views_;
    stale_ = !whole;
    return whole;
}

void MappedFile::releaseView() {
    if (owned_ && views_ > 0 && --views_ == 0) {
        freeView(data_);
        data_ = nullptr;
        openedFile(handle_).endUse();
    }
}

std::size_t MappedFile::systemLength(const std::string& fileName) const {
    const win32::FileUse use(openedFile(handle_));
    return lengthOf(use.handle(), fileName);
}

void MappedFile::closeFile() {
    if (handle_ != kNoFile) {
        delete &openedFile(handle_);
        handle_ = kNoFile;
    }
}

void MappedFile::unmap() {
    if (owned_) {
        freeView(data_);
        data_ = nullptr;
        size_ = 0;
    }
}

// Which file: its index on the volume, as when it was opened and for what the path names now
// (opened with no access rights and every sharing mode, so that asking disturbs nobody). A file
// at the path is taken to be on the volume of the path's folder, as ours was.
MappedFile::AtPath MappedFile::whatIsAt(const std::filesystem::path& path,
                                        const std::string& fileName) const {
    if (handle_ == kNoFile) {
        return AtPath::Same;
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
    const std::optional<std::uint64_t> now = win32::fileIndexOf(named);
    ::CloseHandle(named);
    return win32::sameFile(now, openedFile(handle_).index()) ? AtPath::Same : AtPath::Replaced;
}

void MappedFile::readFromFile(std::uint64_t offset, unsigned char* out, std::size_t length,
                              const std::string& fileName) const {
    const win32::FileUse use(openedFile(handle_));
    while (length > 0) {
        OVERLAPPED where = win32::at(offset);
        DWORD done = 0;
        if (!::ReadFile(use.handle(), out, static_cast<DWORD>(std::min(length, win32::kMostAtOnce)),
                        &done, &where)) {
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
    const win32::FileUse use(openedFile(handle_));
    while (length > 0) {
        OVERLAPPED where = win32::at(offset);
        DWORD done = 0;
        if (!::WriteFile(use.handle(), in, static_cast<DWORD>(std::min(length, win32::kMostAtOnce)),
                         &done, &where)) {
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
    const win32::FileUse use(openedFile(handle_));
    if (!::FlushFileBuffers(use.handle())) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_FUNCTION) {
            failed(fileName, "flush it to disk", error);
        }
    }
}

} // namespace marbete::dbase::detail
