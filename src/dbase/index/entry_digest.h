#pragma once
// Digests of index entries (the record an entry names and its key's bytes), summed over a tag by
// the whole-index check: once over the tag's entries in key order, once over the records' own
// keys in stored order. The sum does not depend on the order, and two different sets of entries
// give the same sum by chance alone (about one in 2^64); equal sums and counts say the tag lists
// every record once under its key.
//
// Each 8 bytes of the key are folded apart from one another (the processor multiplies them side
// by side), and their sum is bound once to the record number. A walk through a .cdx leaf knows
// how many first bytes a key shares with the key before it and how many last bytes are fill:
// KeyDigests folds only the words between, which for long texts are a word or two of eight.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace marbete::dbase::detail {

// What a walk summed: the digests of the entries naming records up to the table's last, how
// many those were, how many entries were read in all, and whether some named a record past the
// table's end (another program's append caught half-way).
struct EntrySums {
    std::uint64_t digests = 0;
    std::size_t entries = 0;
    std::size_t read = 0;
    bool beyond = false;
};

namespace digest {

constexpr std::uint64_t mixed(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// One constant for each 8 bytes of a key (keys are at most 240 bytes), so that equal words at
// different places weigh differently.
constexpr std::size_t kWordPlaces = 32;
constexpr auto kPlaceConstants = [] {
    std::array<std::uint64_t, kWordPlaces> constants{};
    std::uint64_t x = 0x243f6a8885a308d3ULL;
    for (auto& c : constants) {
        x += 0x9e3779b97f4a7c15ULL;
        c = mixed(x);
    }
    return constants;
}();

// Both halves of a full product: every bit of the word reaches the result.
inline std::uint64_t foldedWord(std::uint64_t word, std::size_t place) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(word ^ kPlaceConstants[place % kWordPlaces]) *
        0x9fb21c651e98df25ULL;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// The key's word at `place`: its bytes from 8 * place on, eight or up to the key's end, the
// first lowest.
[[gnu::always_inline]] inline std::uint64_t wordAt(std::string_view key, std::size_t place) {
    const std::size_t from = place * 8;
    std::uint64_t word = 0;
    if (key.size() - from >= 8) {
        std::memcpy(&word, key.data() + from, 8);
        return word;
    }
    // The last bytes, read as one word (a read of a few bytes into a word stalls).
    const auto left = static_cast<unsigned>(key.size() - from);
    if (key.size() >= 8) {
        std::memcpy(&word, key.data() + key.size() - 8, 8);
        return word >> (8 * (8 - left));
    }
    for (unsigned i = 0; i < left; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(key[from + i])} << (8 * i);
    }
    return word;
}

constexpr std::size_t wordsIn(std::size_t keyLength) {
    return (keyLength + 7) / 8;
}

// The key's sum bound to the record: a full product with an odd number that differs for every
// record, both halves kept. One multiply per entry, which a million entries notice.
inline std::uint64_t withRecord(std::uint64_t keySum, std::uint32_t record) {
    const std::uint64_t odd = (static_cast<std::uint64_t>(record) * 0xd6e8feb86659fd93ULL) << 1 | 1;
    const unsigned __int128 product =
        static_cast<unsigned __int128>(keySum + 0x8ebc6af09c88c6e3ULL) * odd;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

} // namespace digest

// The digest of the entry naming `record` under `key`.
inline std::uint64_t entryDigest(std::uint32_t record, std::string_view key) {
    std::uint64_t sum = key.size();
    const std::size_t words = digest::wordsIn(key.size());
    for (std::size_t place = 0; place < words; ++place) {
        sum += digest::foldedWord(digest::wordAt(key, place), place);
    }
    return digest::withRecord(sum, record);
}

// The same digests of keys of one length given one after another, each folding only the words
// that differ from the key given before it. The words hold the key's bytes as wordAt() reads
// them on a processor that keeps the lowest byte first.
class KeyDigests {
public:
    KeyDigests(std::size_t keyLength, char fill)
        : length_(keyLength < kLongest ? keyLength : kLongest), words_(digest::wordsIn(length_)) {
        char fills[kLongest];
        std::memset(fills, fill, sizeof fills);
        const std::string_view all(fills, length_);
        for (std::size_t place = 0; place < words_; ++place) {
            fillBefore_[place + 1] =
                fillBefore_[place] + digest::foldedWord(digest::wordAt(all, place), place);
        }
        const std::size_t lastBytes = length_ - 8 * (words_ == 0 ? 0 : words_ - 1);
        lastMask_ = lastBytes >= 8 ? ~0ULL : (std::uint64_t{1} << (8 * lastBytes)) - 1;
    }

    // The digest of `record` under the key whose bytes `words` holds, eight to a word from the
    // lowest (bytes past keyLength() may be anything). Its first `shared` bytes are those of the
    // key given before it (0 for a key after no other, or after another walk's) and its last
    // `filled` bytes are the fill byte.
    std::uint64_t next(std::uint32_t record, const std::uint64_t* words, std::size_t shared,
                       std::size_t filled) {
        const std::size_t from = shared / 8;
        const std::size_t to = digest::wordsIn(length_ - filled);
        // Words of the key before past its last folded one were fill; this key shares them.
        if (from > folded_) {
            before_[from] = before_[folded_] + fillBefore_[from] - fillBefore_[folded_];
        }
        std::uint64_t running = before_[from];
        for (std::size_t place = from; place < to; ++place) {
            const std::uint64_t word = words[place] & (place + 1 == words_ ? lastMask_ : ~0ULL);
            running += digest::foldedWord(word, place);
            before_[place + 1] = running;
        }
        folded_ = to;
        return digest::withRecord(length_ + running + fillBefore_[words_] - fillBefore_[to],
                                  record);
    }

private:
    static constexpr std::size_t kLongest = 8 * digest::kWordPlaces;

    std::size_t length_;
    std::size_t words_;
    std::array<std::uint64_t, digest::kWordPlaces + 1> fillBefore_{}; // fill words before [p]
    std::array<std::uint64_t, digest::kWordPlaces + 1> before_{};     // the last key's, before [p]
    std::size_t folded_ = 0;         // before_ holds places up to this one
    std::uint64_t lastMask_ = ~0ULL; // the bytes of the last word that are the key's
};

} // namespace marbete::dbase::detail
