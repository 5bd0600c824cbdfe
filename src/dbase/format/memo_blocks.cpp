/*
 * Finds the text of one memo inside file bytes already in memory and returns a view into them,
 * copying nothing. The constructor settles the block size once, from the header where the kind
 * keeps it there. read() turns a block number into an offset with that size, then finds the text's
 * end by a stored length or an end mark.
 */
#include "dbase/format/memo_blocks.h"

#include "dbase/format/byte_order.h"

#include <cstring>

namespace marbete::dbase::detail {
namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr unsigned char kDBase4BlockMark[] = {0xFF, 0xFF, 0x08, 0x00};

} // namespace

MemoBlocks::MemoBlocks(const unsigned char* data, std::uint64_t size, Kind kind)
    : data_(data), size_(size), kind_(kind) {
    const unsigned char* d = data_;
    if (size_ < 32) {
        return;
    }
    if (kind_ == Kind::FoxPro) {
        blockSize_ = std::uint64_t(d[6]) << 8 | d[7];
    } else if (kind_ == Kind::DBase4) {
        blockSize_ = std::uint64_t(d[20]) | std::uint64_t(d[21]) << 8;
    }
    // read() divides by blockSize_, so zero must not remain.
    if (blockSize_ == 0) {
        blockSize_ = 512;
    }
}

std::optional<std::string_view> MemoBlocks::read(std::uint64_t block) const {
    const unsigned char* d = data_;
    const std::uint64_t size = size_;
    // Comparing with the quotient keeps block * blockSize_ from overflowing and start from passing
    // size.
    if (block == 0 || block > size / blockSize_) {
        return std::nullopt;
    }
    std::uint64_t start = block * blockSize_;
    if (start < kHeaderBytes && kind_ != Kind::FoxPro) {
        return std::nullopt;
    }
    const auto* at = reinterpret_cast<const char*>(d + start);
    std::uint64_t left = size - start;
    if (kind_ == Kind::FoxPro) {
        if (left < 8) {
            return std::nullopt;
        }
        std::uint64_t length = be32(d + start + 4);
        return length <= left - 8 ? std::optional(std::string_view(at + 8, length)) : std::nullopt;
    }
    if (left >= 8 && std::memcmp(d + start, kDBase4BlockMark, 4) == 0) {
        std::uint64_t length = le32(d + start + 4);
        // The stored length includes the 8 bytes of mark and length: 20 means 12 bytes of text.
        if (length < 8 || length > left) {
            return std::nullopt;
        }
        return std::string_view(at + 8, length - 8);
    }
    std::string_view rest(at, left);
    // Without an end mark, npos makes substr() return everything left.
    auto end = rest.find('\x1A');
    return rest.substr(0, end);
}

} // namespace marbete::dbase::detail
