// Changes to a shared table. The order of writes keeps the file readable after a crash at any
// moment: an appended record is written whole (with the end marker after it) and flushed before
// the header counts it, so a reader sees either the old count or a complete new record. Records
// are written whole under their lock, after confirming that they are still the record the
// caller means; the header under its lock.
//
// A table with a production index changes its index with every record, under the header lock
// (taken inside the record's lock, as FoxPro nests them) and then the index's own lock, held
// exclusively from the index's first read to its last write (storage/index_lock.h). In this
// order: the index writer works the change out whole, every page read and checked and its writes
// kept in memory (a candidate tag refuses a duplicate key, a damaged page or an index that does
// not list the record is found, before anything is written); then the record goes to the table
// and to the disk; then the index's writes. A change reaches both files or neither. A crash
// between the two (or half-way through the index's writes) leaves the index behind the table,
// never ahead of it: a tag may lack the record's new key, and a tag not yet reached may still
// list its old one. Each tree stays whole, our searches check every hit against its record and
// find what the index misses, and a reindex mends the rest.
//
// Every change holds the table's shared-use mark (MappedFile::Use) from its first read to its
// last write, so that no program has the table for itself meanwhile.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/index/production_index_writer.h"
#include "dbase/storage/local_date.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/storage/record_lock.h"
#include "dbase/table_state.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase {
namespace {

constexpr unsigned char kEndOfFile = 0x1A;
// A change whose file is replaced while it is written is made again in the new file; a file
// replaced this many times in a row is given up on.
constexpr int kAttempts = 3;

std::uint32_t recordNumberOf(std::size_t record) {
    return static_cast<std::uint32_t>(record + 1);
}

std::uint32_t headerCountNow(const Table::State& s) {
    unsigned char prefix[detail::kHeaderPrefixLength];
    s.file.readAt(0, prefix, sizeof prefix, s.fileName);
    return detail::headerRecordCount(s.layout, prefix);
}

// Records the file holds now, by its header and length, read through the descriptor (the map
// is left as it is: sync() maps a shorter file again before the next read).
std::size_t recordsNow(const Table::State& s) {
    return detail::recordsHeld(s.layout, headerCountNow(s), s.file.length(s.fileName));
}

[[noreturn]] void recordGone(const Table::State& s, const RecordIdentity& record) {
    throw EDBEngineError("Table " + s.fileName +
                         ": another user deleted or removed this record (record " +
                         std::to_string(record.number) + "); the change was not written.");
}

[[noreturn]] void keptBeingReplaced(const Table::State& s) {
    throw EDBEngineError("Table " + s.fileName +
                         " keeps being replaced by another program; the change could not be "
                         "made in it.");
}

enum class Recount { Always, WhenTheCountChanged };

bool takeInOthersChanges(Table::State& s, Recount recount, std::size_t* follow) {
    if (s.fromMemory()) {
        return false;
    }
    const bool counted = s.rows.isBuilt();
    // The followed record, placed by the count that gave its position (no file read).
    std::size_t followed = detail::VisibleRows::kNone;
    if (follow != nullptr && counted) {
        followed = s.rows.recordAt(*follow);
    }
    const std::size_t visibleBefore = counted ? s.rows.count() : 0;
    const std::size_t storedBefore = s.stored;
    const bool moved = s.sync();
    const std::uint32_t headerCount = headerCountNow(s);
    s.stored = detail::recordsHeld(s.layout, headerCount, s.file.followGrowth(s.fileName));
    const bool countChanged = s.stored != storedBefore;
    if (!counted) {
        if (follow != nullptr) {
            // No count placed the followed record (a failed re-count dropped it, or none was
            // taken): it stays a position among the records visible now.
            *follow = std::min(*follow, s.read([&] { return s.visible().count(); }));
        }
        return countChanged || moved;
    }
    if (!moved && !countChanged && recount == Recount::WhenTheCountChanged) {
        return false;
    }
    bool changed = s.read([&] { return s.rows.update(s.area()); });
    if (follow != nullptr) {
        *follow = followed != detail::VisibleRows::kNone ? s.rows.rowOf(followed)
                                                         : std::min(*follow, s.rows.count());
    }
    return changed || moved || countChanged || s.rows.count() != visibleBefore;
}

std::string bytesOf(const std::vector<unsigned char>& bytes, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

// The index's part of a change, worked out whole before the record is written: an index that
// does not list the record where its bytes say is not believed any more, by searches or changes;
// a damaged one is not read again until its file changes. Either way nothing is written.
void prepareIndexedChange(Table::State& s, ProductionIndexWriter& writer, std::size_t index,
                          const std::string* before, const std::string& after) {
    try {
        writer.prepareChange(recordNumberOf(index), before, after);
    } catch (const IndexMismatch& mismatch) {
        throw EDBEngineError(s.index->noteMismatch(mismatch.message(), true));
    } catch (const UniquenessViolated&) {
        throw;
    } catch (const detail::LockRefused&) {
        throw;
    } catch (const EDBEngineError& failure) {
        throw EDBEngineError(s.index->noteChangeRefused(failure.message()));
    }
}

// The index's writes, once the record is on disk: only the file refusing a write fails here,
// which leaves the index behind the table; the table remembers it (it takes no more changes)
// and says so.
void writeIndexedChange(Table::State& s, ProductionIndexWriter& writer) {
    try {
        writer.writePreparedChange();
    } catch (const EDBEngineError& failure) {
        throw EDBEngineError(s.index->noteUpdateFailed(failure.message()));
    }
}

} // namespace

ProductionIndexWriter* Table::State::indexWriter() {
    return index ? &index->writer() : nullptr;
}

void Table::State::ensureWritable() {
    if (fromMemory() || !file.isWritable()) {
        throw EDBEngineError("Table " + fileName +
                             " is open read-only (the file cannot be written); it cannot be "
                             "changed.");
    }
    if (layout.dialect == Dialect::DBase2) {
        throw EDBEngineError("Table " + fileName +
                             " is a dBASE II table, which this program only reads.");
    }
    indexWriter();
}

std::optional<std::string> Table::changeRefusal() {
    try {
        s_->ensureWritable();
    } catch (const EDBEngineError& refusal) {
        return refusal.message();
    }
    return std::nullopt;
}

bool Table::canStoreText(std::string_view text) const {
    return s_->codePage->fromCp1252(text).has_value();
}

std::string Table::unstorableTextRefusal(std::size_t field) const {
    return detail::unstorableTextRefusal(s_->fileName, s_->layout.fields.at(field),
                                         s_->codePage->number());
}

void Table::State::writeHeaderStamp(std::optional<std::uint32_t> recordCount) const {
    const detail::LocalDate today = detail::localDateToday();
    unsigned char bytes[7] = {static_cast<unsigned char>((today.year - 1900) % 256),
                              static_cast<unsigned char>(today.month),
                              static_cast<unsigned char>(today.day)};
    std::size_t length = 3;
    if (recordCount) {
        for (int i = 0; i < 4; ++i) {
            bytes[3 + i] = static_cast<unsigned char>(*recordCount >> (8 * i));
        }
        length = 7;
    }
    file.writeAt(1, bytes, length, fileName);
}

void Table::setValue(const RecordIdentity& record, std::size_t field, const Value& value) {
    setValues(record, {{field, value}});
}

namespace {

// The value the record's key field holds in `bytes`, the record as read again. A memo key's text
// lies in the memo file's map, which is read under a guard as every map is.
Value keyHeld(Table::State& s, const Field& field, const unsigned char* bytes) {
    if (!s.memo || field.type != 'M') {
        return detail::decodeValue(field, bytes, s.recordContext());
    }
    detail::MappedReadGuard guard(s.file, &s.memo->file());
    Value value = detail::decodeValue(field, bytes, s.context());
    s.throwIfFaulted(guard);
    return value;
}

// What a change makes of a record's bytes, read again under its lock, and what of them goes back
// to the file.
enum class Rewrite { Nothing, DeletionFlag, WholeRecord };
using RecordChange = std::function<Rewrite(std::vector<unsigned char>& bytes)>;

// Changes the record `record` names, once the file confirms it still holds it. Under the record's
// lock (and the header lock when an index is kept) the record is read again and refused when it
// is gone: past the file's end, deleted (unless `deletedIsGone` is false), or its key field no
// longer holding the key value. Then `change` makes the new bytes; the record goes to the file,
// then the index, then the header's date. A file renamed over ours meanwhile gets the change
// again (it sets the same bytes). True when something was written.
bool changeConfirmedRecord(Table::State& s, const RecordIdentity& record, bool deletedIsGone,
                           const RecordChange& change) {
    s.ensureWritable();
    if (record.keyField) {
        s.fieldAt(*record.keyField);
    }
    const std::size_t length = s.layout.recordLength;
    std::vector<unsigned char> bytes(length);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        s.syncForWrite();
        s.ensureWritable();
        const detail::MappedFile::Use inUse(s.file);
        ProductionIndexWriter* writer = s.indexWriter();
        const std::size_t index = record.number - 1;
        Rewrite rewrite = Rewrite::Nothing;
        {
            detail::RecordLock lock(s.file, s.layout.dialect, recordNumberOf(index), s.fileName);
            std::optional<detail::RecordLock> header;
            std::optional<ProductionIndexWriter::ChangeLock> indexLock;
            if (writer != nullptr) {
                header.emplace(s.file, s.layout.dialect, detail::RecordLock::kHeader, s.fileName);
                indexLock.emplace(*writer);
            }
            // Read under the lock: another program may have changed other fields meanwhile,
            // or deleted, packed away or replaced the record.
            if (record.number == 0 || index >= recordsNow(s)) {
                recordGone(s, record);
            }
            s.file.readAt(s.recordOffset(index), bytes.data(), length, s.fileName);
            if ((deletedIsGone && bytes[0] == '*') ||
                (record.keyField &&
                 keyHeld(s, s.layout.fields[*record.keyField], bytes.data()) != record.keyValue)) {
                recordGone(s, record);
            }
            const std::string before = bytesOf(bytes, length);
            rewrite = change(bytes);
            if (rewrite != Rewrite::Nothing) {
                const std::string after = bytesOf(bytes, length);
                if (writer != nullptr) {
                    prepareIndexedChange(s, *writer, index, &before, after);
                }
                try {
                    s.file.writeAt(s.recordOffset(index), bytes.data(),
                                   rewrite == Rewrite::DeletionFlag ? 1 : length, s.fileName);
                    s.file.flush(s.fileName);
                } catch (...) {
                    if (writer != nullptr) {
                        writer->dropPreparedChange();
                    }
                    throw;
                }
                if (writer != nullptr) {
                    writeIndexedChange(s, *writer);
                    s.writeHeaderStamp(std::nullopt);
                }
            }
        }
        if (rewrite != Rewrite::Nothing && writer == nullptr) {
            detail::RecordLock header(s.file, s.layout.dialect, detail::RecordLock::kHeader,
                                      s.fileName);
            s.writeHeaderStamp(std::nullopt);
        }
        if (s.stillAtPath()) {
            return rewrite != Rewrite::Nothing;
        }
    }
    keptBeingReplaced(s);
}

} // namespace

void Table::setValues(const RecordIdentity& record, const std::vector<FieldChange>& changes) {
    State& s = *s_;
    for (const auto& change : changes) {
        s.fieldAt(change.field);
    }
    changeConfirmedRecord(s, record, true, [&](std::vector<unsigned char>& bytes) {
        for (const auto& change : changes) {
            detail::encodeValue(s.layout.fields[change.field], change.value, bytes.data(),
                                s.recordContext(), s.fileName);
        }
        return Rewrite::WholeRecord;
    });
}

// FoxPro keeps a deleted record's keys; only a filter on DELETED() changes. Deleting a record
// that another program already deleted writes nothing and is no error.
void Table::deleteRecord(const RecordIdentity& record) {
    State& s = *s_;
    changeConfirmedRecord(s, record, false, [](std::vector<unsigned char>& bytes) {
        if (bytes[0] == '*') {
            return Rewrite::Nothing;
        }
        bytes[0] = '*';
        return Rewrite::DeletionFlag;
    });
    if (s.rows.isBuilt()) {
        s.rows.markDeleted(record.number - 1);
    }
}

std::size_t Table::appendRecord(const std::vector<Value>& values) {
    State& s = *s_;
    s.ensureWritable();
    s.syncForWrite();
    s.ensureWritable();
    const auto& layout = s.layout;
    if (values.size() > layout.fields.size()) {
        throw EDBEngineError("Table " + s.fileName + " has " +
                             std::to_string(layout.fields.size()) + " fields, not " +
                             std::to_string(values.size()) + ".");
    }
    // Everything that can be refused is refused before the file is touched.
    std::vector<unsigned char> bytes(layout.recordLength + 1);
    detail::blankRecord(layout, bytes.data());
    for (std::size_t f = 0; f < values.size(); ++f) {
        if (!isNoValue(values[f])) {
            detail::encodeValue(layout.fields[f], values[f], bytes.data(), s.recordContext(),
                                s.fileName);
        }
    }
    bytes.back() = kEndOfFile;

    const detail::MappedFile::Use inUse(s.file);
    ProductionIndexWriter* writer = s.indexWriter();
    const std::string newRecord = bytesOf(bytes, layout.recordLength);
    std::size_t record = 0;
    {
        detail::RecordLock header(s.file, layout.dialect, detail::RecordLock::kHeader, s.fileName);
        std::optional<ProductionIndexWriter::ChangeLock> indexLock;
        if (writer != nullptr) {
            indexLock.emplace(*writer);
        }
        // Others may have appended since we last looked: their count, read under the lock,
        // says where the new record goes. Bytes past the counted records (a crashed append,
        // trailing garbage) are overwritten.
        record = recordsNow(s);
        if (record >= 0xFFFFFFFFu) {
            throw EDBEngineError("Table " + s.fileName + " cannot hold more records.");
        }
        if (writer != nullptr) {
            prepareIndexedChange(s, *writer, record, nullptr, newRecord);
        }
        try {
            s.file.writeAt(s.recordOffset(record), bytes.data(), bytes.size(), s.fileName);
            s.file.flush(s.fileName);
            s.writeHeaderStamp(static_cast<std::uint32_t>(record + 1));
            s.file.flush(s.fileName);
        } catch (...) {
            if (writer != nullptr) {
                writer->dropPreparedChange();
            }
            throw;
        }
        if (writer != nullptr) {
            writeIndexedChange(s, *writer);
        }
    }
    if (!s.stillAtPath()) {
        // Whether the program that replaced the file copied our record first cannot be told;
        // adding it again could make it twice.
        throw EDBEngineError("Table " + s.fileName +
                             " was replaced by another program while a record was being added "
                             "to it; look for the record, and add it again if it is missing.");
    }
    s.stored = detail::recordsHeld(layout, static_cast<std::uint32_t>(record + 1),
                                   s.file.followGrowth(s.fileName));
    if (s.rows.isBuilt()) {
        s.read([&] { s.rows.extend(s.area()); });
    }
    return record + 1;
}

void Table::setValue(std::size_t row, std::size_t field, const Value& value) {
    s_->ensureWritable();
    setValue(identify(row), field, value);
}

void Table::deleteRecord(std::size_t row) {
    s_->ensureWritable();
    deleteRecord(identify(row));
}

std::size_t Table::appendBlank() {
    std::size_t number = appendRecord({});
    return s_->read([&] { return s_->visible().rowOf(number - 1); });
}

bool Table::refresh(std::size_t* follow) {
    return takeInOthersChanges(*s_, Recount::Always, follow);
}

bool Table::refreshAppended(std::size_t* follow) {
    return takeInOthersChanges(*s_, Recount::WhenTheCountChanged, follow);
}

} // namespace marbete::dbase
