#pragma once
// Insertion and removal of one key in one tag's B-tree, for either format (see tree_pages.h).
//
// Order of page writes, so that a crash leaves the tree whole, at worst missing the new key:
//  1. A key that fits its leaf is written into the leaf in place: one page write.
//  2. Pages that change shape (a split, a merge) are never rewritten in place. Their new
//     contents go to fresh pages (from the free list or the end of the file) that nothing
//     refers to yet; a crash here leaves the old tree as it was, with unused pages.
//  3. The one page that refers to them is written in place (the parent, or the tag header's
//     root when a new root is made): this single write switches the tree from the old pages to
//     the new ones. The fresh pages are flushed to disk before it.
//  4. Only then the outer neighbours' sibling links (.cdx) are pointed at the new pages and the
//     old pages go on the free list. A crash before that leaves an old page unused, whose
//     neighbours still lead to it: its content is the old one, so a walk along the siblings sees
//     the tree as before the change (our checker reports those links until a reindex).
//  5. The highest key of a page is repeated in its parent; when it changes (a key added after
//     the last one, the last one removed) the parents are rewritten after the page itself. A
//     crash in between leaves a parent whose key is low or high by one entry: searches may miss
//     the new key, never an old one.

#include "dbase/index/tree_pages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

class IndexTree {
public:
    explicit IndexTree(TreePages& pages) : pages_(pages) {}

    void insert(const std::string& key, std::uint32_t record);
    // False when the tree holds no such entry.
    bool remove(const std::string& key, std::uint32_t record);
    // Whether some record has this key (a candidate tag's test).
    bool containsKey(const std::string& key);
    // Whether the tree lists `record` under `key`.
    bool containsEntry(const std::string& key, std::uint32_t record);

private:
    struct Level {
        std::uint64_t offset;
        TreeNode node;
        std::size_t index;
    };
    using Path = std::vector<Level>;

    int compareEntry(const TreeEntry& entry, const std::string& key, std::uint32_t record) const;
    TreeNode readPage(std::uint64_t offset, const Path& path) const;
    Path locate(const std::string& key, std::uint32_t record) const;
    bool nextLeaf(Path& path) const;
    bool underfull(const TreeNode& node) const;
    std::vector<TreeNode> pack(const TreeNode& shape, const std::vector<TreeEntry>& entries) const;
    TreeEntry separatorOf(const TreeNode& node, std::uint64_t offset) const;
    void refreshSeparators(Path& path, std::size_t level);
    void replaceChildren(Path& path, std::size_t level, std::size_t first, std::size_t count,
                         const std::vector<std::uint64_t>& oldPages, std::uint64_t leftNeighbour,
                         std::uint64_t rightNeighbour, std::vector<TreeNode> pieces);
    void finish();

    struct LinkFix {
        std::uint64_t page;
        bool right;
        std::uint64_t target;
    };

    TreePages& pages_;
    std::vector<LinkFix> linkFixes_;
    std::vector<std::uint64_t> released_;
};

} // namespace marbete::dbase::detail
