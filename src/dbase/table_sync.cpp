// How an open table keeps up with what other programs do to its file between our reads and
// writes. Each entry point that reads the map first asks the system for the file's length
// (fstat on our descriptor) and for what the path names now (stat, device and inode against the
// descriptor's); both are a few microseconds against the milliseconds of a search. A file
// shorter than the map is mapped again, so that nothing reads past its end, and its records are
// counted again; a file renamed over the path is opened in place of ours. What remains, a file
// cut shorter between that check and the read, is caught by a MappedReadGuard. Writes check the
// path again after writing, so that a change is never reported done in a file nobody opens.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/table_state.h"
#include "dbase/table_sync_seam.h"

namespace marbete::dbase {
namespace {

bool sameRecords(const detail::Layout& a, const detail::Layout& b) {
    if (a.dialect != b.dialect || a.recordLength != b.recordLength ||
        a.fields.size() != b.fields.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const Field& x = a.fields[i];
        const Field& y = b.fields[i];
        if (x.name != y.name || x.type != y.type || x.length != y.length ||
            x.decimals != y.decimals || x.offset != y.offset || x.nullBit != y.nullBit ||
            x.varLengthBit != y.varLengthBit) {
            return false;
        }
    }
    return true;
}

} // namespace

detail::SyncStepHook detail::syncStepHook = nullptr;
detail::IndexPageWriteHook detail::indexPageWriteHook = nullptr;

bool Table::State::sync() {
    if (fromMemory()) {
        return false;
    }
    if (followPath()) {
        return true;
    }
    const FilesInUse inUse(*this);
    return followLength();
}

bool Table::State::followPath() {
    if (file.whatIsAt(path, fileName) != detail::MappedFile::AtPath::Replaced) {
        return false;
    }
    adoptFileAtPath();
    ++resyncs;
    return true;
}

bool Table::State::followLength() {
    if (memo) {
        memo->file().followShrink(fileName);
    }
    // Shorter, or packed in place: the records we counted may have moved or gone. Once the map
    // follows the file, what was counted in the old map goes, before anything can fail (a
    // failed mapping leaves the old map); the header's count is read then, or, when that fails
    // (the file cut again meanwhile), at the next call.
    if (file.followShrink(fileName)) {
        recountDue = true;
        stored = detail::recordsHeld(layout, static_cast<std::uint32_t>(stored), file.size());
        rows.invalidate();
    }
    if (!recountDue) {
        return false;
    }
    if (detail::syncStepHook != nullptr) {
        detail::syncStepHook(detail::SyncStep::Remapped, path);
    }
    unsigned char prefix[detail::kHeaderPrefixLength] = {};
    std::uint32_t headerCount = 0;
    if (file.size() >= detail::kHeaderPrefixLength) {
        file.readAt(0, prefix, sizeof prefix, fileName);
        headerCount = detail::headerRecordCount(layout, prefix);
    }
    stored = detail::recordsHeld(layout, headerCount, file.size());
    rows.invalidate();
    recountDue = false;
    ++resyncs;
    return true;
}

void Table::State::syncForWrite() {
    switch (file.whatIsAt(path, fileName)) {
    case detail::MappedFile::AtPath::Missing:
        throw EDBEngineError("Table " + fileName +
                             " is no longer there (another program removed or renamed it); the "
                             "change was not written.");
    case detail::MappedFile::AtPath::Replaced:
        adoptFileAtPath();
        break;
    case detail::MappedFile::AtPath::Same:
        sync();
        break;
    }
}

bool Table::State::stillAtPath() const {
    return file.whatIsAt(path, fileName) == detail::MappedFile::AtPath::Same;
}

void Table::State::adoptFileAtPath() {
    auto fresh = detail::MappedFile::open(path, readOnlyAsked, fileName);
    std::swap(file, fresh);
    const detail::Layout layoutBefore = layout;
    const CodePage* codePageBefore = codePage;
    const std::size_t storedBefore = stored;
    auto keepOurs = [&] {
        std::swap(file, fresh);
        layout = layoutBefore;
        codePage = codePageBefore;
        stored = storedBefore;
    };
    try {
        detail::MappedReadGuard guard(file, nullptr);
        readStructure();
        if (guard.faulted()) {
            throw EDBEngineError("Table " + fileName +
                                 " was cut shorter by another program while it was being read; "
                                 "try again.");
        }
    } catch (...) {
        keepOurs();
        throw;
    }
    if (!sameRecords(layoutBefore, layout)) {
        keepOurs();
        throw EDBEngineError("Table " + fileName +
                             " was replaced by another program with a table of other fields; "
                             "open it again.");
    }
    // The rows counted the old file; the new one's count is `stored`, taken with its map.
    rows.invalidate();
    recountDue = false;
    findCompanions();
}

void Table::State::throwIfFaulted(const detail::MappedReadGuard& guard) {
    if (!guard.faulted()) {
        return;
    }
    file.markStale();
    if (memo) {
        memo->file().markStale();
    }
    rows.invalidate();
    throw EDBEngineError("Table " + fileName +
                         " was cut shorter by another program while it was being read; try "
                         "again.");
}

} // namespace marbete::dbase
