/*
 * Walks a tree of index pages in key order, starting at the first key not below a target. The
 * constructor descends at once and keeps the pages from root to leaf in path_; next() steps within
 * the leaf, and settleOnEntry() climbs and descends when a page is used up. Page count, depth,
 * page shape, key order and record numbers are checked on the way, and a failed check throws.
 */
#include "dbase/index/btree_cursor.h"

#include "dbase/index/index_pages.h"

#include <limits>

namespace marbete::dbase::detail {
namespace {

// Deeper than any real index: a 512-byte page holds at least a few keys, so 2^32 records need
// far fewer levels.
constexpr std::size_t kMaxDepth = 48;

class TreeCursor : public IndexCursor {
public:
    TreeCursor(std::shared_ptr<const IndexNodeReader> reader, std::uint64_t root,
               std::string target)
        : reader_(std::move(reader)) {
        descend(root, &target);
    }

    std::optional<IndexEntry> next() override {
        if (path_.empty()) {
            return std::nullopt;
        }
        // The descent has already chosen the first position, so the first call must not step past
        // it.
        if (!started_) {
            started_ = true;
        } else {
            ++path_.back().position;
        }
        settleOnEntry();
        if (path_.empty()) {
            return std::nullopt;
        }
        const Level& leaf = path_.back();
        const std::string& key = leaf.node.keys[leaf.position];
        // Equal keys are allowed, since several records may share one; only a step backwards
        // counts as damage.
        if (previous_ && reader_->compare(*previous_, key) > 0) {
            throwDamaged(reader_->fileName(),
                         "keys out of order in the page at offset " + std::to_string(leaf.ref));
        }
        previous_ = key;
        const std::uint64_t record = leaf.node.refs[leaf.position];
        if (record == 0 || record > std::numeric_limits<std::uint32_t>::max()) {
            throwDamaged(reader_->fileName(), "record number " + std::to_string(record) +
                                                  " in the page at offset " +
                                                  std::to_string(leaf.ref));
        }
        return IndexEntry{static_cast<std::uint32_t>(record), key};
    }

private:
    struct Level {
        std::uint64_t ref;
        IndexNode node;
        std::size_t position;
    };

    IndexNode read(std::uint64_t ref) {
        // The count runs over the cursor's whole life, so a loop is caught even when it never
        // makes the path deep.
        if (++pagesRead_ > reader_->pageBudget()) {
            throwDamaged(reader_->fileName(), "its tree loops back on itself");
        }
        if (path_.size() >= kMaxDepth) {
            throwDamaged(reader_->fileName(), "its tree is deeper than any index can be");
        }
        IndexNode node = reader_->readNode(ref);
        // next() and descend() index refs by key position and rely on this check.
        if (node.leaf ? node.refs.size() != node.keys.size()
                      : node.refs.size() != node.keys.size() &&
                            node.refs.size() != node.keys.size() + 1) {
            throwDamaged(reader_->fileName(),
                         "the page at offset " + std::to_string(ref) + " is inconsistent");
        }
        return node;
    }

    // Goes down from `ref` to a leaf: towards the first key at or after `target`, or along the
    // first child when there is none.
    void descend(std::uint64_t ref, const std::string* target) {
        for (;;) {
            IndexNode node = read(ref);
            std::size_t position = 0;
            if (target) {
                // Stopping at the first key not below the target picks the right child: with keys
                // 10, 20, 30, target 15 or 20 takes child 1. Target 40 stops at 3, which is the
                // extra child if there is one.
                while (position < node.keys.size() &&
                       reader_->compare(node.keys[position], *target) < 0) {
                    ++position;
                }
            }
            // Saved before the node is moved into the path.
            const bool leaf = node.leaf;
            path_.push_back(Level{ref, std::move(node), position});
            if (leaf) {
                return;
            }
            const Level& level = path_.back();
            if (position >= level.node.refs.size()) {
                return; // every key sorts before the target: settleOnEntry() climbs out
            }
            ref = level.node.refs[position];
        }
    }

    std::size_t entriesOf(const Level& level) const {
        return level.node.leaf ? level.node.keys.size() : level.node.refs.size();
    }

    // Moves from a position past a page's end to the next entry, climbing up and down again.
    void settleOnEntry() {
        while (!path_.empty()) {
            Level& top = path_.back();
            if (top.position < entriesOf(top)) {
                if (top.node.leaf) {
                    return;
                }
                // No target here: entries in later subtrees follow those already passed, so the
                // walk takes the first child all the way down.
                descend(top.node.refs[top.position], nullptr);
                continue;
            }
            // A finished page means that its parent's child is done, so the parent steps on. Empty
            // leaves are skipped the same way, and popping the root ends the walk.
            path_.pop_back();
            if (!path_.empty()) {
                ++path_.back().position;
            }
        }
    }

    std::shared_ptr<const IndexNodeReader> reader_;
    // Root first, current page last; empty once the walk is over.
    std::vector<Level> path_;
    std::optional<std::string> previous_;
    std::uint64_t pagesRead_ = 0;
    bool started_ = false;
};

} // namespace

// Reads pages before it returns, so a damaged tree can already throw here.
std::unique_ptr<IndexCursor> seekInTree(std::shared_ptr<const IndexNodeReader> reader,
                                        std::uint64_t root, std::string target) {
    return std::make_unique<TreeCursor>(std::move(reader), root, std::move(target));
}

} // namespace marbete::dbase::detail
