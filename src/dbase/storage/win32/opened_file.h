#pragma once
// A table file on Windows from its opening to its closing, without a handle held in between.
//
// Windows lets no program put another file in the place of one that anybody holds open, even
// shared for deleting: FoxPro's PACK and the programs that rebuild a table and rename the new
// file over the old one failed with "Access denied" while this program had the table open. So
// what is kept is the file's path, the access it was opened with and which file it is (its index
// on the volume); each use opens it, the last use that ends closes it, and between uses other
// programs do with the file what they like. A use finds the file at its path, or, when another
// program renamed it or put another file at the path, by its index, as long as it exists.
//
// The storage's FileHandle (file_handle.h) is the address of one of these on Windows.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace marbete::dbase::detail::win32 {

class OpenedFile {
public:
    // `index` nothing when the system did not tell it.
    OpenedFile(std::filesystem::path path, std::string fileName, DWORD access,
               std::optional<std::uint64_t> index);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // The file's handle for a use, opened unless a use is under way. Throws EDBEngineError when
    // the file can be found nowhere, or cannot be opened (another program holds it for itself).
    HANDLE beginUse();
    void endUse();
    // The handle of the use under way.
    HANDLE handle() const { return handle_; }
    // Its index on the volume, as when it was opened.
    std::optional<std::uint64_t> index() const { return index_; }

private:
    HANDLE reopen() const;

    std::filesystem::path path_;
    std::string fileName_;
    DWORD access_;
    std::optional<std::uint64_t> index_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    int uses_ = 0;
    // An opening was refused for another program's exclusive use, and none has succeeded since:
    // the next ones try once without waiting (see MappedFile::beginUse).
    mutable bool exclusiveSeen_ = false;
};

// One use, for as long as the object lives.
class FileUse {
public:
    explicit FileUse(OpenedFile& file) : file_(file), handle_(file.beginUse()) {}
    ~FileUse() { file_.endUse(); }
    FileUse(const FileUse&) = delete;
    FileUse& operator=(const FileUse&) = delete;

    HANDLE handle() const { return handle_; }

private:
    OpenedFile& file_;
    HANDLE handle_;
};

// Which file `handle` is: its index on its volume (a query that needs no access right, and no
// look at the volume, which Wine answers slowly). Nothing when the system does not tell.
std::optional<std::uint64_t> fileIndexOf(HANDLE handle);

// The file at `path` if it is the one with `index` on the volume, else that file wherever it is
// now (found by its index from `path`'s folder); INVALID_HANDLE_VALUE when it cannot be opened,
// with the reason in `error` (ERROR_FILE_NOT_FOUND when it is nowhere). Opened with `access` and
// every sharing mode.
HANDLE openSameFile(const std::filesystem::path& path, DWORD access,
                    std::optional<std::uint64_t> index, DWORD& error);

// Whether two indexes name one file; an index the system did not tell matches any.
inline bool sameFile(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    return !a || !b || *a == *b;
}

} // namespace marbete::dbase::detail::win32
