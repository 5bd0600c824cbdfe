// Pages of a FoxPro compact index (.cdx), for the searches, the writer and the checker; the
// layout is described in cdx_file.h. Pages lie after the file's first header, on 512-byte
// boundaries. A leaf is written with the narrowest bit fields that hold its record numbers and
// key length, as FoxPro does. The file's free page list starts at offset 4 of the file's first
// header (0 when empty); a free page holds the next one's offset in its first four bytes.

#include "dbase/format/byte_order.h"
#include "dbase/index/tree_pages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace marbete::dbase::detail {
namespace {

constexpr std::uint64_t kPageSize = 512;
constexpr std::uint64_t kFirstPage = 1024;
constexpr std::size_t kLeafHeader = 24;
constexpr std::size_t kBranchHeader = 12;

std::uint64_t link(std::uint64_t stored) {
    return stored == 0xFFFFFFFF ? kNoPage : stored;
}
std::uint32_t storedLink(std::uint64_t offset) {
    return offset == kNoPage ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset);
}

// Copies and fills of a few bytes, done eight at a time: a call per key of the library's
// memcpy, or the processor's string copy a compiler puts in its place, costs more than the
// bytes. Both may write up to seven bytes past `n` (the caller leaves room), and the copy reads
// as far past `from`.
constexpr std::size_t kSpill = 8;
constexpr std::size_t kLongestKey = 240;

void copyShort(char* to, const char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
    }
}

void fillShort(char* to, char byte, std::size_t n) {
    const std::uint64_t word = 0x0101010101010101ULL * static_cast<unsigned char>(byte);
    for (std::size_t i = 0; i < n; i += 8) {
        std::memcpy(to + i, &word, 8);
    }
}

// A word's lowest `n` bytes, all of it from 8 on.
std::uint64_t lowBytes(std::size_t n) {
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

unsigned bitWidth(std::uint64_t value) {
    return static_cast<unsigned>(std::bit_width(value));
}

class CdxTreePages : public TreePages {
public:
    CdxTreePages(std::shared_ptr<IndexPages> file, std::uint64_t headerOffset,
                 std::size_t keyLength, const PageKeys& keys)
        : TreePages(std::move(file), keys), headerOffset_(headerOffset), keyLength_(keyLength),
          fill_(keys.fill) {}

    TreeNode read(std::uint64_t offset) const override {
        TreeNode node;
        readInto(offset, node);
        return node;
    }

    void readInto(std::uint64_t offset, TreeNode& node) const override {
        read(offset, node, nullptr);
    }

    void readLeafInto(std::uint64_t offset, TreeNode& node, LeafEntries& leaf) const override {
        read(offset, node, &leaf);
    }

    bool fits(const TreeNode& node) const override { return encode(node, false).has_value(); }

    void write(std::uint64_t offset, const TreeNode& node, bool root) override {
        auto page = encode(node, root);
        if (!page) {
            throwDamaged(file().name(), "a page would overflow"); // the tree code never asks
        }
        file().write(offset, *page);
    }

    std::uint64_t root() const override {
        return getLe(file().read(headerOffset_, 4, "a tag header"), 0, 4);
    }
    void setRoot(std::uint64_t offset) override {
        std::string bytes(4, '\0');
        putLe(bytes, 0, offset, 4);
        file().write(headerOffset_, bytes);
    }

    std::uint64_t allocate() override {
        const std::uint64_t head = freeHead();
        if (head != 0) {
            const std::string page = file().read(head, kPageSize, "a free page");
            setFreeHead(getLe(page, 0, 4));
            return head;
        }
        const std::uint64_t end = (file().size() + kPageSize - 1) / kPageSize * kPageSize;
        file().write(end, std::string(kPageSize, '\0')); // the page exists before anything uses it
        return end;
    }

    void release(std::uint64_t offset) override {
        std::string page(kPageSize, '\0');
        putLe(page, 0, freeHead(), 4);
        file().write(offset, page);
        setFreeHead(offset);
    }

    std::vector<std::uint64_t> freePages() const override {
        std::vector<std::uint64_t> pages;
        const std::uint64_t limit = file().size() / kPageSize;
        for (std::uint64_t at = freeHead(); at != 0;) {
            if (at % kPageSize != 0 || at < kFirstPage || at + kPageSize > file().size() ||
                pages.size() > limit) {
                throwDamaged(file().name(),
                             "its free page list is broken at offset " + std::to_string(at));
            }
            pages.push_back(at);
            at = getLe(file().read(at, 4, "a free page"), 0, 4);
        }
        return pages;
    }

    bool hasSiblingLinks() const override { return true; }
    bool branchKeysHaveRecords() const override { return true; }
    std::uint64_t pageSize() const override { return kPageSize; }

private:
    [[noreturn]] void damaged(std::uint64_t offset, const std::string& what) const {
        throwDamaged(file().name(), "the page at offset " + std::to_string(offset) + " " + what);
    }

    std::uint64_t freeHead() const {
        const std::uint64_t head = getLe(file().read(4, 4, "the file header"), 0, 4);
        return head == 0xFFFFFFFF ? 0 : head;
    }
    void setFreeHead(std::uint64_t offset) {
        std::string bytes(4, '\0');
        putLe(bytes, 0, offset, 4);
        file().write(4, bytes);
    }

    // How a leaf page packs its entries: each a little-endian number of `entryBytes` bytes
    // holding the record number, then the count of bytes shared with the key before, then the
    // count of trailing fill bytes dropped; the keys' other bytes stacked down from the page's
    // end.
    struct LeafLayout {
        std::uint64_t recordMask;
        unsigned duplicateMask, trailingMask, recordBits, duplicateBits;
        std::size_t entryBytes;
        std::uint64_t entryMask;

        struct Entry {
            std::uint32_t record;
            std::size_t duplicates, trailing;
        };
        // `bytes` has room for a read of eight bytes from any entry.
        Entry entry(const char* bytes, std::size_t i) const {
            const std::uint64_t packed =
                le64(reinterpret_cast<const unsigned char*>(bytes + kLeafHeader + i * entryBytes)) &
                entryMask;
            return {
                static_cast<std::uint32_t>(packed & recordMask),
                static_cast<std::size_t>((packed >> recordBits) & duplicateMask),
                static_cast<std::size_t>((packed >> (recordBits + duplicateBits)) & trailingMask)};
        }
    };

    LeafLayout leafLayout(const char* bytes, std::size_t count, std::uint64_t offset) const {
        const std::string_view page(bytes, kPageSize);
        LeafLayout layout{};
        layout.recordMask = getLe(page, 14, 4);
        layout.duplicateMask = static_cast<unsigned char>(page[18]);
        layout.trailingMask = static_cast<unsigned char>(page[19]);
        layout.recordBits = static_cast<unsigned char>(page[20]);
        layout.duplicateBits = static_cast<unsigned char>(page[21]);
        const unsigned trailingBits = static_cast<unsigned char>(page[22]);
        layout.entryBytes = static_cast<unsigned char>(page[23]);
        if (layout.entryBytes == 0 || layout.entryBytes > 8 ||
            layout.recordBits + layout.duplicateBits + trailingBits > layout.entryBytes * 8 ||
            layout.recordBits > 32 || kLeafHeader + count * layout.entryBytes > kPageSize) {
            damaged(offset, "has an impossible leaf layout");
        }
        layout.entryMask = layout.entryBytes == 8
                               ? ~std::uint64_t{0}
                               : (std::uint64_t{1} << (8 * layout.entryBytes)) - 1;
        return layout;
    }

    // The bytes of entry `i`'s key that the page holds, checked against the key's length and
    // the room left above the entries: how many, taken off `keyEnd`, where they now start.
    std::size_t freshBytes(const LeafLayout& layout, const LeafLayout::Entry& e, std::size_t i,
                           std::size_t count, std::size_t& keyEnd, std::uint64_t offset) const {
        if ((i == 0 && e.duplicates > 0) || e.duplicates + e.trailing > keyLength_) {
            damaged(offset, "has a key that does not fit its length");
        }
        const std::size_t fresh = keyLength_ - e.duplicates - e.trailing;
        if (fresh > keyEnd - (kLeafHeader + count * layout.entryBytes)) {
            damaged(offset, "has keys that overrun its entries");
        }
        keyEnd -= fresh;
        return fresh;
    }

    // The page at `offset` into `bytes` (with kSpill bytes of room after it) and `node`'s fields;
    // a branch's entries too. Returns whether it is a leaf, whose entries it leaves to the
    // caller, and their count.
    bool readPage(std::uint64_t offset, TreeNode& node, char* bytes, std::size_t& count) const {
        if (offset % kPageSize != 0 || offset < kFirstPage) {
            damaged(offset, "is not a page");
        }
        file().readInto(offset, bytes, kPageSize, "an index page");
        std::memset(bytes + kPageSize, 0, kSpill);
        const std::string_view page(bytes, kPageSize);
        const auto attributes = static_cast<unsigned>(getLe(page, 0, 2));
        count = static_cast<std::size_t>(getLe(page, 2, 2));
        if (attributes > 7) { // 1 root, 2 leaf; Visual FoxPro also sets 4
            damaged(offset, "has unknown attributes " + std::to_string(attributes));
        }
        node.leaf = (attributes & 2) != 0;
        node.extraAttributes = attributes & 4;
        node.left = link(getLe(page, 4, 4));
        node.right = link(getLe(page, 8, 4));
        if (node.leaf) {
            return true;
        }
        if (kBranchHeader + count * (keyLength_ + 8) > kPageSize) {
            damaged(offset, "claims " + std::to_string(count) + " keys, more than it can hold");
        }
        node.entries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t e = kBranchHeader + i * (keyLength_ + 8);
            TreeEntry& entry = node.entries[i];
            entry.key.assign(page, e, keyLength_);
            entry.record = getBe(page, e + keyLength_);
            entry.child = getBe(page, e + keyLength_ + 4);
            entry.hasKey = true;
        }
        return false;
    }

    // The page at `offset` into `node`; a leaf's entries into `leaf` instead, when given.
    void read(std::uint64_t offset, TreeNode& node, LeafEntries* leaf) const {
        char bytes[kPageSize + kSpill];
        std::size_t count = 0;
        if (!readPage(offset, node, bytes, count)) {
            return;
        }
        if (leaf) {
            node.entries.clear();
            readLeaf(bytes, count, offset, *leaf);
            return;
        }
        LeafEntries entries;
        readLeaf(bytes, count, offset, entries);
        // The node's entries are written over: their keys keep their room.
        node.entries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            TreeEntry& entry = node.entries[i];
            entry.key.assign(entries.key(i));
            entry.record = entries.records[i];
            entry.child = 0;
            entry.hasKey = true;
        }
    }

    // A leaf's entries, each key built from the one before it (a leaf keeps only what differs
    // from the key before, and drops trailing fill bytes). `bytes` is the page with kSpill
    // bytes of room after it.
    void readLeaf(const char* bytes, std::size_t count, std::uint64_t offset,
                  LeafEntries& leaf) const {
        const LeafLayout layout = leafLayout(bytes, count, offset);
        leaf.keyLength = keyLength_;
        leaf.records.resize(count);
        leaf.shared.resize(count);
        leaf.keys.resize(count * keyLength_ + kSpill);
        std::size_t keyEnd = kPageSize; // the keys' bytes are stacked down from the page's end
        for (std::size_t i = 0; i < count; ++i) {
            const LeafLayout::Entry e = layout.entry(bytes, i);
            const std::size_t fresh = freshBytes(layout, e, i, count, keyEnd, offset);
            // In order, so that each spill is written over by what follows it.
            char* key = leaf.keys.data() + i * keyLength_;
            copyShort(key, key - keyLength_, e.duplicates);
            copyShort(key + e.duplicates, bytes + keyEnd, fresh);
            fillShort(key + keyLength_ - e.trailing, fill_, e.trailing);
            leaf.records[i] = e.record;
            leaf.shared[i] = static_cast<std::uint16_t>(e.duplicates);
        }
    }

    bool sumsLeaves() const override { return keyLength_ <= kLongestKey; }

    // A leaf's entries summed as they are read, one key kept as words and changed in place:
    // only the words holding bytes the page gives for a key are written, whole (a word read
    // back soon after a narrower write to it stalls the processor), its order is told by the
    // first byte it does not share with the key before, and only the words it changed are
    // folded.
    void sumLeafInto(std::uint64_t offset, TreeNode& node, std::uint32_t lastRecord,
                     KeyDigests& digests, std::string& last, EntrySums& sums) const override {
        static_assert(std::endian::native == std::endian::little,
                      "a key's words hold its bytes from the lowest");
        char bytes[kPageSize + kSpill];
        std::size_t count = 0;
        if (!readPage(offset, node, bytes, count)) {
            return;
        }
        node.entries.clear();
        const LeafLayout layout = leafLayout(bytes, count, offset);
        const std::size_t length = keyLength_;
        const std::uint64_t fillWord = 0x0101010101010101ULL * static_cast<unsigned char>(fill_);
        // The key before, then each key in turn; bytes past `length` are fill.
        std::array<std::uint64_t, kLongestKey / 8 + 1> words;
        words.fill(fillWord);
        const bool afterAnother = !last.empty();
        if (afterAnother) {
            std::memcpy(words.data(), last.data(), length);
        }
        std::size_t keptEnd = length; // bytes of the key from here on are fill
        const bool byBytes = comparedByBytes(pageKeys().encoding);
        const bool descending = pageKeys().descending;
        std::size_t keyEnd = kPageSize;
        // Summed here, and added to `sums` once.
        std::uint64_t summed = 0;
        std::size_t entries = 0;
        bool beyond = false;
        for (std::size_t i = 0; i < count; ++i) {
            const LeafLayout::Entry e = layout.entry(bytes, i);
            const std::size_t fresh = freshBytes(layout, e, i, count, keyEnd, offset);
            const std::size_t shared = e.duplicates;
            const std::size_t end = length - e.trailing;
            if (e.record == 0) {
                recordNumberZero(*this, offset);
            }
            // Keys sharing every byte are equal; otherwise the first byte not shared tells
            // their order, unless it is equal too (a writer may share fewer bytes than it
            // could), when the whole keys are compared.
            if ((i > 0 || afterAnother) && shared < length) {
                const auto was =
                    static_cast<unsigned char>(words[shared / 8] >> (8 * (shared % 8)));
                const auto now = static_cast<unsigned char>(shared < end ? bytes[keyEnd] : fill_);
                if (!byBytes || was == now) {
                    char before[kLongestKey];
                    char built[kLongestKey];
                    std::memcpy(before, words.data(), length);
                    std::memcpy(built, before, shared);
                    std::memcpy(built + shared, bytes + keyEnd, fresh);
                    std::memset(built + end, fill_, e.trailing);
                    if (compare({before, length}, {built, length}) > 0) {
                        keysOutOfOrder(*this, offset);
                    }
                } else if ((now < was) != descending) {
                    keysOutOfOrder(*this, offset);
                }
            }
            // From the first word not shared to the last holding bytes of this key or of the
            // last: the kept bytes below `shared`, the page's up to `end`, fill after.
            const std::size_t wordsChanged = (std::max(end, keptEnd) + 7) / 8;
            for (std::size_t place = shared / 8; place < wordsChanged; ++place) {
                const std::size_t at = 8 * place;
                const std::uint64_t keptMask = lowBytes(shared > at ? shared - at : 0);
                const std::uint64_t heldMask = lowBytes(end > at ? end - at : 0);
                std::uint64_t word = (words[place] & keptMask) | (fillWord & ~heldMask);
                if ((heldMask & ~keptMask) != 0) {
                    // The page's bytes for this word lie `at - shared` from where the key's
                    // begin, which may be before them.
                    std::uint64_t held;
                    std::memcpy(&held, bytes + keyEnd + at - shared, 8);
                    word |= held & heldMask & ~keptMask;
                }
                words[place] = word;
            }
            keptEnd = end;
            const std::uint64_t digest = digests.next(e.record, words.data(), shared, e.trailing);
            if (e.record > lastRecord) {
                beyond = true;
                continue;
            }
            summed += digest;
            ++entries;
        }
        sums.digests += summed;
        sums.entries += entries;
        sums.read += count;
        sums.beyond = sums.beyond || beyond;
        if (count > 0) {
            last.resize(length);
            std::memcpy(last.data(), words.data(), length);
        }
    }

    std::optional<std::string> encode(const TreeNode& node, bool root) const {
        std::string page(kPageSize, '\0');
        const unsigned attributes =
            (node.leaf ? 2U : 0U) | (root ? 1U : 0U) | (node.leaf ? node.extraAttributes : 0U);
        putLe(page, 0, attributes, 2);
        putLe(page, 2, node.entries.size(), 2);
        putLe(page, 4, storedLink(node.left), 4);
        putLe(page, 8, storedLink(node.right), 4);
        if (!node.leaf) {
            if (kBranchHeader + node.entries.size() * (keyLength_ + 8) > kPageSize) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < node.entries.size(); ++i) {
                const TreeEntry& entry = node.entries[i];
                const std::size_t e = kBranchHeader + i * (keyLength_ + 8);
                page.replace(e, keyLength_, entry.key);
                putBe(page, e + keyLength_, entry.record);
                putBe(page, e + keyLength_ + 4, static_cast<std::uint32_t>(entry.child));
            }
            return page;
        }
        std::uint32_t highest = 1;
        for (const TreeEntry& entry : node.entries) {
            highest = std::max(highest, entry.record);
        }
        const unsigned countBits = bitWidth(keyLength_);
        const unsigned needed = bitWidth(highest) + 2 * countBits;
        const std::size_t entryBytes = (needed + 7) / 8;
        const unsigned recordBits =
            std::min<unsigned>(32, static_cast<unsigned>(entryBytes * 8) - 2 * countBits);
        putLe(page, 14, recordBits == 32 ? 0xFFFFFFFFULL : (1ULL << recordBits) - 1, 4);
        page[18] = page[19] = static_cast<char>((1U << countBits) - 1);
        page[20] = static_cast<char>(recordBits);
        page[21] = page[22] = static_cast<char>(countBits);
        page[23] = static_cast<char>(entryBytes);
        std::size_t keyEnd = kPageSize;
        const std::size_t entriesEnd = kLeafHeader + node.entries.size() * entryBytes;
        if (entriesEnd > kPageSize) {
            return std::nullopt;
        }
        std::size_t previousPlain = 0; // bytes of the previous key before its dropped tail
        const std::string* previous = nullptr;
        for (std::size_t i = 0; i < node.entries.size(); ++i) {
            const std::string& key = node.entries[i].key;
            std::size_t trailing = 0;
            while (trailing < keyLength_ && key[keyLength_ - 1 - trailing] == fill_) {
                ++trailing;
            }
            // Shared bytes stop where the previous key's dropped tail begins: readers rebuild
            // that tail from the fill byte, not from the key.
            std::size_t duplicates = 0;
            if (previous) {
                const std::size_t limit = std::min(previousPlain, keyLength_ - trailing);
                while (duplicates < limit && key[duplicates] == (*previous)[duplicates]) {
                    ++duplicates;
                }
            }
            const std::size_t fresh = keyLength_ - duplicates - trailing;
            if (keyEnd - fresh < entriesEnd || keyEnd < fresh) {
                return std::nullopt;
            }
            keyEnd -= fresh;
            page.replace(keyEnd, fresh, key, duplicates, fresh);
            const std::uint64_t packed =
                node.entries[i].record | static_cast<std::uint64_t>(duplicates) << recordBits |
                static_cast<std::uint64_t>(trailing) << (recordBits + countBits);
            putLe(page, kLeafHeader + i * entryBytes, packed, static_cast<int>(entryBytes));
            previous = &key;
            previousPlain = keyLength_ - trailing;
        }
        putLe(page, 12, keyEnd - entriesEnd, 2);
        return page;
    }

    std::uint64_t headerOffset_;
    std::size_t keyLength_;
    char fill_;
};

} // namespace

std::unique_ptr<TreePages> cdxTreePages(std::shared_ptr<IndexPages> file,
                                        std::uint64_t headerOffset, std::size_t keyLength,
                                        const PageKeys& keys) {
    return std::make_unique<CdxTreePages>(std::move(file), headerOffset, keyLength, keys);
}

} // namespace marbete::dbase::detail
