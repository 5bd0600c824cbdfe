/*
 * Reads an index file for searches and for the whole-index check. Opening builds a page store and,
 * on top of it, a reader for the format; tag lists, seeks and walks go to the reader, sizes and
 * raw bytes to the page store. A text search turns the text into key bytes, seeks the first key
 * not below them and steps a cursor until a key stops matching. Of the search calls, findFirst()
 * takes the lock itself, and the ones beneath it count on a caller that holds it.
 */
#include "dbase/index/production_index.h"

#include "dbase/index/index_file_reader.h"
#include "dbase/index/index_pages.h"
#include "dbase/index/index_tag_choice.h"

namespace marbete::dbase {

ProductionIndex ProductionIndex::open(const std::filesystem::path& indexPath, IndexFormat format,
                                      const std::vector<Field>& fields) {
    auto pages = detail::IndexPages::openForReading(indexPath, format);
    auto reader = detail::openIndexFileReader(pages, format, fields);
    // The reader is built before `pages` is moved away, since a moved-from shared_ptr is empty.
    return ProductionIndex(std::move(pages), std::move(reader), indexPath.string(), fields);
}

ProductionIndex ProductionIndex::openFromMemory(const void* data, std::size_t size,
                                                std::string name, IndexFormat format,
                                                const std::vector<Field>& fields) {
    auto pages = detail::IndexPages::fromMemory(data, size, name);
    auto reader = detail::openIndexFileReader(pages, format, fields);
    return ProductionIndex(std::move(pages), std::move(reader), std::move(name), fields);
}

ProductionIndex::ProductionIndex(std::shared_ptr<detail::IndexPages> pages,
                                 std::unique_ptr<detail::IndexFileReader> reader,
                                 std::string fileName, std::vector<Field> fields)
    : pages_(std::move(pages)), reader_(std::move(reader)), fileName_(std::move(fileName)),
      fields_(std::move(fields)) {}

struct ProductionIndex::ReadLock::Held {
    explicit Held(detail::IndexPages& pages) : lock(pages, detail::LockKind::Shared) {}
    detail::IndexPages::Lock lock;
};

// The lock shares ownership of the pages, so it outlives a move or the end of the index it came
// from. `pages_` is declared before `held_`: it is set when `held_` is built from it, and it is
// destroyed after the lock is released.
ProductionIndex::ReadLock::ReadLock(const ProductionIndex& index)
    : pages_(index.pages_), held_(std::make_unique<Held>(*pages_)) {}

// Defaulted here rather than in the header because unique_ptr needs the complete Held and
// IndexFileReader types to delete them.
ProductionIndex::ReadLock::~ReadLock() = default;
ProductionIndex::ProductionIndex(ProductionIndex&&) noexcept = default;
ProductionIndex& ProductionIndex::operator=(ProductionIndex&&) noexcept = default;
ProductionIndex::~ProductionIndex() = default;

IndexFormat ProductionIndex::format() const {
    return reader_->format();
}

const std::vector<IndexTag>& ProductionIndex::tags() const {
    return reader_->tags();
}

const IndexTag* ProductionIndex::tagForSearch(std::string_view fieldName) const {
    auto chosen = chooseTagForSearch(tags(), fieldName, fields_);
    if (!chosen) {
        return nullptr;
    }
    const IndexTag& tag = tags()[*chosen];
    const bool encodable =
        tag.encoding == KeyEncoding::Text || tag.encoding == KeyEncoding::FoxProDouble ||
        tag.encoding == KeyEncoding::FoxProInteger || tag.encoding == KeyEncoding::DBaseBcd;
    // The encoding alone does not settle this: a .cdx date key is a FoxProDouble just as a number
    // is, so keyType 'D' has to be turned away by name.
    if (!tag.comparesLetterCase() || !encodable || tag.keyType == 'D') {
        return nullptr;
    }
    // The pointer leads into the list tags() returns, so a caller must not keep it longer than
    // this index.
    return &tag;
}

std::uint64_t ProductionIndex::fileSize() const {
    return pages_->size();
}

std::uint64_t ProductionIndex::bytesRead() const {
    return pages_->bytesRead();
}

void ProductionIndex::copyBytes(std::uint64_t offset, std::size_t length, char* to) const {
    pages_->readInto(offset, to, length, "its end");
}

std::unique_ptr<IndexCursor> ProductionIndex::seekFirstAtLeast(const IndexTag& tag,
                                                               std::string key) const {
    return reader_->seek(tag, std::move(key));
}

std::unique_ptr<IndexWalk> ProductionIndex::walk(const IndexTag& tag) const {
    return reader_->walk(tag);
}

std::optional<IndexEntry>
ProductionIndex::firstMatch(const IndexTag& tag, const std::string& searchKey,
                            const std::function<bool(const IndexEntry&)>& accept) const {
    auto cursor = seekFirstAtLeast(tag, searchKey);
    // The keys that match follow one another from the first key at or after the search key.
    while (const IndexEntry* entry = cursor->next()) {
        // With search key "AB" over the text keys "AB1", "AB2" and "AC0", the seek lands on "AB1"
        // and the loop ends at "AC0" without reading the rest of the tag.
        if (!keyMatches(tag, entry->key, searchKey)) {
            break;
        }
        if (accept(*entry)) {
            // Returned by value, as the cursor that lent the entry ends with this call.
            return *entry;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t>
ProductionIndex::findFirst(const IndexTag& tag, std::string_view text, const NumberFormat& format,
                           const std::function<bool(std::uint32_t)>& accept) const {
    // Worked out before the lock is taken, so text that gives no key never makes other programs
    // wait.
    std::optional<std::string> key = searchKeyFor(tag, text, format);
    if (!key) {
        return std::nullopt;
    }
    const ReadLock reading(*this);
    const auto found = firstMatch(
        tag, *key, [&](const IndexEntry& entry) { return !accept || accept(entry.recordNumber); });
    return found ? std::optional(found->recordNumber) : std::nullopt;
}

} // namespace marbete::dbase
