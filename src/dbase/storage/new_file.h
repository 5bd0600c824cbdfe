#pragma once
// A table file being created: written under a temporary name beside its final one and given
// that name only when whole and on disk, so that no other program ever opens half a table. Left
// unplaced (a failure on the way), the temporary file is removed.

#include "dbase/storage/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace marbete::dbase::detail {

class NewFile {
public:
    // Failures throw EDBEngineError "Table <fileName> cannot be created: <why>."
    NewFile(const std::filesystem::path& path, std::string fileName);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void append(const unsigned char* data, std::size_t size);
    void writeAt(std::uint64_t offset, const unsigned char* data, std::size_t size);
    // Flushes the file and gives it its name: over a file of that name when `replaceExisting`,
    // else only when there is none.
    void place(bool replaceExisting);

private:
    [[noreturn]] void refuse(const std::string& why) const;

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::string fileName_;
    FileHandle handle_ = kNoFile;
    bool placed_ = false;
};

} // namespace marbete::dbase::detail
