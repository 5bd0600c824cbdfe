#pragma once
// Writes a FoxPro compact compound index (.cdx) from keys already in order: for tests that need
// what the sample files lack (trees of several levels, filtered, descending or GENERAL tags,
// damage) and for the benchmark's million-record index. Perl's XBase::Index reads what it writes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace marbete::dbase::testing {

struct CdxTagToBuild {
    std::string name;
    std::string keyExpression;
    std::string forExpression;
    bool descending = false;
    std::string collationName; // e.g. "GENERAL"; empty for MACHINE
    std::size_t keyLength = 10;
    char fill = ' '; // what trailing-byte compression drops: blanks, or zeros for numbers
    // Keys (exactly keyLength bytes) with their record numbers, in the tag's order.
    std::vector<std::pair<std::string, std::uint32_t>> entries;
};

namespace cdx_writer_detail {

constexpr std::size_t kPage = 512;

inline void putLe(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}
inline void putBe(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (3 - i)) & 0xFF);
    }
}

struct Child {
    std::string lastKey;
    std::uint32_t lastRecord;
    std::uint32_t offset;
};

// Appends the tag's pages to `file` and returns the root's offset.
inline std::uint32_t writeTree(std::string& file, const CdxTagToBuild& tag) {
    constexpr std::size_t kEntryBytes = 5; // 24 bits record, 8 duplicate, 8 trailing
    std::vector<Child> level;
    std::vector<std::size_t> pages;
    std::size_t i = 0;
    do {
        const std::size_t at = file.size();
        file.append(kPage, '\0');
        std::size_t count = 0, keyEnd = kPage;
        std::string previous;
        while (i < tag.entries.size()) {
            const std::string& key = tag.entries[i].first;
            std::size_t dup = 0;
            while (count > 0 && dup < key.size() && dup < 255 && key[dup] == previous[dup]) {
                ++dup;
            }
            std::size_t trail = 0;
            while (trail + dup < key.size() && trail < 255 &&
                   key[key.size() - 1 - trail] == tag.fill) {
                ++trail;
            }
            const std::size_t fresh = key.size() - dup - trail;
            if (24 + (count + 1) * kEntryBytes > keyEnd - fresh) {
                break;
            }
            keyEnd -= fresh;
            file.replace(at + keyEnd, fresh, key, dup, fresh);
            const std::uint64_t packed =
                tag.entries[i].second | std::uint64_t(dup) << 24 | std::uint64_t(trail) << 32;
            putLe(file, at + 24 + count * kEntryBytes, packed, 5);
            previous = key;
            ++count;
            ++i;
        }
        putLe(file, at, 2, 2);
        putLe(file, at + 2, count, 2);
        putLe(file, at + 12, keyEnd - 24 - count * kEntryBytes, 2);
        putLe(file, at + 14, 0xFFFFFF, 4);
        file[at + 18] = file[at + 19] = static_cast<char>(0xFF);
        file[at + 20] = 24;
        file[at + 21] = 8;
        file[at + 22] = 8;
        file[at + 23] = kEntryBytes;
        if (count > 0) {
            level.push_back({tag.entries[i - 1].first, tag.entries[i - 1].second,
                             static_cast<std::uint32_t>(at)});
        }
        pages.push_back(at);
    } while (i < tag.entries.size());
    auto link = [&](const std::vector<std::size_t>& row) {
        for (std::size_t p = 0; p < row.size(); ++p) {
            putLe(file, row[p] + 4, p == 0 ? 0xFFFFFFFF : row[p - 1], 4);
            putLe(file, row[p] + 8, p + 1 == row.size() ? 0xFFFFFFFF : row[p + 1], 4);
        }
    };
    link(pages);
    const std::size_t perBranch = (kPage - 12) / (tag.keyLength + 8);
    while (level.size() > 1) {
        std::vector<Child> above;
        std::vector<std::size_t> row;
        for (std::size_t from = 0; from < level.size(); from += perBranch) {
            const std::size_t n = std::min(perBranch, level.size() - from);
            const std::size_t at = file.size();
            file.append(kPage, '\0');
            putLe(file, at, 0, 2);
            putLe(file, at + 2, n, 2);
            for (std::size_t c = 0; c < n; ++c) {
                const Child& child = level[from + c];
                const std::size_t e = at + 12 + c * (tag.keyLength + 8);
                file.replace(e, tag.keyLength, child.lastKey);
                putBe(file, e + tag.keyLength, child.lastRecord);
                putBe(file, e + tag.keyLength + 4, child.offset);
            }
            above.push_back({level[from + n - 1].lastKey, level[from + n - 1].lastRecord,
                             static_cast<std::uint32_t>(at)});
            row.push_back(at);
        }
        link(row);
        pages = row;
        level = std::move(above);
    }
    const std::uint32_t root = static_cast<std::uint32_t>(pages.front());
    file[root] = static_cast<char>(file[root] | 1);
    return root;
}

inline void writeHeader(std::string& file, std::size_t at, std::uint32_t root,
                        const CdxTagToBuild& tag) {
    putLe(file, at, root, 4);
    putLe(file, at + 12, tag.keyLength, 2);
    file[at + 14] = static_cast<char>(0x60 | (tag.forExpression.empty() ? 0 : 0x08));
    file[at + 15] = 1;
    file.replace(at + 480, tag.collationName.size(), tag.collationName);
    putLe(file, at + 502, tag.descending ? 1 : 0, 2);
    putLe(file, at + 504, tag.keyExpression.size() + 1, 2);
    putLe(file, at + 506, tag.forExpression.size() + 1, 2);
    putLe(file, at + 510, tag.keyExpression.size() + 1, 2);
    const std::string pool = tag.keyExpression + '\0' + tag.forExpression;
    file.replace(at + 512, pool.size(), pool);
}

} // namespace cdx_writer_detail

// The whole file: the tag directory, then each tag's header and pages, tags in the given order.
inline std::string buildCdx(const std::vector<CdxTagToBuild>& tags) {
    using namespace cdx_writer_detail;
    std::string file(2 * kPage, '\0');
    CdxTagToBuild directory;
    directory.keyLength = 10;
    for (const CdxTagToBuild& tag : tags) {
        const std::size_t at = file.size();
        file.append(2 * kPage, '\0');
        writeHeader(file, at, writeTree(file, tag), tag);
        std::string name = tag.name;
        name.resize(10, ' ');
        directory.entries.emplace_back(name, static_cast<std::uint32_t>(at));
    }
    std::sort(directory.entries.begin(), directory.entries.end());
    writeHeader(file, 0, writeTree(file, directory), directory);
    file[14] = static_cast<char>(0xE0);
    return file;
}

} // namespace marbete::dbase::testing
