#include "dbase/index/index_cursor.h"

#include "dbase/index/index_pages.h"
#include "dbase/index/tree_pages.h"

namespace marbete::dbase::detail {
namespace {

class TreeCursor : public IndexCursor {
public:
    TreeCursor(std::shared_ptr<const TreePages> pages, std::uint64_t root,
               std::optional<std::string> target)
        : pages_(std::move(pages)) {
        descend(root, target ? &*target : nullptr);
    }

    std::optional<IndexEntry> next() override {
        if (path_.empty()) {
            return std::nullopt;
        }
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
        const TreeEntry& entry = leaf.node.entries[leaf.position];
        if (previous_ && pages_->compare(*previous_, entry.key) > 0) {
            damaged("keys out of order in the page at offset " + std::to_string(leaf.offset));
        }
        previous_ = entry.key;
        if (entry.record == 0) {
            damaged("record number 0 in the page at offset " + std::to_string(leaf.offset));
        }
        return IndexEntry{entry.record, entry.key};
    }

private:
    struct Level {
        std::uint64_t offset;
        TreeNode node;
        std::size_t position;
    };

    [[noreturn]] void damaged(const std::string& what) const {
        throwDamaged(pages_->file().name(), what);
    }

    TreeNode read(std::uint64_t offset) {
        // More pages than the file holds: the walk came back to a page it had left.
        if (++pagesRead_ > pages_->file().size() / pages_->pageSize() + 16) {
            damaged("its tree loops back on itself");
        }
        if (path_.size() >= kMaxTreeDepth) {
            damaged("its tree is deeper than any index can be");
        }
        return pages_->read(offset);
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
            path_.pop_back();
            if (!path_.empty()) {
                ++path_.back().position;
            }
        }
    }

    std::shared_ptr<const TreePages> pages_;
    std::vector<Level> path_;
    std::optional<std::string> previous_;
    std::uint64_t pagesRead_ = 0;
    bool started_ = false;
};

} // namespace

std::unique_ptr<IndexCursor> seekInTree(std::shared_ptr<const TreePages> pages, std::uint64_t root,
                                        std::optional<std::string> target) {
    return std::make_unique<TreeCursor>(std::move(pages), root, std::move(target));
}

} // namespace marbete::dbase::detail
