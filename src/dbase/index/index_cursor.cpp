#include "dbase/index/index_cursor.h"

#include "dbase/index/index_pages.h"
#include "dbase/index/tree_pages.h"

namespace marbete::dbase::detail {
namespace {

[[noreturn]] void damaged(const TreePages& pages, const std::string& what) {
    throwDamaged(pages.file().name(), what);
}

// Before each page a walk down the tree reads, `depth` levels below the root.
void checkPageRead(const TreePages& pages, std::uint64_t& pagesRead, std::size_t depth) {
    // More pages than the file holds: the walk came back to a page it had left.
    if (++pagesRead > pages.file().size() / pages.pageSize() + 16) {
        damaged(pages, "its tree loops back on itself");
    }
    if (depth >= kMaxTreeDepth) {
        damaged(pages, "its tree is deeper than any index can be");
    }
}

// A leaf entry of the page at `offset`, after the key walked before it (empty before the first:
// every key has at least one byte).
void checkLeafEntry(const TreePages& pages, std::string_view previous, std::string_view key,
                    std::uint32_t record, std::uint64_t offset) {
    if (!previous.empty() && pages.compare(previous, key) > 0) {
        keysOutOfOrder(pages, offset);
    }
    if (record == 0) {
        recordNumberZero(pages, offset);
    }
}

class TreeCursor : public IndexCursor {
public:
    TreeCursor(std::shared_ptr<const TreePages> pages, std::uint64_t root,
               std::optional<std::string> target)
        : pages_(std::move(pages)) {
        descend(root, target ? &*target : nullptr);
    }

    const IndexEntry* next() override {
        if (path_.empty()) {
            return nullptr;
        }
        if (!started_) {
            started_ = true;
        } else {
            ++path_.back().position;
        }
        settleOnEntry();
        if (path_.empty()) {
            return nullptr;
        }
        Level& leaf = path_.back();
        TreeEntry& entry = leaf.node.entries[leaf.position];
        checkLeafEntry(*pages_, current_.key, entry.key, entry.record, leaf.offset);
        // A leaf entry is not looked at again once passed: its key is handed over, and it
        // keeps the room of the one before.
        current_.recordNumber = entry.record;
        current_.key.swap(entry.key);
        return &current_;
    }

private:
    struct Level {
        std::uint64_t offset;
        TreeNode node;
        std::size_t position;
    };

    TreeNode read(std::uint64_t offset) {
        checkPageRead(*pages_, pagesRead_, path_.size());
        // The node of a page left behind is read into again.
        TreeNode node = std::move(spare_);
        pages_->readInto(offset, node);
        return node;
    }

    // Goes down from `offset` to a leaf: towards the first key at or after `target`, or along
    // the first child when there is none. A .mdx branch's last child has no key: every key
    // above the others is there.
    void descend(std::uint64_t offset, const std::string* target) {
        for (;;) {
            TreeNode node = read(offset);
            std::size_t position = 0;
            if (target) {
                while (position < node.entries.size() && node.entries[position].hasKey &&
                       pages_->compare(node.entries[position].key, *target) < 0) {
                    ++position;
                }
            }
            const bool leaf = node.leaf;
            path_.push_back(Level{offset, std::move(node), position});
            if (leaf) {
                return;
            }
            const Level& level = path_.back();
            if (position >= level.node.entries.size()) {
                return; // every key sorts before the target: settleOnEntry() climbs out
            }
            offset = level.node.entries[position].child;
        }
    }

    // Moves from a position past a page's end to the next entry, climbing up and down again.
    void settleOnEntry() {
        while (!path_.empty()) {
            Level& top = path_.back();
            if (top.position < top.node.entries.size()) {
                if (top.node.leaf) {
                    return;
                }
                descend(top.node.entries[top.position].child, nullptr);
                continue;
            }
            spare_ = std::move(top.node);
            path_.pop_back();
            if (!path_.empty()) {
                ++path_.back().position;
            }
        }
    }

    std::shared_ptr<const TreePages> pages_;
    std::vector<Level> path_;
    TreeNode spare_;     // the last page left, to read the next into
    IndexEntry current_; // the entry returned last
    std::uint64_t pagesRead_ = 0;
    bool started_ = false;
};

// The tree's pages in the cursor's order: down the branches, each leaf read whole into one
// buffer, or summed as it is read. The same damage is found as by the cursor (a loop, a tree too
// deep, keys out of order, record number 0) and a branch key lower than a key below it, which
// would hide that key from a search.
class TreeWalk : public IndexWalk {
public:
    TreeWalk(std::shared_ptr<const TreePages> pages, std::uint64_t root, std::size_t keyLength)
        : pages_(std::move(pages)), root_(root), digests_(keyLength, pages_->pageKeys().fill) {}

    const LeafEntries* nextLeaf() override {
        const bool more = nextLeafPage([this](std::uint64_t offset, TreeNode& node) {
            pages_->readLeafInto(offset, node, leaf_);
            if (node.leaf) {
                checkLeaf(offset);
            }
        });
        return more ? &leaf_ : nullptr;
    }

    bool sumNextLeaf(std::uint32_t lastRecord, EntrySums& sums) override {
        if (pages_->sumsLeaves()) {
            return nextLeafPage([&](std::uint64_t offset, TreeNode& node) {
                pages_->sumLeafInto(offset, node, lastRecord, digests_, last_, sums);
            });
        }
        const LeafEntries* leaf = nextLeaf();
        if (!leaf) {
            return false;
        }
        for (std::size_t i = 0; i < leaf->size(); ++i) {
            const std::uint32_t record = leaf->records[i];
            const std::uint64_t digest = entryDigest(record, leaf->key(i));
            ++sums.read;
            if (record > lastRecord) {
                sums.beyond = true;
                continue;
            }
            sums.digests += digest;
            ++sums.entries;
        }
        return true;
    }

private:
    struct Level {
        TreeNode node;
        std::size_t position;
    };

    // The next leaf page, read by `read(offset, node)`, which reads a branch's entries into
    // `node` and takes a leaf's itself; false once past the last leaf.
    template <typename Read> bool nextLeafPage(Read read) {
        for (;;) {
            std::uint64_t offset = 0;
            if (!started_) {
                started_ = true;
                offset = root_;
            } else {
                // Up to the first branch with a child left, then along it. A child walked whole
                // must hold no key above its branch key: a search goes down by those keys, and
                // one too low would send it past keys the child holds.
                while (!branches_.empty()) {
                    Level& level = branches_.back();
                    const TreeEntry& walked = level.node.entries[level.position];
                    if (walked.hasKey && !last_.empty() && pages_->compare(last_, walked.key) > 0) {
                        damaged(*pages_,
                                "a branch key below the keys of its child page at offset " +
                                    std::to_string(walked.child));
                    }
                    if (++level.position < level.node.entries.size()) {
                        break;
                    }
                    spare_ = std::move(level.node);
                    branches_.pop_back();
                }
                if (branches_.empty()) {
                    return false;
                }
                const Level& level = branches_.back();
                offset = level.node.entries[level.position].child;
            }
            if (descendToLeaf(offset, read)) {
                return true;
            }
        }
    }

    // Down from the page at `offset` along first children to a leaf, read by `read`; false
    // when a branch on the way has no child (the next leaf is further on).
    template <typename Read> bool descendToLeaf(std::uint64_t offset, Read& read) {
        for (;;) {
            checkPageRead(*pages_, pagesRead_, branches_.size());
            TreeNode node = std::move(spare_);
            read(offset, node);
            if (node.leaf) {
                spare_ = std::move(node);
                return true;
            }
            if (node.entries.empty()) {
                spare_ = std::move(node);
                return false;
            }
            branches_.push_back(Level{std::move(node), 0});
            offset = branches_.back().node.entries.front().child;
        }
    }

    void checkLeaf(std::uint64_t offset) {
        const std::size_t n = leaf_.size();
        if (n > 0) {
            checkLeafEntry(*pages_, last_, leaf_.key(0), leaf_.records[0], offset);
        }
        // The rest with no call each: a million entries pass here in a whole check.
        for (std::size_t i = 1; i < n; ++i) {
            if (leaf_.records[i] == 0 ||
                pages_->compareAfterShared(leaf_.key(i - 1), leaf_.key(i), leaf_.shared[i]) > 0) {
                checkLeafEntry(*pages_, leaf_.key(i - 1), leaf_.key(i), leaf_.records[i], offset);
            }
        }
        if (leaf_.size() > 0) {
            last_.assign(leaf_.key(leaf_.size() - 1));
        }
    }

    std::shared_ptr<const TreePages> pages_;
    std::uint64_t root_;
    std::vector<Level> branches_;
    TreeNode spare_;
    LeafEntries leaf_;
    KeyDigests digests_;
    std::string last_; // the last key walked; empty before the first
    std::uint64_t pagesRead_ = 0;
    bool started_ = false;
};

} // namespace

void keysOutOfOrder(const TreePages& pages, std::uint64_t offset) {
    damaged(pages, "keys out of order in the page at offset " + std::to_string(offset));
}

void recordNumberZero(const TreePages& pages, std::uint64_t offset) {
    damaged(pages, "record number 0 in the page at offset " + std::to_string(offset));
}

std::unique_ptr<IndexWalk> walkTree(std::shared_ptr<const TreePages> pages, std::uint64_t root,
                                    std::size_t keyLength) {
    return std::make_unique<TreeWalk>(std::move(pages), root, keyLength);
}

std::unique_ptr<IndexCursor> seekInTree(std::shared_ptr<const TreePages> pages, std::uint64_t root,
                                        std::optional<std::string> target) {
    return std::make_unique<TreeCursor>(std::move(pages), root, std::move(target));
}

} // namespace marbete::dbase::detail
