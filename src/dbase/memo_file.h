#pragma once
// The memo file beside a table: .dbt (dBASE III: 512-byte blocks ending in 0x1A; dBASE IV:
// blocks that start with their length) or .fpt (FoxPro: block size in the header, each block
// with its type and length). Read only; every block is checked against the file's length.

#include "dbase/mapped_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marbete::dbase::detail {

class MemoFile {
public:
    enum class Kind { DBase3, DBase4, FoxPro };
    MemoFile(MappedFile file, Kind kind);

    // The stored bytes of block `block`; nothing when the block lies outside the file.
    std::optional<std::string_view> read(std::uint64_t block) const;

    const MappedFile& file() const { return file_; }
    MappedFile& file() { return file_; }

private:
    MappedFile file_;
    Kind kind_;
    std::uint64_t blockSize_ = 512;
};

} // namespace marbete::dbase::detail
