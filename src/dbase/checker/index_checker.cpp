#include "dbase/checker/index_checker.h"

#include "core/error.h"
#include "dbase/index/index_file_reader.h"
#include "dbase/index/index_pages.h"
#include "dbase/index/production_index_writer.h"
#include "dbase/index/tag_key.h"
#include "dbase/index/tree_pages.h"

#include <map>
#include <optional>
#include <set>

namespace marbete::dbase {
namespace {

using detail::TreeEntry;
using detail::TreeNode;
using detail::TreePages;

constexpr std::size_t kMaxProblems = 50;

class TagWalk {
public:
    TagWalk(const TreePages& pages, const std::string& tagName, std::set<std::uint64_t>& used,
            std::vector<std::string>& problems)
        : pages_(pages), tag_(tagName), used_(used), problems_(problems) {}

    void run() {
        const std::uint64_t root = pages_.root();
        walk(root, 0, std::nullopt);
        // Sibling links: each level's pages in key order lead to one another.
        if (pages_.hasSiblingLinks()) {
            for (const auto& level : levels_) {
                for (std::size_t i = 0; i < level.size(); ++i) {
                    const std::uint64_t left = i == 0 ? detail::kNoPage : level[i - 1].first;
                    const std::uint64_t right =
                        i + 1 == level.size() ? detail::kNoPage : level[i + 1].first;
                    if (level[i].second.first != left || level[i].second.second != right) {
                        problem("the page at offset " + std::to_string(level[i].first) +
                                " has wrong sibling links");
                    }
                }
            }
        }
    }

    const std::vector<TreeEntry>& entries() const { return entries_; }

private:
    void problem(const std::string& what) {
        if (problems_.size() < kMaxProblems) {
            problems_.push_back("tag " + tag_ + ": " + what);
        }
    }

    // Walks the subtree at `offset`; returns its highest entry.
    std::optional<TreeEntry> walk(std::uint64_t offset, std::size_t depth,
                                  std::optional<std::size_t> expectedLeafDepth) {
        (void)expectedLeafDepth;
        if (depth > detail::kMaxTreeDepth || !used_.insert(offset).second) {
            problem("the page at offset " + std::to_string(offset) +
                    " is reached twice or the tree is too deep");
            return std::nullopt;
        }
        TreeNode node;
        try {
            node = pages_.read(offset);
        } catch (const EDBEngineError& e) {
            problem(e.message());
            return std::nullopt;
        }
        if (levels_.size() <= depth) {
            levels_.resize(depth + 1);
        }
        levels_[depth].push_back({offset, {node.left, node.right}});
        if (node.leaf) {
            if (leafDepth_ && *leafDepth_ != depth) {
                problem("the leaf at offset " + std::to_string(offset) +
                        " is at another depth than the others");
            }
            leafDepth_ = depth;
            for (const TreeEntry& entry : node.entries) {
                if (!entries_.empty()) {
                    const TreeEntry& before = entries_.back();
                    const int c = pages_.compare(before.key, entry.key);
                    if (c > 0 || (c == 0 && pages_.branchKeysHaveRecords() &&
                                  before.record >= entry.record)) {
                        problem("keys out of order at record " + std::to_string(entry.record) +
                                " in the page at offset " + std::to_string(offset));
                    }
                }
                entries_.push_back(entry);
            }
            if (node.entries.empty()) {
                if (depth > 0) {
                    problem("the leaf at offset " + std::to_string(offset) + " is empty");
                }
                return std::nullopt;
            }
            return node.entries.back();
        }
        std::optional<TreeEntry> highest;
        for (std::size_t i = 0; i < node.entries.size(); ++i) {
            const TreeEntry& entry = node.entries[i];
            const std::optional<TreeEntry> below = walk(entry.child, depth + 1, leafDepth_);
            if (below && entry.hasKey) {
                const int c = pages_.compare(entry.key, below->key);
                const bool exact = pages_.branchKeysHaveRecords();
                if (exact ? (c != 0 || entry.record != below->record) : c < 0) {
                    problem("the key of child " + std::to_string(i) + " in the branch at offset " +
                            std::to_string(offset) + " does not match the highest key below it");
                }
            }
            if (below) {
                highest = below;
            }
        }
        return highest;
    }

    const TreePages& pages_;
    std::string tag_;
    std::set<std::uint64_t>& used_;
    std::vector<std::string>& problems_;
    std::vector<TreeEntry> entries_;
    std::optional<std::size_t> leafDepth_;
    std::vector<std::vector<std::pair<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>>>>
        levels_;
};

} // namespace

std::vector<std::string> checkProductionIndex(const std::filesystem::path& indexPath,
                                              IndexFormat format, const std::vector<Field>& fields,
                                              int codePage,
                                              const std::vector<std::string>& records) {
    std::vector<std::string> problems;
    std::unique_ptr<detail::IndexFileReader> index;
    // The whole walk under the index's lock, shared: no program changes the index meanwhile.
    std::shared_ptr<detail::IndexPages> file;
    std::optional<detail::IndexPages::Lock> reading;
    try {
        file = detail::IndexPages::openForReading(indexPath, format);
        reading.emplace(*file, detail::LockKind::Shared);
        index = detail::openIndexFileReader(file, format, fields);
    } catch (const EDBEngineError& e) {
        return {e.message()};
    }
    std::set<std::uint64_t> used;
    std::unique_ptr<TreePages> anyPages;
    for (const IndexTag& tag : index->tags()) {
        std::unique_ptr<TagKeyBuilder> keys;
        try {
            keys = std::make_unique<TagKeyBuilder>(format, tag, fields, codePage);
        } catch (const EDBEngineError& e) {
            problems.push_back("tag " + tag.name + " cannot be checked: " + e.message());
            continue;
        }
        auto pages = detail::treePagesFor(*index, tag, *keys);
        TagWalk walk(*pages, tag.name, used, problems);
        try {
            walk.run();
        } catch (const EDBEngineError& e) {
            problems.push_back("tag " + tag.name + ": " + e.message());
            continue;
        }
        // The keys against the records.
        std::map<std::uint32_t, std::string> expected;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (auto key = keys->keyFor(records[r])) {
                expected.emplace(static_cast<std::uint32_t>(r + 1), std::move(*key));
            }
        }
        std::set<std::uint32_t> seen;
        for (const TreeEntry& entry : walk.entries()) {
            const std::string what = "record " + std::to_string(entry.record);
            if (!seen.insert(entry.record).second) {
                problems.push_back("tag " + tag.name + ": " + what + " is in it twice");
                continue;
            }
            auto want = expected.find(entry.record);
            if (want == expected.end()) {
                problems.push_back("tag " + tag.name + ": " + what +
                                   (entry.record == 0 || entry.record > records.size()
                                        ? " does not exist"
                                        : " should not be in it"));
            } else if (pages->compare(want->second, entry.key) != 0) {
                problems.push_back("tag " + tag.name + ": " + what +
                                   " has a key that does not match the record");
            }
        }
        for (const auto& [record, key] : expected) {
            if (seen.count(record) == 0) {
                problems.push_back("tag " + tag.name + ": record " + std::to_string(record) +
                                   " is missing");
            }
        }
        if (!anyPages) {
            anyPages = std::move(pages);
        }
    }
    if (anyPages) {
        try {
            std::set<std::uint64_t> free;
            for (std::uint64_t page : anyPages->freePages()) {
                if (used.count(page) != 0 || !free.insert(page).second) {
                    problems.push_back("the free page at offset " + std::to_string(page) +
                                       " is in use or listed twice");
                }
            }
        } catch (const EDBEngineError& e) {
            problems.push_back(e.message());
        }
    }
    return problems;
}

} // namespace marbete::dbase
