// The index's file calls on Windows: shared for reading, writing and deleting, as the table's
// file is, so that other programs go on updating and rebuilding the index beside us.

#include "dbase/storage/index_storage.h"
#include "dbase/storage/win32/system_text.h"

#include <algorithm>

namespace marbete::dbase::detail {
namespace {

class WindowsIndexFile : public IndexStorage {
public:
    explicit WindowsIndexFile(HANDLE file) : file_(file) {}
    ~WindowsIndexFile() override { ::CloseHandle(file_); }
    WindowsIndexFile(const WindowsIndexFile&) = delete;
    WindowsIndexFile& operator=(const WindowsIndexFile&) = delete;

    std::uint64_t size() const override {
        LARGE_INTEGER size{};
        return ::GetFileSizeEx(file_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }

    bool readAt(std::uint64_t offset, char* out, std::size_t length) const override {
        while (length > 0) {
            OVERLAPPED where = win32::at(offset);
            DWORD done = 0;
            if (!::ReadFile(file_, out, static_cast<DWORD>(std::min(length, win32::kMostAtOnce)),
                            &done, &where) ||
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
        while (length > 0) {
            OVERLAPPED where = win32::at(offset);
            DWORD done = 0;
            if (!::WriteFile(file_, bytes, static_cast<DWORD>(std::min(length, win32::kMostAtOnce)),
                             &done, &where)) {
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

    std::optional<std::string> flush() override {
        if (!::FlushFileBuffers(file_)) {
            return win32::systemText(::GetLastError());
        }
        return std::nullopt;
    }

private:
    HANDLE file_;
};

} // namespace

std::unique_ptr<IndexStorage> openIndexFile(const std::filesystem::path& path, bool writable,
                                            std::string& reason) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = win32::systemText(::GetLastError());
        return nullptr;
    }
    return std::make_unique<WindowsIndexFile>(file);
}

} // namespace marbete::dbase::detail
