#pragma once
// What a path names now: which file (the device and the file's number on it) and what it holds as
// far as the system tells without reading it (size and modification time). Other programs update
// and rebuild index files while a table is open; comparing stamps tells the engine when what it
// read is stale.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace marbete::dbase::detail {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool sameFile(const FileStamp& other) const {
        return device == other.device && file == other.file;
    }
    bool sameContents(const FileStamp& other) const {
        return sameFile(other) && size == other.size &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

// Nothing when the path names no file.
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

} // namespace marbete::dbase::detail
