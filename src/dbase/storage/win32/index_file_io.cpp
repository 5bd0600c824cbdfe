// The index's file calls on Windows. As with the table (opened_file.h), no handle is held between
// calls: FoxPro's REINDEX and PACK, and the programs that rebuild an index beside it and rename
// the new file over the old one, need the index for themselves, and Windows lets nobody put a file
// in the place of one that another program holds open. Each call, or each use (a change to the
// index, IndexPages::Use), opens the file it was given, at its path or, when another program moved
// it, by its index on the volume; a file put in its place is told apart by the engine's stamps
// (file_stamp.h), which open a new reader for it.

#include "dbase/storage/index_storage.h"
#include "dbase/storage/win32/handle_lock.h"
#include "dbase/storage/win32/opened_file.h"
#include "dbase/storage/win32/system_text.h"

#include <algorithm>

namespace marbete::dbase::detail {
namespace {

// The handle of the use under way, or one opened for this call alone and closed when it ends.
class CallHandle {
public:
    CallHandle(HANDLE held, const std::filesystem::path& path, DWORD access,
               std::optional<std::uint64_t> index)
        : own_(held == INVALID_HANDLE_VALUE),
          handle_(own_ ? win32::openSameFile(path, access, index, error_) : held) {}
    ~CallHandle() {
        if (own_ && handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    CallHandle(const CallHandle&) = delete;
    CallHandle& operator=(const CallHandle&) = delete;

    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    DWORD error() const { return error_; }

private:
    bool own_;
    DWORD error_ = 0;
    HANDLE handle_;
};

class WindowsIndexFile : public IndexStorage {
public:
    WindowsIndexFile(std::filesystem::path path, DWORD access, std::optional<std::uint64_t> index)
        : path_(std::move(path)), access_(access), index_(index) {}
    ~WindowsIndexFile() override {
        if (held_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held_);
        }
    }
    WindowsIndexFile(const WindowsIndexFile&) = delete;
    WindowsIndexFile& operator=(const WindowsIndexFile&) = delete;

    // A use that cannot open the file leaves each call to open it, and to fail, for itself.
    void beginUse() override {
        if (uses_++ == 0) {
            held_ = win32::openSameFile(path_, access_, index_, heldError_);
        }
    }
    void endUse() override {
        if (uses_ > 0 && --uses_ == 0 && held_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held_);
            held_ = INVALID_HANDLE_VALUE;
        }
    }

    std::uint64_t size() const override {
        const CallHandle file(held_, path_, access_, index_);
        LARGE_INTEGER size{};
        return file.opened() && ::GetFileSizeEx(file.get(), &size)
                   ? static_cast<std::uint64_t>(size.QuadPart)
                   : 0;
    }

    bool readAt(std::uint64_t offset, char* out, std::size_t length) const override {
        const CallHandle file(held_, path_, access_, index_);
        if (!file.opened()) {
            return false;
        }
        while (length > 0) {
            OVERLAPPED where = win32::at(offset);
            DWORD done = 0;
            if (!::ReadFile(file.get(), out,
                            static_cast<DWORD>(std::min(length, win32::kMostAtOnce)), &done,
                            &where) ||
                done == 0) {
                return false;
            }
            out += done;
            offset += done;
            length -= done;
        }
        return true;
    }

    std::optional<std::string> writeAt(std::uint64_t offset, const char* bytes,
                                       std::size_t length) override {
        const CallHandle file(held_, path_, access_, index_);
        if (!file.opened()) {
            return win32::systemText(file.error());
        }
        while (length > 0) {
            OVERLAPPED where = win32::at(offset);
            DWORD done = 0;
            if (!::WriteFile(file.get(), bytes,
                             static_cast<DWORD>(std::min(length, win32::kMostAtOnce)), &done,
                             &where)) {
                return win32::systemText(::GetLastError());
            }
            if (done == 0) {
                return win32::systemText(ERROR_WRITE_FAULT);
            }
            bytes += done;
            offset += done;
            length -= done;
        }
        return std::nullopt;
    }

    // The system keeps what was written per file, not per handle: a handle of our own flushes it.
    std::optional<std::string> flush() override {
        const CallHandle file(held_, path_, access_, index_);
        if (!file.opened()) {
            return win32::systemText(file.error());
        }
        if (!::FlushFileBuffers(file.get())) {
            return win32::systemText(::GetLastError());
        }
        return std::nullopt;
    }

    // The lock is held by the handle of a use that lasts until the unlock.
    ByteLockAttempt tryLockByte(std::uint64_t offset, LockKind kind, std::string& reason) override {
        beginUse();
        if (held_ == INVALID_HANDLE_VALUE) {
            const DWORD error = heldError_;
            endUse();
            if (error == ERROR_SHARING_VIOLATION) {
                return ByteLockAttempt::HeldByAnother;
            }
            reason = win32::systemText(error);
            return ByteLockAttempt::Failed;
        }
        const ByteLockAttempt attempt = win32::lockByteOn(held_, offset, kind, reason);
        if (attempt != ByteLockAttempt::Taken) {
            endUse();
        }
        return attempt;
    }

    void unlockByte(std::uint64_t offset) override {
        win32::unlockByteOn(held_, offset);
        endUse();
    }

private:
    std::filesystem::path path_;
    DWORD access_;
    std::optional<std::uint64_t> index_;
    int uses_ = 0;
    HANDLE held_ = INVALID_HANDLE_VALUE;
    DWORD heldError_ = 0; // why the use's opening failed, when it did
};

} // namespace

std::unique_ptr<IndexStorage> openIndexFile(const std::filesystem::path& path, bool writable,
                                            std::string& reason) {
    const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
    HANDLE file =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = win32::systemText(::GetLastError());
        return nullptr;
    }
    const std::optional<std::uint64_t> index = win32::fileIndexOf(file);
    ::CloseHandle(file);
    return std::make_unique<WindowsIndexFile>(path, access, index);
}

} // namespace marbete::dbase::detail
