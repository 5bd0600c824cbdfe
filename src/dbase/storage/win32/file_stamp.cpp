// File stamps on Windows. The file's number is the volume's serial number and the file index
// (st_ino is always 0 there); the path is opened with no access rights at all, and every sharing
// mode, so that asking never stands in the way of another program.

#include "dbase/storage/file_stamp.h"

#include <windows.h>

namespace marbete::dbase::detail {
namespace {

// FILETIME counts 100 ns from 1601; the stamp counts nanoseconds from 1970, as on POSIX systems.
constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;

} // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too, as stat() stamps folders.
    HANDLE file =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    const std::int64_t written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    return FileStamp{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     (written - kFrom1601To1970) * 100};
}

} // namespace marbete::dbase::detail
