// Pages of a dBASE IV multiple index (.mdx), for the searches, the writer and the checker; the
// layout is described in mdx_file.h. Pages are `pageSize` bytes (a multiple of the 512-byte block)
// and are referred to by block number; after its last entry a page keeps room for the block
// number a branch has there. The file header counts the blocks in use at offset 32 (the next
// new page goes there) and starts the free page list at offset 36 (0 when empty); a free page
// holds the next one's block number in its first four bytes.

#include "dbase/format/byte_order.h"
#include "dbase/index/tree_pages.h"

namespace marbete::dbase::detail {
namespace {

constexpr std::uint64_t kBlock = 512;

// Translates between page bytes and TreeNode. In memory a branch has one more entry than the page
// has keys, the last one with hasKey false. maxKeys_ leaves out 12 bytes, 8 before the entries and
// 4 for the trailing block number: a 1024-byte page with 10-byte keys has 16-byte entries and
// holds 1012 / 16 = 63.
class MdxTreePages : public TreePages {
public:
    // The tag table's reader (mdx_file.cpp) has checked that one entry fits a page.
    MdxTreePages(std::shared_ptr<IndexPages> file, std::uint64_t headerOffset,
                 std::size_t keyLength, std::uint64_t pageSize, const PageKeys& keys)
        : TreePages(std::move(file), keys), headerOffset_(headerOffset), keyLength_(keyLength),
          pageSize_(pageSize), itemLength_((keyLength + 4 + 3) / 4 * 4),
          maxKeys_((pageSize - 12) / itemLength_) {}

    TreeNode read(std::uint64_t offset) const override {
        // Block 0 holds the file header, so no page can start there.
        if (offset % kBlock != 0 || offset < kBlock) {
            damaged(offset, "is not a page");
        }
        const std::string page = file().read(offset, pageSize_, "an index page");
        const std::size_t count = getLe(page, 0);
        // This bound also keeps the slot after the last entry, read below, inside the page.
        if (count > maxKeys_) {
            damaged(offset, "claims " + std::to_string(count) + " keys, more than it can hold");
        }
        TreeNode node;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = 8 + i * itemLength_;
            TreeEntry entry;
            // The same four bytes are a record number in a leaf and a block number in a branch.
            // Both are filled in here, and the wrong one is cleared once the trailing slot has
            // told which kind of page it is.
            entry.record = getLe(page, at);
            entry.child = static_cast<std::uint64_t>(entry.record) * kBlock;
            entry.key = page.substr(at + 4, keyLength_);
            node.entries.push_back(std::move(entry));
        }
        const std::uint32_t last = getLe(page, 8 + count * itemLength_);
        node.leaf = last == 0;
        if (node.leaf) {
            for (auto& entry : node.entries) {
                entry.child = 0;
            }
        } else {
            for (auto& entry : node.entries) {
                entry.record = 0;
            }
            // The child for keys above the last stored one; it becomes an entry without a key.
            TreeEntry extra;
            extra.child = static_cast<std::uint64_t>(last) * kBlock;
            extra.hasKey = false;
            node.entries.push_back(std::move(extra));
        }
        return node;
    }

    bool fits(const TreeNode& node) const override { return keyedCount(node) <= maxKeys_; }

    // Starts from zeros, so a leaf's trailing slot stays 0, which is how read() recognises it. A
    // branch's last entry gives only its block number, and any key it has is dropped. Keys must be
    // exactly keyLength_ bytes long, or replace() would shift what follows. Whether the page is
    // the root makes no difference here.
    void write(std::uint64_t offset, const TreeNode& node, bool) override {
        std::string page(pageSize_, '\0');
        const std::size_t count = keyedCount(node);
        putLe(page, 0, count);
        for (std::size_t i = 0; i < count; ++i) {
            const TreeEntry& entry = node.entries[i];
            const std::size_t at = 8 + i * itemLength_;
            putLe(page, at, node.leaf ? entry.record : entry.child / kBlock);
            page.replace(at + 4, keyLength_, entry.key);
        }
        if (!node.leaf) {
            putLe(page, 8 + count * itemLength_, node.entries.back().child / kBlock);
        }
        file().write(offset, page);
    }

    // Read from the tag header on each call, so a setRoot() takes effect at once.
    std::uint64_t root() const override {
        return std::uint64_t{getLe(file().read(headerOffset_, 4, "a tag header"), 0)} * kBlock;
    }
    void setRoot(std::uint64_t offset) override {
        file().write(headerOffset_, le32Bytes(offset / kBlock));
    }

    // Takes the first free page if there is one, by making its successor the new head of the list,
    // and otherwise extends the file.
    std::uint64_t allocate() override {
        const std::string header = file().read(0, 64, "the file header");
        const std::uint64_t head = getLe(header, 36);
        if (head != 0) {
            const std::string page = file().read(head * kBlock, 4, "a free page");
            file().write(36, le32Bytes(getLe(page, 0)));
            return head * kBlock;
        }
        const std::uint64_t inUse = getLe(header, 32);
        // The header's count may lag behind the file's real end, so the larger of the two is used.
        // With 20 blocks counted and 11000 bytes in the file, the new page starts at block 22, and
        // a 1024-byte page raises the count to 24.
        const std::uint64_t end = std::max(inUse, (file().size() + kBlock - 1) / kBlock);
        file().write(32, le32Bytes(end + pageSize_ / kBlock));
        // Writing the zeros makes the file longer at once, so the next call sees the new end.
        file().write(end * kBlock, std::string(pageSize_, '\0'));
        return end * kBlock;
    }

    // The page is given its link to the old head before the header points at it; if only the first
    // write is made, the existing list is still whole.
    void release(std::uint64_t offset) override {
        const std::string header = file().read(0, 64, "the file header");
        std::string page(pageSize_, '\0');
        putLe(page, 0, getLe(header, 36));
        file().write(offset, page);
        file().write(36, le32Bytes(offset / kBlock));
    }

    std::vector<std::uint64_t> freePages() const override {
        std::vector<std::uint64_t> pages;
        // A list with more pages than the file has blocks must be running in a circle; this limit
        // ends the walk.
        const std::uint64_t limit = file().size() / kBlock;
        for (std::uint64_t block = getLe(file().read(0, 64, "the file header"), 36); block != 0;) {
            const std::uint64_t at = block * kBlock;
            if (at + pageSize_ > file().size() || pages.size() > limit) {
                throwDamaged(file().name(),
                             "its free page list is broken at block " + std::to_string(block));
            }
            pages.push_back(at);
            block = getLe(file().read(at, 4, "a free page"), 0);
        }
        return pages;
    }

    // With no links between leaves, IndexTree queues no link fixes for this format.
    bool hasSiblingLinks() const override { return false; }
    // Branches can be searched by key alone, which is why locate() may have to step on through
    // leaves with equal keys.
    bool branchKeysHaveRecords() const override { return false; }
    std::uint64_t pageSize() const override { return pageSize_; }

private:
    [[noreturn]] void damaged(std::uint64_t offset, const std::string& what) const {
        throwDamaged(file().name(), "the page at offset " + std::to_string(offset) + " " + what);
    }

    // Counts the entries stored with a key: 64 children in a branch take 63 keys, while 64 entries
    // in a leaf take 64.
    static std::size_t keyedCount(const TreeNode& node) {
        return node.leaf || node.entries.empty() ? node.entries.size() : node.entries.size() - 1;
    }

    std::uint64_t headerOffset_;
    std::size_t keyLength_;
    std::uint64_t pageSize_;
    std::size_t itemLength_;
    std::size_t maxKeys_;
};

} // namespace

std::unique_ptr<TreePages> mdxTreePages(std::shared_ptr<IndexPages> file,
                                        std::uint64_t headerOffset, std::size_t keyLength,
                                        std::uint64_t pageSize, const PageKeys& keys) {
    return std::make_unique<MdxTreePages>(std::move(file), headerOffset, keyLength, pageSize, keys);
}

} // namespace marbete::dbase::detail
