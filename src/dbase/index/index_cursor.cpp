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
        if (returned_ && pages_->compare(current_.key, entry.key) > 0) {
            damaged("keys out of order in the page at offset " + std::to_string(leaf.offset));
        }
        if (entry.record == 0) {
            damaged("record number 0 in the page at offset " + std::to_string(leaf.offset));
        }
        // A leaf entry is not looked at again once passed: its key is handed over, and it
        // keeps the room of the one before.
        current_.recordNumber = entry.record;
        current_.key.swap(entry.key);
        returned_ = true;
        return &current_;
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
    bool returned_ = false;
    std::uint64_t pagesRead_ = 0;
    bool started_ = false;
};

} // namespace

std::unique_ptr<IndexCursor> seekInTree(std::shared_ptr<const TreePages> pages, std::uint64_t root,
                                        std::optional<std::string> target) {
    return std::make_unique<TreeCursor>(std::move(pages), root, std::move(target));
}

} // namespace marbete::dbase::detail
