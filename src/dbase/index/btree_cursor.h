#pragma once
// A walk through one tag's B-tree in key order, shared by the .cdx and .mdx readers: a descent
// to the first key at or after a search key, then the keys in order. Pages are read as the walk
// reaches them; a damaged tree (a page outside the file, a loop, keys out of order) ends the walk
// with EDBEngineError naming the index file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase {

struct IndexEntry {
    std::uint32_t recordNumber = 0; // physical, 1-based
    std::string key;                // the stored key bytes
};

// Record numbers of one tag in key order, from where the seek put it.
class IndexCursor {
public:
    virtual ~IndexCursor() = default;
    // The next entry, or nothing past the last key.
    virtual std::optional<IndexEntry> next() = 0;
};

namespace detail {

// One page of a tag: a leaf holds record numbers, a branch child page references. In a branch,
// key i is the highest key below child i; a branch may hold one child more than keys (dBASE IV),
// whose keys are above the last key.
struct IndexNode {
    bool leaf = true;
    std::vector<std::string> keys;
    std::vector<std::uint64_t> refs;
};

class IndexNodeReader {
public:
    virtual ~IndexNodeReader() = default;
    virtual IndexNode readNode(std::uint64_t ref) const = 0;
    // <0, 0, >0 as stored key `a` sorts before, with or after key `b` in the tag's order.
    virtual int compare(std::string_view a, std::string_view b) const = 0;
    // Most pages one walk may read before the tree counts as looping.
    virtual std::uint64_t pageBudget() const = 0;
    virtual const std::string& fileName() const = 0;
};

// Cursor at the first entry whose key sorts at or after `target` (all entries for an empty
// target with a byte-ordered key).
std::unique_ptr<IndexCursor> seekInTree(std::shared_ptr<const IndexNodeReader> reader,
                                        std::uint64_t root, std::string target);

} // namespace detail
} // namespace marbete::dbase
