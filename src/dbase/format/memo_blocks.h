#pragma once
// The blocks of a memo file beside a table, over the file's bytes: .dbt (dBASE III: 512-byte
// blocks ending in 0x1A; dBASE IV: blocks that start with their length) or .fpt (FoxPro: block
// size in the header, each block with its type and length). Every block is checked against the
// bytes given.

#include <cstdint>
#include <optional>
#include <string_view>

namespace marbete::dbase::detail {

class MemoBlocks {
public:
    enum class Kind { DBase3, DBase4, FoxPro };

    // `data` holds the file's `size` bytes as they stand; the caller keeps them alive.
    MemoBlocks(const unsigned char* data, std::uint64_t size, Kind kind);

    // The stored bytes of block `block`; nothing when the block lies outside the file.
    std::optional<std::string_view> read(std::uint64_t block) const;

private:
    const unsigned char* data_;
    std::uint64_t size_;
    Kind kind_;
    std::uint64_t blockSize_ = 512;
};

} // namespace marbete::dbase::detail
