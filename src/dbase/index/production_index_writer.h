#pragma once
// Keeps a table's production index (.cdx or .mdx) current when a record changes: for every
// tag, the record's old key out and its new key in (see index_tree.h for the order of page
// writes). FoxPro and dBASE keep deleted records in their indexes, so a deletion changes no key
// unless a FOR filter uses DELETED().
//
// Preconditions, for the table engine:
//  - Each change holds the index's lock exclusively (ChangeLock) from its first read to its last
//    write, the table's record written in between: readers and other writers of every
//    FoxPro-compatible program wait for it. The tags and every page are read again on each
//    change, never kept from one to the next, since other programs update the same index.
//  - Records are given as raw bytes (deletion flag first, the table's record length) with the
//    field list the table was opened with.
//  - A change is worked out whole before the table's record is written (prepareChange(): every
//    page read, a candidate tag's duplicate refused, a damaged page found, the writes kept in
//    memory), so that a change the index cannot take leaves the table unwritten too; its writes
//    go to the file after the record (writePreparedChange()), so that a crash leaves the index
//    behind the table (a new key missing, or an old key still listed in a tag not yet reached),
//    never ahead of it.
// A tag this program cannot maintain (see tag_key.h) makes open() fail with the engine's
// read-only message, naming the tag and its expression: the table then stays read-only.

#include "core/error.h"
#include "dbase/field.h"
#include "dbase/index/index_tag.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace marbete::dbase {

class TagKeyBuilder;

namespace detail {
class IndexFileReader;
class IndexPages;
class TreePages;
} // namespace detail

// The index does not list a record where the record's own bytes say it should be: another
// program changed the table without updating the index, or a writer stopped half-way. The
// operator reads it as the engine's error; the table engine recognises it to stop trusting the
// index. The message says which tag and record.
class IndexMismatch : public EDBEngineError {
public:
    explicit IndexMismatch(std::string message)
        : EDBEngineError("EDBEngineError", std::move(message)) {}
};

// A candidate (unique) tag already lists the key a change would give the record.
class UniquenessViolated : public EDBEngineError {
public:
    explicit UniquenessViolated(std::string message)
        : EDBEngineError("EDBEngineError", std::move(message)) {}
};

struct IndexWriterOptions {
    // fdatasync between the writes whose order matters. Tests on scratch files may skip it.
    bool flushBetweenWrites = true;
    // Called before each page write with the count of writes so far; an exception from it
    // stops the writer there, as a crash would (for the crash tests).
    std::function<void(std::uint64_t)> beforePageWrite;
};

class ProductionIndexWriter {
public:
    // Opens the index for writing and checks that every tag can be maintained. Throws
    // EDBEngineError when the file cannot be opened or is damaged, or, with the message
    // "Table <table> has the index <file>, whose tag <TAG> (<expression>[ FOR <filter>]) this
    // program does not maintain (<reason>); it cannot be changed here, since the index would no
    // longer match it.", when a tag is outside what is supported.
    static ProductionIndexWriter open(const std::filesystem::path& indexPath, IndexFormat format,
                                      std::vector<Field> fields, int codePage,
                                      std::string tableFileName, IndexWriterOptions options = {});

    ProductionIndexWriter(ProductionIndexWriter&&) noexcept;
    ProductionIndexWriter& operator=(ProductionIndexWriter&&) noexcept;
    ~ProductionIndexWriter();

    // The index's lock held exclusively for as long as the object lives; it waits a short while
    // for another program reading or changing the index, then throws detail::LockRefused.
    class ChangeLock {
    public:
        explicit ChangeLock(ProductionIndexWriter& writer);
        ~ChangeLock();
        ChangeLock(const ChangeLock&) = delete;
        ChangeLock& operator=(const ChangeLock&) = delete;

    private:
        struct Held;
        std::unique_ptr<Held> held_;
    };

    // Throws EDBEngineError "Uniqueness of index <TAG> is violated." when the new bytes would
    // give a candidate tag a key another record has, and IndexMismatch when a tag does not list
    // the record under the key its old bytes give: a change there would leave the old entry
    // behind or take out another's. Writes nothing.
    void checkChange(std::uint32_t recordNumber, const std::string* oldRecordBytes,
                     const std::string& newRecordBytes);

    // Record `recordNumber` (1-based) changes from `oldRecordBytes` (null for an append) to
    // `newRecordBytes`: checkChange(), then every tag whose key or filter verdict differs is
    // updated, its page writes kept in memory. Throws as checkChange() does, or EDBEngineError
    // for a damaged page, with nothing written. Under a ChangeLock, as writePreparedChange().
    void prepareChange(std::uint32_t recordNumber, const std::string* oldRecordBytes,
                       const std::string& newRecordBytes);
    // Writes what prepareChange() kept, in its order; EDBEngineError when the file refuses.
    void writePreparedChange();
    // Forgets what prepareChange() kept.
    void dropPreparedChange();

    // The three in one, under a ChangeLock of its own (or the caller's).
    void recordChanged(std::uint32_t recordNumber, const std::string* oldRecordBytes,
                       const std::string& newRecordBytes);

    const std::string& fileName() const;
    // Page writes so far (tree pages and headers), for the benchmark.
    std::uint64_t pageWrites() const;

private:
    ProductionIndexWriter() = default;
    // The tags as the file's header lists them now, and their pages.
    std::unique_ptr<detail::IndexFileReader> readIndex() const;
    const TagKeyBuilder& builderFor(const IndexTag& tag);
    void stampChange();

    std::filesystem::path path_;
    IndexFormat format_ = IndexFormat::FoxProCdx;
    std::vector<Field> fields_;
    int codePage_ = 1252;
    std::string tableFileName_;
    std::shared_ptr<detail::IndexPages> file_;
    std::map<std::string, std::unique_ptr<TagKeyBuilder>> builders_;
};

// A tag's pages for the writer and the checker, its keys laid out as `keys` makes them.
namespace detail {
std::unique_ptr<TreePages> treePagesFor(const IndexFileReader& index, const IndexTag& tag,
                                        const TagKeyBuilder& keys);
} // namespace detail

} // namespace marbete::dbase
