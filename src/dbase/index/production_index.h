#pragma once
// The production index of a table: the structural .cdx of a FoxPro / Visual FoxPro table, or the
// .mdx of a dBASE IV table. Which file belongs to a table is the table's own rule (see
// Table::productionIndexFile()).
//
// This is the read side used by searches: the tags, a seek in one tag's order and the one search
// loop over it, and a walk through every entry of a tag for the whole-index check. The file is
// read page by page on every seek, never cached, since other programs update it while the table
// is open; a walk through the pages holds the index's lock, shared (readLock()), so that no
// program changes the tree under it. A damaged or unreadable index throws EDBEngineError naming the
// file and the damage; the caller then searches in stored order and reports the message once.

#include "dbase/field.h"
#include "dbase/index/index_cursor.h"
#include "dbase/index/index_key.h"
#include "dbase/index/index_tag.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase {

namespace detail {
class IndexFileReader;
class IndexPages;
} // namespace detail

class ProductionIndex {
public:
    // Opens the index at `indexPath` (Table::productionIndexFile() names a table's), as `format`.
    // Throws EDBEngineError when it is missing, unreadable or damaged. `fields` are the table's
    // fields, which give a .cdx tag's key type.
    static ProductionIndex open(const std::filesystem::path& indexPath, IndexFormat format,
                                const std::vector<Field>& fields);
    // An index over bytes held by the caller; `name` stands for the file in messages.
    static ProductionIndex openFromMemory(const void* data, std::size_t size, std::string name,
                                          IndexFormat format, const std::vector<Field>& fields);

    ProductionIndex(ProductionIndex&&) noexcept;
    ProductionIndex& operator=(ProductionIndex&&) noexcept;
    ~ProductionIndex();

    const std::string& fileName() const { return fileName_; }
    IndexFormat format() const;
    const std::vector<IndexTag>& tags() const;

    // The tag a search on `fieldName` runs in, when the search is to run in index order: the
    // tag chosen by chooseTagForSearch() when it compares letter case and the engine can encode
    // a search key for it. Nothing means stored order.
    const IndexTag* tagForSearch(std::string_view fieldName) const;

    // The index's lock held shared for as long as the object lives; it waits a short while for a
    // program changing the index, then throws detail::LockRefused. A cursor is read under it.
    class ReadLock {
    public:
        explicit ReadLock(const ProductionIndex& index);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        std::shared_ptr<detail::IndexPages> pages_;
        struct Held;
        std::unique_ptr<Held> held_;
    };

    // The file's bytes as they stand, read under a ReadLock: its size, and `length` bytes at
    // `offset` into `to`. The whole-index check copies the file so, in large reads, and walks
    // the copy.
    std::uint64_t fileSize() const;
    void copyBytes(std::uint64_t offset, std::size_t length, char* to) const;
    // Bytes read from the file so far, by this object.
    std::uint64_t bytesRead() const;

    // Record numbers of `tag` in key order, from the first key at or after `key` (bytes as
    // searchKeyFor() gives them). The caller reads the cursor under a ReadLock.
    std::unique_ptr<IndexCursor> seekFirstAtLeast(const IndexTag& tag, std::string key) const;
    // Every entry of `tag` in key order, a leaf page at a time (IndexWalk), under a ReadLock as
    // above.
    std::unique_ptr<IndexWalk> walk(const IndexTag& tag) const;

    // The one search loop: the first entry of `tag`, in key order, whose key matches
    // `searchKey` (bytes as searchKeyFor() gives them: a text's prefix, a number's key) and that
    // `accept` takes; nothing when none does. Entries `accept` refuses are passed over: FoxPro
    // keeps deleted records in its index. The caller reads it under a ReadLock.
    std::optional<IndexEntry>
    firstMatch(const IndexTag& tag, const std::string& searchKey,
               const std::function<bool(const IndexEntry&)>& accept) const;

    // The physical record number (1-based) of the first entry of `tag` that matches the search
    // text, by firstMatch(): a character key beginning with `text` (already in the table's code
    // page), a numeric key equal to the number `text` stands for (EVariantError when it is no
    // number). `accept`, when given, skips entries whose record it refuses. It holds a ReadLock.
    std::optional<std::uint32_t>
    findFirst(const IndexTag& tag, std::string_view text, const NumberFormat& format = {},
              const std::function<bool(std::uint32_t)>& accept = {}) const;

private:
    ProductionIndex(std::shared_ptr<detail::IndexPages> pages,
                    std::unique_ptr<detail::IndexFileReader> reader, std::string fileName,
                    std::vector<Field> fields);

    std::shared_ptr<detail::IndexPages> pages_;
    std::unique_ptr<detail::IndexFileReader> reader_;
    std::string fileName_;
    std::vector<Field> fields_;
};

} // namespace marbete::dbase
