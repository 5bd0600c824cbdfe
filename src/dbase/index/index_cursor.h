#pragma once
// A walk through one tag's B-tree in key order, over the pages as the format's codec reads them
// (tree_pages.h): a descent to the first key at or after a search key, then the keys in order.
// Pages are read as the walk reaches them; a damaged tree (a page outside the file, a loop, keys
// out of order) ends the walk with EDBEngineError naming the index file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace marbete::dbase {

struct IndexEntry {
    std::uint32_t recordNumber = 0; // physical, 1-based
    std::string key;                // the stored key bytes
};

// Record numbers of one tag in key order, from where the seek put it.
class IndexCursor {
public:
    virtual ~IndexCursor() = default;
    // The next entry, or nothing past the last key. The entry lasts until the next call.
    virtual const IndexEntry* next() = 0;
};

namespace detail {
struct EntrySums;
struct LeafEntries;
class TreePages;
} // namespace detail

// Every entry of one tag in key order, a leaf page at a time: the whole-index check walks a tag
// so, building no key of its own.
class IndexWalk {
public:
    virtual ~IndexWalk() = default;
    // The next leaf's entries, in order, until the next call; nothing once past the last leaf.
    // Damage ends the walk as it ends a cursor's.
    virtual const detail::LeafEntries* nextLeaf() = 0;
    // The same leaf's entries checked alike and summed into `sums` instead (entryDigest), those
    // naming records past `lastRecord` passed over; false once past the last leaf. A walk takes
    // one way or the other throughout.
    virtual bool sumNextLeaf(std::uint32_t lastRecord, detail::EntrySums& sums) = 0;
};

namespace detail {

// Cursor at the first entry whose key sorts at or after `target`, or at the first entry of all
// when there is no target, in the tree whose root page is at `root`.
std::unique_ptr<IndexCursor> seekInTree(std::shared_ptr<const TreePages> pages, std::uint64_t root,
                                        std::optional<std::string> target);
// The leaves of the tree whose root page is at `root`, keys `keyLength` bytes long, from the
// first.
std::unique_ptr<IndexWalk> walkTree(std::shared_ptr<const TreePages> pages, std::uint64_t root,
                                    std::size_t keyLength);

} // namespace detail
} // namespace marbete::dbase
