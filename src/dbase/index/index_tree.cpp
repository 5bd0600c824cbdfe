/*
 * Inserts, removes and looks up (key, record) entries in a B-tree whose pages are read and written
 * through TreePages. Each operation starts with locate(), which returns copies of the nodes from
 * the root to a leaf; later steps change those copies and write them back. A change that stays
 * within the leaf needs at most refreshSeparators() to carry a new highest key upwards. A change
 * of shape goes through replaceChildren(), which calls itself for the parent level when the parent
 * overflows or runs empty. It only queues link repairs and old pages in linkFixes_ and released_,
 * so finish() must run after it.
 */
#include "dbase/index/index_tree.h"

#include "dbase/index/index_pages.h"

#include <algorithm>
#include <optional>

namespace marbete::dbase::detail {

// Orders by key first and by record number among equal keys, so that entries sharing a key still
// have one fixed place: under the same key, record 7 comes before record 12.
int IndexTree::compareEntry(const TreeEntry& entry, const std::string& key,
                            std::uint32_t record) const {
    const int c = pages_.compare(entry.key, key);
    if (c != 0) {
        return c;
    }
    return entry.record < record ? -1 : (entry.record > record ? 1 : 0);
}

// `path` holds the pages passed on the way down, so meeting one of them again means a cycle;
// without the two checks a damaged file could keep a descent going forever. Callers take
// entries[index] or front() of a branch without testing, which relies on empty branches being
// refused here.
TreeNode IndexTree::readPage(std::uint64_t offset, const Path& path) const {
    if (path.size() >= kMaxTreeDepth) {
        throwDamaged(pages_.file().name(), "its tree is deeper than any index can be");
    }
    for (const Level& level : path) {
        if (level.offset == offset) {
            throwDamaged(pages_.file().name(), "its tree loops back on itself");
        }
    }
    TreeNode node = pages_.read(offset);
    if (!node.leaf && node.entries.empty()) {
        throwDamaged(pages_.file().name(),
                     "the branch page at offset " + std::to_string(offset) + " is empty");
    }
    return node;
}

// Finds the first entry at or after (key, record). In a branch level `index` is the child taken,
// in the leaf it is the position found. That position equals entries.size() when the tree has
// nothing at or after the target, so callers test it before reading the entry.
IndexTree::Path IndexTree::locate(const std::string& key, std::uint32_t record) const {
    Path path;
    std::uint64_t offset = pages_.root();
    for (;;) {
        TreeNode node = readPage(offset, path);
        std::size_t index = 0;
        if (node.leaf) {
            while (index < node.entries.size() &&
                   compareEntry(node.entries[index], key, record) < 0) {
                ++index;
            }
            path.push_back(Level{offset, std::move(node), index});
            break;
        }
        // The first child whose highest key is at or after the target; the last one else.
        while (index + 1 < node.entries.size()) {
            const TreeEntry& entry = node.entries[index];
            if (!entry.hasKey) {
                break;
            }
            // Where branches store no record numbers their entries carry record 0, and comparing
            // that would skip a child whose highest key equals the target's although the entry may
            // be inside it.
            const int c = pages_.branchKeysHaveRecords() ? compareEntry(entry, key, record)
                                                         : pages_.compare(entry.key, key);
            if (c >= 0) {
                break;
            }
            ++index;
        }
        // Read out first, because the next line moves the node into the path.
        const std::uint64_t child = node.entries[index].child;
        path.push_back(Level{offset, std::move(node), index});
        offset = child;
    }
    // Equal keys of a .mdx may run on into the next leaves: step on while the leaf has no
    // entry at or after the target.
    while (path.back().index == path.back().node.entries.size()) {
        // For example, a leaf ends with (K, 10), the next one holds (K, 60), and the target is (K,
        // 50). The branch knows only K and leads to the first leaf, where the index runs off the
        // end; the probe then stops at index 0 of the second.
        Path probe = path;
        if (!nextLeaf(probe)) {
            break;
        }
        Level& leaf = probe.back();
        while (leaf.index < leaf.node.entries.size() &&
               compareEntry(leaf.node.entries[leaf.index], key, record) < 0) {
            ++leaf.index;
        }
        path = std::move(probe);
    }
    return path;
}

// Climbs to the nearest branch that has a child to the right of the one taken, then goes down
// along first children. It uses the path and not sibling links, which not every format has. When
// it returns false the path is unchanged.
bool IndexTree::nextLeaf(Path& path) const {
    std::size_t level = path.size() - 1;
    while (level > 0) {
        --level;
        if (path[level].index + 1 < path[level].node.entries.size()) {
            path.resize(level + 1);
            ++path[level].index;
            std::uint64_t offset = path[level].node.entries[path[level].index].child;
            for (;;) {
                TreeNode node = readPage(offset, path);
                const bool leaf = node.leaf;
                const std::uint64_t child = leaf ? 0 : node.entries.front().child;
                path.push_back(Level{offset, std::move(node), 0});
                if (leaf) {
                    return true;
                }
                offset = child;
            }
        }
    }
    return false;
}

// Tests whether three copies of the node's entries would fit one page, that is, whether the page
// is at most about a third full. With room for 42 keys in a leaf, 14 entries count as underfull
// (42 fit) and 15 do not (45).
bool IndexTree::underfull(const TreeNode& node) const {
    TreeNode tripled = node;
    for (int copy = 0; copy < 2; ++copy) {
        tripled.entries.insert(tripled.entries.end(), node.entries.begin(), node.entries.end());
    }
    return pages_.fits(tripled);
}

// Tries one piece, then two, and so on, until each piece fits a page. The cuts spread the entries
// evenly: 7 entries in 3 pieces are cut at 2 and 4, giving 2, 2 and 3. As `count` never exceeds
// the number of entries, no piece is empty. The sibling links are left for replaceChildren() to
// set.
std::vector<TreeNode> IndexTree::pack(const TreeNode& shape,
                                      const std::vector<TreeEntry>& entries) const {
    for (std::size_t count = 1; count <= entries.size(); ++count) {
        std::vector<TreeNode> pieces;
        bool allFit = true;
        for (std::size_t p = 0; p < count && allFit; ++p) {
            TreeNode piece;
            piece.leaf = shape.leaf;
            piece.extraAttributes = shape.extraAttributes;
            const std::size_t from = entries.size() * p / count;
            const std::size_t to = entries.size() * (p + 1) / count;
            piece.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                 entries.begin() + static_cast<std::ptrdiff_t>(to));
            allFit = pages_.fits(piece);
            pieces.push_back(std::move(piece));
        }
        if (allFit) {
            return pieces;
        }
    }
    throwDamaged(pages_.file().name(), "a key does not fit a page");
}

// Builds the parent's entry for a page from the page's last entry, so the node must not be empty.
// hasKey is false when that last entry is a branch's keyless child; the page's highest key is then
// known only from the separator its parent already has.
TreeEntry IndexTree::separatorOf(const TreeNode& node, std::uint64_t offset) const {
    const TreeEntry& last = node.entries.back();
    TreeEntry separator;
    separator.key = last.key;
    separator.record = pages_.branchKeysHaveRecords() ? last.record : 0;
    separator.child = offset;
    separator.hasKey = last.hasKey;
    return separator;
}

// Copies the highest key of the node at `level` into its parent, and goes on upwards only while
// the changed separator is itself the last of its page. The node must already be written, as only
// the parents are written here.
void IndexTree::refreshSeparators(Path& path, std::size_t level) {
    for (std::size_t l = level; l > 0; --l) {
        const Level& child = path[l];
        Level& parent = path[l - 1];
        if (child.node.entries.empty() || !child.node.entries.back().hasKey) {
            return;
        }
        TreeEntry& separator = parent.node.entries[parent.index];
        const TreeEntry wanted = separatorOf(child.node, separator.child);
        // A keyless separator has no upper bound to update, and an unchanged one means that
        // nothing above changes either.
        if (!separator.hasKey ||
            (separator.key == wanted.key && separator.record == wanted.record)) {
            return;
        }
        separator.key = wanted.key;
        separator.record = wanted.record;
        pages_.write(parent.offset, parent.node, l - 1 == 0);
        if (parent.index + 1 != parent.node.entries.size()) {
            return;
        }
    }
}

// Replaces `count` nodes from child `first` of the node at `level - 1` (the root itself when
// `level` is 0) by `pieces`, written to fresh pages; see the order in index_tree.h.
void IndexTree::replaceChildren(Path& path, std::size_t level, std::size_t first, std::size_t count,
                                const std::vector<std::uint64_t>& oldPages,
                                std::uint64_t leftNeighbour, std::uint64_t rightNeighbour,
                                std::vector<TreeNode> pieces) {
    // All pages are allocated before any piece is written, because each piece needs the page
    // number of the piece to its right.
    std::vector<std::uint64_t> fresh;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        fresh.push_back(pages_.allocate());
    }
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        pieces[p].left = p == 0 ? leftNeighbour : fresh[p - 1];
        pieces[p].right = p + 1 == pieces.size() ? rightNeighbour : fresh[p + 1];
    }
    // The neighbours are only noted here and rewritten in finish(), after the switch to the new
    // pages. With no pieces at all, the two neighbours are pointed at each other.
    if (pages_.hasSiblingLinks()) {
        if (leftNeighbour != kNoPage) {
            linkFixes_.push_back(
                {leftNeighbour, true, fresh.empty() ? rightNeighbour : fresh.front()});
        }
        if (rightNeighbour != kNoPage) {
            linkFixes_.push_back(
                {rightNeighbour, false, fresh.empty() ? leftNeighbour : fresh.back()});
        }
    }
    // Kept off the free list until finish(): an allocate() further up in the same change could
    // otherwise hand out a page the old tree still uses.
    released_.insert(released_.end(), oldPages.begin(), oldPages.end());

    if (level == 0) {
        if (pieces.size() == 1) {
            pages_.write(fresh[0], pieces[0], true);
            pages_.file().barrier();
            pages_.setRoot(fresh[0]);
            return;
        }
        // Several pieces at the top need a new root above them, which makes the tree one level
        // deeper.
        TreeNode root;
        root.leaf = pieces.empty();
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            pages_.write(fresh[p], pieces[p], false);
            TreeEntry separator = separatorOf(pieces[p], fresh[p]);
            // In a format whose branch keys have no records, the last child of a branch is stored
            // without a key.
            separator.hasKey = pages_.branchKeysHaveRecords() || p + 1 < pieces.size();
            root.entries.push_back(std::move(separator));
        }
        const std::uint64_t rootPage = pages_.allocate();
        pages_.write(rootPage, root, true);
        pages_.file().barrier();
        pages_.setRoot(rootPage);
        return;
    }

    Level& parent = path[level - 1];
    // Works on a copy, so that the path keeps the parent as it is on disk until the new version is
    // known to fit.
    TreeNode updated = parent.node;
    const bool replacedLast = first + count == updated.entries.size();
    const TreeEntry oldLast = updated.entries[first + count - 1];
    std::vector<TreeEntry> separators;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        pages_.write(fresh[p], pieces[p], false);
        TreeEntry separator = separatorOf(pieces[p], fresh[p]);
        // The last piece takes over the upper bound of the last child replaced in two cases: that
        // child had no key and must stay open-ended, or the piece itself ends in a keyless child
        // and cannot tell its highest key.
        if (p + 1 == pieces.size() && (!oldLast.hasKey || !separator.hasKey)) {
            separator.key = oldLast.key;
            separator.record = oldLast.record;
            separator.hasKey = oldLast.hasKey;
        }
        separators.push_back(std::move(separator));
    }
    updated.entries.erase(updated.entries.begin() + static_cast<std::ptrdiff_t>(first),
                          updated.entries.begin() + static_cast<std::ptrdiff_t>(first + count));
    updated.entries.insert(updated.entries.begin() + static_cast<std::ptrdiff_t>(first),
                           separators.begin(), separators.end());
    if (replacedLast && pieces.empty() && !updated.entries.empty() &&
        !pages_.branchKeysHaveRecords()) {
        updated.entries.back().hasKey = false; // a .mdx branch keeps no key for its last child
    }

    const bool parentIsRoot = level - 1 == 0;
    if (updated.entries.empty()) {
        if (parentIsRoot) {
            // The last child is gone, so the root page itself becomes an empty leaf and the tag
            // header can keep pointing at it.
            TreeNode empty;
            empty.leaf = true;
            pages_.file().barrier();
            pages_.write(parent.offset, empty, true);
            return;
        }
        const Level& grand = path[level - 2];
        // A branch left without children is taken out of its own parent in the same way, with no
        // pieces to replace it.
        replaceChildren(path, level - 1, grand.index, 1, {parent.offset}, parent.node.left,
                        parent.node.right, {});
        return;
    }
    if (parentIsRoot && updated.entries.size() == 1) {
        // A root with one child hands the root over to it.
        const std::uint64_t child = updated.entries.front().child;
        // Read from its page because the remaining child may be a fresh piece or a sibling that
        // was never in the path. As root it has no neighbours, so both links are cleared.
        TreeNode only = pages_.read(child);
        only.left = only.right = kNoPage;
        pages_.write(child, only, true);
        pages_.file().barrier();
        pages_.setRoot(child);
        released_.push_back(parent.offset);
        // A queued fix for this page would set a link again and write the page as one that is not
        // the root.
        linkFixes_.erase(std::remove_if(linkFixes_.begin(), linkFixes_.end(),
                                        [&](const LinkFix& fix) { return fix.page == child; }),
                         linkFixes_.end());
        return;
    }
    if (pages_.fits(updated)) {
        // The new children must be on disk before the parent refers to them.
        pages_.file().barrier();
        pages_.write(parent.offset, updated, parentIsRoot);
        parent.node = std::move(updated);
        refreshSeparators(path, level - 1);
        return;
    }
    // The parent overflows: its entries are spread over fresh pages, and the same replacement is
    // made one level up, or under a new root if the parent was the root.
    std::vector<TreeNode> split = pack(updated, updated.entries);
    if (parentIsRoot) {
        replaceChildren(path, 0, 0, 1, {parent.offset}, kNoPage, kNoPage, std::move(split));
        return;
    }
    replaceChildren(path, level - 1, path[level - 2].index, 1, {parent.offset}, parent.node.left,
                    parent.node.right, std::move(split));
}

// Second half of a change of shape. The barrier puts the switch to the new pages on disk before
// old pages are released, since a released page may be overwritten while a tree from before the
// switch would still need it.
void IndexTree::finish() {
    if (linkFixes_.empty() && released_.empty()) {
        return;
    }
    pages_.file().barrier();
    for (const LinkFix& fix : linkFixes_) {
        // A neighbour that was itself replaced in this change is about to be freed, so its links
        // no longer matter.
        if (std::find(released_.begin(), released_.end(), fix.page) != released_.end()) {
            continue;
        }
        TreeNode node = pages_.read(fix.page);
        (fix.right ? node.right : node.left) = fix.target;
        pages_.write(fix.page, node, false);
    }
    for (std::uint64_t page : released_) {
        pages_.release(page);
    }
    linkFixes_.clear();
    released_.clear();
}

// Puts the entry where locate() found its place. If the leaf still fits it is written in place,
// and the parents need a refresh only when the new entry became its last one. Otherwise the leaf
// is replaced by two or more pages.
void IndexTree::insert(const std::string& key, std::uint32_t record) {
    Path path = locate(key, record);
    const std::size_t leafLevel = path.size() - 1;
    Level& leaf = path.back();
    TreeEntry entry;
    entry.key = key;
    entry.record = record;
    leaf.node.entries.insert(leaf.node.entries.begin() + static_cast<std::ptrdiff_t>(leaf.index),
                             entry);
    if (pages_.fits(leaf.node)) {
        pages_.write(leaf.offset, leaf.node, leafLevel == 0);
        if (leaf.index + 1 == leaf.node.entries.size()) {
            refreshSeparators(path, leafLevel);
        }
        return;
    }
    // A key after the last of the whole tree (numbered customers being added) starts a page of
    // its own: the full page stays full instead of two pages filling by halves.
    bool afterAll = leaf.index + 1 == leaf.node.entries.size();
    // The entry is last in the whole tree only if the path also took the last child in each branch
    // above the leaf.
    for (std::size_t l = 0; l < leafLevel && afterAll; ++l) {
        afterAll = path[l].index + 1 == path[l].node.entries.size();
    }
    std::vector<TreeNode> pieces;
    if (afterAll) {
        TreeNode last = leaf.node;
        last.entries.assign(1, leaf.node.entries.back());
        TreeNode rest = leaf.node;
        rest.entries.pop_back();
        pieces = {std::move(rest), std::move(last)};
    } else {
        pieces = pack(leaf.node, leaf.node.entries);
    }
    // At level 0 there is no parent to index, and replaceChildren() does not use `first` there.
    const std::size_t first = leafLevel == 0 ? 0 : path[leafLevel - 1].index;
    replaceChildren(path, leafLevel, first, 1, {leaf.offset}, leaf.node.left, leaf.node.right,
                    std::move(pieces));
    finish();
}

bool IndexTree::remove(const std::string& key, std::uint32_t record) {
    Path path = locate(key, record);
    const std::size_t leafLevel = path.size() - 1;
    Level& leaf = path.back();
    if (leaf.index >= leaf.node.entries.size() ||
        compareEntry(leaf.node.entries[leaf.index], key, record) != 0) {
        return false;
    }
    const bool wasLast = leaf.index + 1 == leaf.node.entries.size();
    leaf.node.entries.erase(leaf.node.entries.begin() + static_cast<std::ptrdiff_t>(leaf.index));
    // A root leaf has no siblings to merge with and may become empty.
    if (leafLevel == 0) {
        pages_.write(leaf.offset, leaf.node, true);
        return true;
    }
    if (underfull(leaf.node)) {
        const Level& parent = path[leafLevel - 1];
        const std::size_t at = parent.index;
        std::optional<std::size_t> sibling;
        if (at > 0) {
            sibling = at - 1;
        } else if (at + 1 < parent.node.entries.size()) {
            sibling = at + 1;
        }
        if (sibling) {
            const std::uint64_t siblingPage = parent.node.entries[*sibling].child;
            // The sibling is not below the pages of the path, so it is read with an empty one.
            const TreeNode other = readPage(siblingPage, {});
            const bool before = *sibling < at;
            const TreeNode& lower = before ? other : leaf.node;
            const TreeNode& upper = before ? leaf.node : other;
            TreeNode merged;
            merged.leaf = true;
            merged.extraAttributes = leaf.node.extraAttributes;
            merged.entries = lower.entries;
            merged.entries.insert(merged.entries.end(), upper.entries.begin(), upper.entries.end());
            // Merging puts both pages' entries on one fresh page, which takes the outer links of
            // the pair. If they do not fit together, a leaf that still has entries stays as it is,
            // underfull.
            if (other.leaf && pages_.fits(merged)) {
                const std::uint64_t lowerPage = before ? siblingPage : leaf.offset;
                const std::uint64_t upperPage = before ? leaf.offset : siblingPage;
                replaceChildren(path, leafLevel, std::min(at, *sibling), 2, {lowerPage, upperPage},
                                lower.left, upper.right, {merged});
                finish();
                return true;
            }
        }
        // An empty leaf that was not merged is taken out of its parent altogether.
        if (leaf.node.entries.empty()) {
            replaceChildren(path, leafLevel, at, 1, {leaf.offset}, leaf.node.left, leaf.node.right,
                            {});
            finish();
            return true;
        }
    }
    pages_.write(leaf.offset, leaf.node, false);
    if (wasLast) {
        refreshSeparators(path, leafLevel);
    }
    return true;
}

// Record 0 is the lowest possible number, so locate() stops at the first entry of this key if
// there is one.
bool IndexTree::containsKey(const std::string& key) {
    Path path = locate(key, 0);
    const Level& leaf = path.back();
    return leaf.index < leaf.node.entries.size() &&
           pages_.compare(leaf.node.entries[leaf.index].key, key) == 0;
}

bool IndexTree::containsEntry(const std::string& key, std::uint32_t record) {
    Path path = locate(key, record);
    const Level& leaf = path.back();
    return leaf.index < leaf.node.entries.size() &&
           compareEntry(leaf.node.entries[leaf.index], key, record) == 0;
}

} // namespace marbete::dbase::detail
