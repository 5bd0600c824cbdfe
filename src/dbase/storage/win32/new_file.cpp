// A new table file on Windows: the temporary file is written through its HANDLE and moved to its
// name with MoveFileExW, written through to the disk before the call returns.

#include "dbase/storage/new_file.h"

#include "core/error.h"
#include "dbase/storage/win32/system_text.h"

#include <algorithm>

namespace marbete::dbase::detail {
namespace {

HANDLE handleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

NewFile::NewFile(const std::filesystem::path& path, std::string fileName)
    : path_(path), fileName_(std::move(fileName)) {
    temporary_ = path;
    temporary_ += ".new-" + std::to_string(::GetCurrentProcessId());
    HANDLE file =
        ::CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        refuse(win32::systemText(::GetLastError()));
    }
    handle_ = reinterpret_cast<FileHandle>(file);
}

NewFile::~NewFile() {
    if (handle_ != kNoFile) {
        ::CloseHandle(handleOf(handle_));
    }
    if (!placed_) {
        ::DeleteFileW(temporary_.c_str());
    }
}

void NewFile::append(const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD written = 0;
        if (!::WriteFile(handleOf(handle_), data + done,
                         static_cast<DWORD>(std::min(size - done, win32::kMostAtOnce)), &written,
                         nullptr)) {
            refuse(win32::systemText(::GetLastError()));
        }
        done += written;
    }
}

// As pwrite() does, the write at an offset leaves where append() goes on unchanged (a write
// with an offset moves a synchronous handle's file pointer, so it is put back).
void NewFile::writeAt(std::uint64_t offset, const unsigned char* data, std::size_t size) {
    LARGE_INTEGER appendAt{};
    const LARGE_INTEGER here{};
    if (!::SetFilePointerEx(handleOf(handle_), here, &appendAt, FILE_CURRENT)) {
        refuse(win32::systemText(::GetLastError()));
    }
    OVERLAPPED where = win32::at(offset);
    DWORD written = 0;
    if (size > win32::kMostAtOnce ||
        !::WriteFile(handleOf(handle_), data, static_cast<DWORD>(size), &written, &where) ||
        written != size) {
        refuse(win32::systemText(::GetLastError()));
    }
    if (!::SetFilePointerEx(handleOf(handle_), appendAt, nullptr, FILE_BEGIN)) {
        refuse(win32::systemText(::GetLastError()));
    }
}

void NewFile::place(bool replaceExisting) {
    if (!::FlushFileBuffers(handleOf(handle_))) {
        refuse(win32::systemText(::GetLastError()));
    }
    ::CloseHandle(handleOf(handle_));
    handle_ = kNoFile;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(temporary_.c_str(), path_.c_str(), flags)) {
        const DWORD error = ::GetLastError();
        refuse(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                   ? "a file of that name exists"
                   : win32::systemText(error));
    }
    placed_ = true;
}

} // namespace marbete::dbase::detail
