/*
 * Finds records by key prefix in stored order. The constructor packs the key's leading bytes into
 * a word and a mask once, and next() picks one of two compiled loops by that mask. No position is
 * kept between calls: to go on after a match, pass the index after it.
 */
#include "dbase/prefix_scan.h"

#include <algorithm>
#include <cstring>

namespace marbete::dbase::detail {
namespace {

constexpr std::size_t kWordLength = sizeof(std::uint64_t);

std::uint64_t wordAt(const unsigned char* bytes) {
    std::uint64_t word;
    // Copied, not cast: a field can start at any address, and a word read through a cast pointer
    // could be misaligned.
    std::memcpy(&word, bytes, kWordLength);
    return word;
}

// The loop of PrefixScan::next, with or without the word test: without it, no word is read.
template <bool kWordTest>
std::optional<std::size_t> firstFrom(const RecordArea& area, std::size_t offset,
                                     std::string_view key, std::uint64_t word, std::uint64_t mask,
                                     std::size_t from) {
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t length = key.size();
    const unsigned char first = k[0];
    const std::size_t recordLength = area.recordLength;
    const unsigned char* field = area.first + from * recordLength + offset;
    for (std::size_t i = from; i < area.count; ++i, field += recordLength) {
        if (*field != first) {
            continue;
        }
        if constexpr (kWordTest) {
            if ((wordAt(field) & mask) != word) {
                continue;
            }
        }
        // Going back `offset` bytes reaches the record's first byte, its deletion flag. The full
        // compare is still needed, as the word holds at most eight bytes of the key.
        if (field[-static_cast<std::ptrdiff_t>(offset)] != '*' &&
            std::memcmp(field, k, length) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

PrefixScan::PrefixScan(const RecordArea& area, std::size_t offset, std::string_view key)
    : area_(area), offset_(offset), key_(key) {
    // Offset 10 in records of 16 bytes: 18 > 16, so the mask stays 0.
    if (offset + kWordLength > area.recordLength) {
        return;
    }
    // Made with the byte order of the words read from the records.
    unsigned char word[kWordLength] = {};
    unsigned char mask[kWordLength] = {};
    // For the key "ABC" this is 3: the mask gets three 0xFF bytes, and the field's next five bytes
    // are ignored.
    const std::size_t held = std::min(key.size(), kWordLength);
    std::memcpy(word, key.data(), held);
    std::memset(mask, 0xFF, held);
    word_ = wordAt(word);
    mask_ = wordAt(mask);
}

std::optional<std::size_t> PrefixScan::next(std::size_t from) const {
    return mask_ != 0 ? firstFrom<true>(area_, offset_, key_, word_, mask_, from)
                      : firstFrom<false>(area_, offset_, key_, word_, mask_, from);
}

} // namespace marbete::dbase::detail
