#pragma once
// The pages of one tag's B-tree as the searches, the writer and the checker see them, whatever
// the format: a node holds entries in key order; a leaf's entries carry record numbers, a
// branch's entries child pages. A branch entry's key is the highest key of its child (with the
// record number in a .cdx, where equal keys are ordered by record number). A dBASE IV branch
// stores no key for its last child: that entry has `hasKey` false, its bound being the parent's.
//
// The format's side (cdx_tree_pages.cpp, mdx_tree_pages.cpp) is the one codec of its pages: it
// reads and writes single pages, with the checks that tell a damaged page, tells whether a node
// fits its page, and keeps the file's free page list and the tag's root.

#include "dbase/index/entry_digest.h"
#include "dbase/index/index_key.h"
#include "dbase/index/index_pages.h"
#include "dbase/index/index_tag.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase::detail {

constexpr std::uint64_t kNoPage = ~std::uint64_t{0};

// Deeper than any real index: a 512-byte page holds at least a few keys, so 2^32 records need
// far fewer levels. A deeper tree is damaged.
constexpr std::size_t kMaxTreeDepth = 48;

struct TreeEntry {
    std::string key;
    std::uint32_t record = 0; // leaf entries; .cdx branch entries too
    std::uint64_t child = 0;  // branch entries: the child page's offset
    bool hasKey = true;
};

struct TreeNode {
    bool leaf = true;
    std::vector<TreeEntry> entries;
    std::uint64_t left = kNoPage; // sibling pages on the same level (.cdx only)
    std::uint64_t right = kNoPage;
    unsigned extraAttributes = 0; // .cdx attribute bits kept as found (Visual FoxPro's 4)
};

// One leaf's entries as a walk through every leaf reads them: record numbers, and the keys one
// after another, `keyLength` bytes each. Read into again and again, it allocates nothing per key.
struct LeafEntries {
    std::size_t keyLength = 0;
    std::vector<std::uint32_t> records;
    // Bytes each key shares with the key before it in the same leaf (none for the first), as
    // a .cdx leaf says without looking at them; 0 where a format does not say. The order check
    // starts after them.
    std::vector<std::uint16_t> shared;
    std::string keys; // may run on past the last key

    std::size_t size() const { return records.size(); }
    std::string_view key(std::size_t i) const { return {keys.data() + i * keyLength, keyLength}; }
};

// How a tag's keys lie in its pages.
struct PageKeys {
    KeyEncoding encoding = KeyEncoding::Text;
    char fill =
        ' '; // the byte a .cdx leaf drops from the end of keys: blanks for texts, else zeros
    bool descending = false;
};

class TreePages {
public:
    virtual ~TreePages() = default;

    virtual TreeNode read(std::uint64_t offset) const = 0;
    // The same into `node`, whose room (entries, keys) a format may use again: a walk through
    // many pages then allocates nothing per key.
    virtual void readInto(std::uint64_t offset, TreeNode& node) const { node = read(offset); }
    // The same, but a leaf's entries go to `leaf` and `node` keeps none of them (its other
    // fields are read): a walk through every leaf then builds no key of its own.
    virtual void readLeafInto(std::uint64_t offset, TreeNode& node, LeafEntries& leaf) const {
        readInto(offset, node);
        if (node.leaf) {
            leaf.records.clear();
            leaf.shared.clear();
            leaf.keys.clear();
            leaf.keyLength = node.entries.empty() ? 0 : node.entries.front().key.size();
            for (const TreeEntry& entry : node.entries) {
                leaf.records.push_back(entry.record);
                leaf.shared.push_back(0);
                leaf.keys += entry.key;
            }
            node.entries.clear();
        }
    }
    // Whether sumLeafInto reads a leaf's entries straight into their sums; a walk otherwise
    // reads them with readLeafInto and sums them itself.
    virtual bool sumsLeaves() const { return false; }
    // The page at `offset` as readInto reads it, but a leaf's entries are checked as a walk
    // checks them (in order after `last`, the key walked before them, empty before the first;
    // no record 0), and summed into `sums` by `digests`, those naming records past `lastRecord`
    // passed over; `last` becomes the leaf's last key. Only where sumsLeaves().
    virtual void sumLeafInto(std::uint64_t offset, TreeNode& node, std::uint32_t lastRecord,
                             KeyDigests& digests, std::string& last, EntrySums& sums) const {
        (void)lastRecord, (void)digests, (void)last, (void)sums;
        readInto(offset, node);
    }
    virtual bool fits(const TreeNode& node) const = 0;
    virtual void write(std::uint64_t offset, const TreeNode& node, bool root) = 0;

    // The tag's root page, read from its header now; setRoot() writes the header.
    virtual std::uint64_t root() const = 0;
    virtual void setRoot(std::uint64_t offset) = 0;

    // A page for a new node: from the free list, else at the end of the file.
    virtual std::uint64_t allocate() = 0;
    // Puts a page no tree uses any more on the free list.
    virtual void release(std::uint64_t offset) = 0;
    // The free list's pages, in order; throws EDBEngineError when it is damaged.
    virtual std::vector<std::uint64_t> freePages() const = 0;

    virtual bool hasSiblingLinks() const = 0;
    virtual bool branchKeysHaveRecords() const = 0;
    virtual std::uint64_t pageSize() const = 0;

    // <0, 0, >0 as key a sorts before, with or after key b in the tag's order.
    int compare(std::string_view a, std::string_view b) const {
        const int c = compareKeys(keys_.encoding, a, b);
        return keys_.descending ? -c : c;
    }

    // The same for keys whose first `shared` bytes are known to be equal, as a leaf's keys are:
    // keys that compare by their bytes are told apart by the first byte after those, mostly.
    int compareAfterShared(std::string_view a, std::string_view b, std::size_t shared) const {
        if (!comparedByBytes(keys_.encoding)) {
            return compare(a, b);
        }
        if (shared < a.size() && shared < b.size() && a[shared] != b[shared]) {
            const int c =
                static_cast<unsigned char>(a[shared]) < static_cast<unsigned char>(b[shared]) ? -1
                                                                                              : 1;
            return keys_.descending ? -c : c;
        }
        return compare(a.substr(shared), b.substr(shared));
    }

    IndexPages& file() const { return *file_; }
    const PageKeys& pageKeys() const { return keys_; }

protected:
    TreePages(std::shared_ptr<IndexPages> file, const PageKeys& keys)
        : file_(std::move(file)), keys_(keys) {}

private:
    std::shared_ptr<IndexPages> file_;
    PageKeys keys_;
};

// The damage a walk through the leaves finds, told alike by every walk.
[[noreturn]] void keysOutOfOrder(const TreePages& pages, std::uint64_t offset);
[[noreturn]] void recordNumberZero(const TreePages& pages, std::uint64_t offset);

// The pages of the tag whose header is at `headerOffset`, keys `keyLength` bytes long.
std::unique_ptr<TreePages> cdxTreePages(std::shared_ptr<IndexPages> file,
                                        std::uint64_t headerOffset, std::size_t keyLength,
                                        const PageKeys& keys);
// The same in a .mdx whose header gives pages of `pageSize` bytes.
std::unique_ptr<TreePages> mdxTreePages(std::shared_ptr<IndexPages> file,
                                        std::uint64_t headerOffset, std::size_t keyLength,
                                        std::uint64_t pageSize, const PageKeys& keys);

} // namespace marbete::dbase::detail
