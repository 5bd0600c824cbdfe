/*
 * Brings the tags of an index file in line with a changed record, in two phases. The first checks
 * the record against the trees, then removes and inserts keys in staged pages and stamps the file
 * header; the second sends the staged pages to the file, unless they are dropped instead. The tag
 * list is read anew for the check and again for the update, while key builders are cached in
 * builders_ under the tag's definition. A caller that runs the phases itself must hold one
 * ChangeLock across both.
 */
#include "dbase/index/production_index_writer.h"

#include "core/error.h"
#include "dbase/index/index_file_reader.h"
#include "dbase/index/index_pages.h"
#include "dbase/index/index_tree.h"
#include "dbase/index/tag_key.h"
#include "dbase/index/tree_pages.h"
#include "dbase/storage/local_date.h"

namespace marbete::dbase {

namespace detail {

// Gives the tree pages the same encoding and fill that keyFor() builds its keys with, so that
// stored keys and searched keys have one form. The sort direction comes from the tag, not from the
// builder.
std::unique_ptr<TreePages> treePagesFor(const IndexFileReader& index, const IndexTag& tag,
                                        const TagKeyBuilder& keys) {
    PageKeys pageKeys;
    pageKeys.encoding = keys.encoding();
    pageKeys.fill = keys.fill();
    pageKeys.descending = tag.descending;
    return index.treePages(tag, pageKeys);
}

} // namespace detail

namespace {

// Identifies a tag by its definition and not just its name, so a tag that another program
// redefines between two changes gets a new builder. The line breaks keep neighbouring parts apart:
// without them options 1 with key length 10 and options 11 with key length 0 would both read
// "110".
std::string tagSignature(const IndexTag& tag) {
    return tag.name + '\n' + tag.keyExpression + '\n' + tag.forExpression + '\n' +
           std::to_string(tag.options) + '\n' + std::to_string(tag.keyLength) + '\n' +
           tag.collationName + '\n' + (tag.descending ? "D" : "A") + tag.keyType;
}

} // namespace

ProductionIndexWriter ProductionIndexWriter::open(const std::filesystem::path& indexPath,
                                                  IndexFormat format, std::vector<Field> fields,
                                                  int codePage, std::string tableFileName,
                                                  IndexWriterOptions options) {
    ProductionIndexWriter writer;
    writer.path_ = indexPath;
    writer.format_ = format;
    writer.fields_ = std::move(fields);
    writer.codePage_ = codePage;
    writer.tableFileName_ = std::move(tableFileName);
    writer.file_ = detail::IndexPages::openForWriting(indexPath, format, options.flushBetweenWrites,
                                                      options.beforePageWrite);
    const detail::IndexPages::Use inUse(*writer.file_);
    const auto index = writer.readIndex();
    // The builders are made for their side effect: a tag that cannot be maintained throws here,
    // before a record change is attempted, and the others are ready in the cache.
    for (const IndexTag& tag : index->tags()) {
        writer.builderFor(tag);
    }
    return writer;
}

ProductionIndexWriter::ProductionIndexWriter(ProductionIndexWriter&&) noexcept = default;
ProductionIndexWriter& ProductionIndexWriter::operator=(ProductionIndexWriter&&) noexcept = default;
ProductionIndexWriter::~ProductionIndexWriter() = default;

const std::string& ProductionIndexWriter::fileName() const {
    return file_->name();
}

std::uint64_t ProductionIndexWriter::pageWrites() const {
    return file_->writes();
}

std::unique_ptr<detail::IndexFileReader> ProductionIndexWriter::readIndex() const {
    return detail::openIndexFileReader(file_, format_, fields_);
}

// The reference stays good while further tags are added, because the map holds pointers to the
// builders and map insertion moves no existing element.
const TagKeyBuilder& ProductionIndexWriter::builderFor(const IndexTag& tag) {
    const std::string signature = tagSignature(tag);
    auto found = builders_.find(signature);
    if (found != builders_.end()) {
        return *found->second;
    }
    try {
        // Built before it enters the map, so a refused tag leaves no empty entry behind and is
        // tried again on the next call.
        auto builder = std::make_unique<TagKeyBuilder>(format_, tag, fields_, codePage_);
        return *builders_.emplace(signature, std::move(builder)).first->second;
    } catch (const EDBEngineError& e) {
        std::string expression = tag.keyExpression;
        if (tag.hasFilter()) {
            expression += " FOR " + tag.forExpression;
        }
        throw EDBEngineError("Table " + tableFileName_ + " has the index " +
                             path_.filename().string() + ", whose tag " + tag.name + " (" +
                             expression + ") this program does not maintain (" + e.message() +
                             "); it cannot be changed here, since the index would no longer "
                             "match it.");
    }
}

void ProductionIndexWriter::checkChange(std::uint32_t recordNumber,
                                        const std::string* oldRecordBytes,
                                        const std::string& newRecordBytes) {
    const detail::IndexPages::Use inUse(*file_);
    const detail::IndexPages::Lock reading(*file_, detail::LockKind::Shared);
    const auto index = readIndex();
    for (const IndexTag& tag : index->tags()) {
        const TagKeyBuilder& keys = builderFor(tag);
        const auto newKey = keys.keyFor(newRecordBytes);
        const auto oldKey = oldRecordBytes ? keys.keyFor(*oldRecordBytes) : std::nullopt;
        // An unchanged key is not tested, since the tree already lists it for this very record and
        // would report a duplicate. The comparison is between optionals, so an appended record, or
        // one that newly passes the filter, has no old key and is tested.
        const bool checkUnique = keys.keysUnique() && newKey && newKey != oldKey;
        // Nothing to look up, as when a record is appended to a tag without unique keys, so no
        // tree page is read. An old key that stays the same does not skip: its entry is still
        // verified below.
        if (!oldKey && !checkUnique) {
            continue;
        }
        auto pages = detail::treePagesFor(*index, tag, keys);
        detail::IndexTree tree(*pages);
        if (oldKey && !tree.containsEntry(*oldKey, recordNumber)) {
            throw IndexMismatch("tag " + tag.name + " does not list record " +
                                std::to_string(recordNumber) + " under the key it holds");
        }
        // containsKey() takes no record number. That is enough here because the new key differs
        // from the one this record is listed under.
        if (checkUnique && tree.containsKey(*newKey)) {
            throw UniquenessViolated("Uniqueness of index " + tag.name + " is violated.");
        }
    }
}

// The pages are kept alive by the lock: a table that stops believing its index drops the writer
// while the change's lock is still held.
struct ProductionIndexWriter::ChangeLock::Held {
    explicit Held(std::shared_ptr<detail::IndexPages> file)
        : pages(std::move(file)), use(*pages), lock(*pages, detail::LockKind::Exclusive) {}
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the lock goes first, then the use, and the pages last.
    std::shared_ptr<detail::IndexPages> pages;
    detail::IndexPages::Use use;
    detail::IndexPages::Lock lock;
};

ProductionIndexWriter::ChangeLock::ChangeLock(ProductionIndexWriter& writer)
    : held_(std::make_unique<Held>(writer.file_)) {}

ProductionIndexWriter::ChangeLock::~ChangeLock() = default;

void ProductionIndexWriter::recordChanged(std::uint32_t recordNumber,
                                          const std::string* oldRecordBytes,
                                          const std::string& newRecordBytes) {
    const ChangeLock changing(*this);
    // When this throws, nothing is left staged and unwinding releases the lock; the write below is
    // not reached.
    prepareChange(recordNumber, oldRecordBytes, newRecordBytes);
    writePreparedChange();
}

void ProductionIndexWriter::prepareChange(std::uint32_t recordNumber,
                                          const std::string* oldRecordBytes,
                                          const std::string& newRecordBytes) {
    const detail::IndexPages::Use inUse(*file_);
    // All tags are checked before staging begins, so a duplicate in the last tag is found before
    // the first tag has been altered.
    checkChange(recordNumber, oldRecordBytes, newRecordBytes);
    file_->beginStaging();
    try {
        const auto index = readIndex();
        for (const IndexTag& tag : index->tags()) {
            const TagKeyBuilder& keys = builderFor(tag);
            const auto newKey = keys.keyFor(newRecordBytes);
            const auto oldKey = oldRecordBytes ? keys.keyFor(*oldRecordBytes) : std::nullopt;
            // Equal also covers two absent keys, a record outside the filter before and after.
            // With a filter QTY>0, a change of QTY from 5 to 0 leaves only an old key, so the
            // entry is removed and none inserted; from 0 to 5 it is the reverse.
            if (newKey == oldKey) {
                continue;
            }
            auto pages = detail::treePagesFor(*index, tag, keys);
            detail::IndexTree tree(*pages);
            if (oldKey) {
                tree.remove(*oldKey, recordNumber);
            }
            if (newKey) {
                tree.insert(*newKey, recordNumber);
            }
        }
        // A change that moves no key stages nothing, so the header keeps its old stamp and the
        // file is not written at all.
        if (file_->stagedWrites() != 0) {
            stampChange();
        }
    } catch (...) {
        // Without this a failure in a later tag would leave the earlier tags' pages staged, and a
        // following writePreparedChange() would write half a change.
        file_->dropStaged();
        throw;
    }
}

void ProductionIndexWriter::writePreparedChange() {
    const detail::IndexPages::Use inUse(*file_);
    file_->writeStaged();
}

void ProductionIndexWriter::dropPreparedChange() {
    file_->dropStaged();
}

// Last, once per change: a .cdx counts its changes in the big-endian word at offset 8 of the
// file's first header, which other programs compare to know that the pages they keep are stale;
// a .mdx header holds the date of its last update (YYMMDD at offset 44).
void ProductionIndexWriter::stampChange() {
    if (format_ == IndexFormat::FoxProCdx) {
        const std::string counter = file_->read(8, 4, "the file header");
        std::uint32_t value = 0;
        for (char c : counter) {
            // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
            // higher ones. Bytes 00 00 01 FF read as 511, become 512 and are written back as 00 00
            // 02 00; FF FF FF FF wraps to zero.
            value = value << 8 | static_cast<unsigned char>(c);
        }
        ++value;
        std::string bytes(4, '\0');
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>(value >> (8 * (3 - i)) & 0xFF);
        }
        file_->write(8, bytes);
        return;
    }
    const detail::LocalDate today = detail::localDateToday();
    std::string date(3, '\0');
    // The year is kept as two digits: 2024 gives 124, then 24.
    date[0] = static_cast<char>((today.year - 1900) % 100);
    date[1] = static_cast<char>(today.month);
    date[2] = static_cast<char>(today.day);
    file_->write(44, date);
}

} // namespace marbete::dbase
