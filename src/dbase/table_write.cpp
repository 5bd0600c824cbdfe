// Changes to a shared table. The order of writes keeps the file readable after a crash at any
// moment: an appended record is written (with the end marker after it) and flushed before the
// header counts it, so a reader sees either the old count or a complete new record. Records are
// written whole under their lock; the header under its lock.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/record_lock.h"
#include "dbase/table_state.h"

#include <ctime>
#include <vector>

namespace marbete::dbase {
namespace {

constexpr unsigned char kEndOfFile = 0x1A;
constexpr std::size_t kHeaderPrefix = 8; // version, date, record count

std::uint32_t recordNumberOf(std::size_t record) {
    return static_cast<std::uint32_t>(record + 1);
}

enum class Recount { Always, WhenTheCountChanged };

bool takeInOthersChanges(Table::State& s, Recount recount, std::size_t* follow) {
    if (s.fromMemory) {
        return false;
    }
    unsigned char prefix[kHeaderPrefix];
    s.file.readAt(0, prefix, sizeof prefix, s.fileName);
    const bool counted = s.rows.isBuilt();
    // The followed record, placed by the count that gave its position.
    std::size_t followed = detail::VisibleRows::kNone;
    if (follow != nullptr && counted) {
        followed = s.rows.recordAt(s.area(), *follow);
    }
    const std::size_t fileSize = s.file.followGrowth(s.fileName);
    const std::size_t visibleBefore = counted ? s.rows.count() : 0;
    const std::size_t storedBefore = s.stored;
    s.stored = detail::recordsHeld(s.layout, detail::headerRecordCount(s.layout, prefix), fileSize);
    const bool countChanged = s.stored != storedBefore;
    if (!counted) {
        return countChanged;
    }
    if (!countChanged && recount == Recount::WhenTheCountChanged) {
        return false;
    }
    // Records deleted by others anywhere in the file: count the flags again.
    s.rows.build(s.area());
    if (followed != detail::VisibleRows::kNone) {
        *follow = followed < s.stored ? s.rows.rowOf(s.area(), followed) : s.rows.count();
    }
    return countChanged || s.rows.count() != visibleBefore;
}

} // namespace

void Table::State::ensureWritable() const {
    if (fromMemory || !file.isWritable()) {
        throw EDBEngineError("Table " + fileName +
                             " is open read-only (the file cannot be written); it cannot be "
                             "changed.");
    }
    if (layout.dialect == Dialect::DBase2) {
        throw EDBEngineError("Table " + fileName +
                             " is a dBASE II table, which this program only reads.");
    }
    if (indexPath) {
        throw EDBEngineError("Table " + fileName + " has the index " +
                             indexPath->filename().string() +
                             ", which this program does not maintain; it cannot be changed "
                             "here, since the index would no longer match it.");
    }
}

void Table::State::writeHeaderStamp(std::optional<std::uint32_t> recordCount) const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    unsigned char bytes[7] = {static_cast<unsigned char>(local.tm_year % 256),
                              static_cast<unsigned char>(local.tm_mon + 1),
                              static_cast<unsigned char>(local.tm_mday)};
    std::size_t length = 3;
    if (recordCount) {
        for (int i = 0; i < 4; ++i) {
            bytes[3 + i] = static_cast<unsigned char>(*recordCount >> (8 * i));
        }
        length = 7;
    }
    file.writeAt(1, bytes, length, fileName);
}

void Table::setValue(std::size_t row, std::size_t field, const Value& value) {
    s_->ensureWritable();
    const Field& f = s_->fieldAt(field);
    std::size_t record = s_->recordAt(row);
    const std::size_t length = s_->layout.recordLength;
    std::vector<unsigned char> bytes(length);
    {
        detail::RecordLock lock(s_->file.descriptor(), s_->layout.dialect, recordNumberOf(record),
                                s_->fileName);
        // Read under the lock: another program may have changed other fields meanwhile.
        s_->file.readAt(s_->recordOffset(record), bytes.data(), length, s_->fileName);
        detail::encodeValue(f, value, bytes.data(), s_->context(), s_->fileName);
        s_->file.writeAt(s_->recordOffset(record), bytes.data(), length, s_->fileName);
        s_->file.flush(s_->fileName);
    }
    detail::RecordLock header(s_->file.descriptor(), s_->layout.dialect,
                              detail::RecordLock::kHeader, s_->fileName);
    s_->writeHeaderStamp(std::nullopt);
}

std::size_t Table::appendBlank() {
    s_->ensureWritable();
    const auto& layout = s_->layout;
    std::vector<unsigned char> bytes(layout.recordLength + 1);
    detail::blankRecord(layout, bytes.data());
    bytes.back() = kEndOfFile;

    detail::RecordLock header(s_->file.descriptor(), layout.dialect, detail::RecordLock::kHeader,
                              s_->fileName);
    // Others may have appended since we last looked: their count, read under the lock, says
    // where the new record goes. Bytes past the counted records (a crashed append, trailing
    // garbage) are overwritten.
    unsigned char prefix[kHeaderPrefix];
    s_->file.readAt(0, prefix, sizeof prefix, s_->fileName);
    std::size_t fileSize = s_->file.followGrowth(s_->fileName);
    std::size_t record =
        detail::recordsHeld(layout, detail::headerRecordCount(layout, prefix), fileSize);
    if (record >= 0xFFFFFFFFu) {
        throw EDBEngineError("Table " + s_->fileName + " cannot hold more records.");
    }
    s_->file.writeAt(s_->recordOffset(record), bytes.data(), bytes.size(), s_->fileName);
    s_->file.flush(s_->fileName);
    s_->writeHeaderStamp(static_cast<std::uint32_t>(record + 1));
    s_->file.flush(s_->fileName);

    s_->file.followGrowth(s_->fileName);
    s_->stored = record + 1;
    if (s_->rows.isBuilt()) {
        s_->rows.extend(s_->area());
    }
    return s_->visible().rowOf(s_->area(), record);
}

void Table::deleteRecord(std::size_t row) {
    s_->ensureWritable();
    std::size_t record = s_->recordAt(row);
    {
        detail::RecordLock lock(s_->file.descriptor(), s_->layout.dialect, recordNumberOf(record),
                                s_->fileName);
        unsigned char flag = 0;
        s_->file.readAt(s_->recordOffset(record), &flag, 1, s_->fileName);
        if (flag == '*') {
            s_->rows.build(s_->area()); // another program deleted it first
            return;
        }
        flag = '*';
        s_->file.writeAt(s_->recordOffset(record), &flag, 1, s_->fileName);
        s_->file.flush(s_->fileName);
    }
    s_->rows.markDeleted(record);
    detail::RecordLock header(s_->file.descriptor(), s_->layout.dialect,
                              detail::RecordLock::kHeader, s_->fileName);
    s_->writeHeaderStamp(std::nullopt);
}

bool Table::refresh(std::size_t* follow) {
    return takeInOthersChanges(*s_, Recount::Always, follow);
}

bool Table::refreshAppended(std::size_t* follow) {
    return takeInOthersChanges(*s_, Recount::WhenTheCountChanged, follow);
}

} // namespace marbete::dbase
