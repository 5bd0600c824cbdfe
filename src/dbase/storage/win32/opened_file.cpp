/*
 * Opens the table's file for a stretch of use and closes it when the last overlapping use ends, so
 * that nested uses share one handle. beginUse() calls reopen() when no use is under way; reopen()
 * lets waitForLock() repeat openSameFile(), which tries the path first and the file's index
 * second. The count in uses_ and the handle in handle_ change together, so each beginUse() that
 * returns needs one endUse().
 */
#include "dbase/storage/win32/opened_file.h"

#include "core/error.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/storage/win32/system_text.h"

#include <winternl.h>

#include <utility>

namespace marbete::dbase::detail::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// NtQueryInformationFile's class for the file's index on its volume (FILE_INTERNAL_INFORMATION).
constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);

// The errors that mean nothing is at the path, as opposed to a file that is there but refuses to
// open. Only these let openSameFile() go on to the search by index.
bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::optional<std::uint64_t> fileIndexOf(HANDLE handle) {
    IO_STATUS_BLOCK status{};
    LARGE_INTEGER index{};
    if (!NT_SUCCESS(::NtQueryInformationFile(handle, &status, &index, sizeof index,
                                             kFileInternalInformation))) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(index.QuadPart);
}

OpenedFile::OpenedFile(std::filesystem::path path, std::string fileName, DWORD access,
                       std::optional<std::uint64_t> index)
    : path_(std::move(path)), fileName_(std::move(fileName)), access_(access), index_(index) {}

OpenedFile::~OpenedFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
    }
}

HANDLE OpenedFile::beginUse() {
    // For begin, begin, end, end the file is opened at the first call and closed at the fourth.
    // reopen() may throw, so it runs before the count rises: a failed opening leaves the count at
    // 0, and the next call tries again.
    if (uses_ == 0) {
        handle_ = reopen();
    }
    ++uses_;
    return handle_;
}

void OpenedFile::endUse() {
    if (uses_ > 0 && --uses_ == 0) {
        ::CloseHandle(handle_);
        // The destructor closes whatever handle_ holds, so a closed handle must not stay in it.
        handle_ = INVALID_HANDLE_VALUE;
    }
}

HANDLE openSameFile(const std::filesystem::path& path, DWORD access,
                    std::optional<std::uint64_t> index, DWORD& error) {
    HANDLE file = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (sameFile(fileIndexOf(file), index)) {
            return file;
        }
        ::CloseHandle(file);
    } else if (error = ::GetLastError(); !isMissing(error)) {
        // Something is at the path but will not open, for example because of a sharing violation.
        // That error goes to the caller as it is, since reopen() waits on it.
        return INVALID_HANDLE_VALUE;
    }
    // Renamed, or another file at the path: ours is looked for by its index, on the volume of
    // its folder.
    error = ERROR_FILE_NOT_FOUND;
    if (index) {
        // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. No access right is
        // asked for, as the handle merely tells OpenFileById which volume to search.
        HANDLE folder = ::CreateFileW(path.parent_path().c_str(), 0, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder != INVALID_HANDLE_VALUE) {
            FILE_ID_DESCRIPTOR id{};
            id.dwSize = sizeof id;
            id.Type = FileIdType;
            id.FileId.QuadPart = static_cast<LONGLONG>(*index);
            file = ::OpenFileById(folder, &id, access, kShareAll, nullptr, 0);
            ::CloseHandle(folder);
            if (file != INVALID_HANDLE_VALUE) {
                return file;
            }
        }
    }
    return INVALID_HANDLE_VALUE;
}

// A program that opened the table for itself (FoxPro's USE ... EXCLUSIVE, before a PACK) makes
// every other opening fail with a sharing violation until it closes the table: that is waited
// for as a lock is, then told as the table's exclusive use.
HANDLE OpenedFile::reopen() const {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Once an exclusive use was met, later openings try without patience, so a series of uses does
    // not wait the full time at each one. The first success restores the patience.
    const auto patience = exclusiveSeen_ ? std::chrono::milliseconds(0) : kLockPatience;
    waitForLock(
        [&](std::string& reason) {
            DWORD error = 0;
            file = openSameFile(path_, access_, index_, error);
            if (file != INVALID_HANDLE_VALUE) {
                exclusiveSeen_ = false;
                return ByteLockAttempt::Taken;
            }
            if (error == ERROR_SHARING_VIOLATION) {
                exclusiveSeen_ = true;
                return ByteLockAttempt::HeldByAnother;
            }
            if (isMissing(error)) {
                throw EDBEngineError("Table " + fileName_ +
                                     " is no longer there (another program removed or replaced "
                                     "it).");
            }
            reason = systemText(error);
            return ByteLockAttempt::Failed;
        },
        exclusiveUseMessage(fileName_), "Table " + fileName_ + ": cannot open it: ", patience);
    return file;
}

} // namespace marbete::dbase::detail::win32
