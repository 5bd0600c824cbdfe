#pragma once
// What an open table holds, shared by the reading, searching and writing parts of Table.

#include "dbase/format/codepage.h"
#include "dbase/format/layout.h"
#include "dbase/format/value_codec.h"
#include "dbase/index_verification.h"
#include "dbase/memo_file.h"
#include "dbase/storage/mapped_file.h"
#include "dbase/storage/mapped_read_guard.h"
#include "dbase/table.h"
#include "dbase/table_index.h"
#include "dbase/visible_rows.h"

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

namespace marbete::dbase {

struct Table::State {
    std::filesystem::path path;
    std::string fileName; // as given, for messages
    detail::MappedFile file;
    bool readOnlyAsked = false;
    detail::Layout layout;
    const CodePage* codePage = nullptr;
    std::optional<std::filesystem::path> memoPath;
    std::optional<detail::MemoFile> memo;
    std::optional<detail::TableIndex> index; // the production index, when the table has one
    std::size_t stored = 0; // records the file holds; rows, once built, count exactly these
    // The map was made shorter and its header not yet read for the new count (the read failed):
    // `stored` is cut to the map meanwhile, the rows are dropped, and sync() counts again.
    bool recountDue = false;
    detail::VisibleRows rows;
    std::uint64_t decoded = 0;
    std::uint64_t resyncs = 0;              // see Table::resyncs()
    detail::IndexVerification verification; // see Table::verifyIndexSome()
    std::uint64_t tableBytesRead = 0;       // see Table::bytesRead()

    State(std::filesystem::path p, std::string name, detail::MappedFile f)
        : path(std::move(p)), fileName(std::move(name)), file(std::move(f)) {}

    // A table over bytes held by the caller, with no file behind them.
    bool fromMemory() const { return !file.hasFile(); }

    detail::RecordArea area() const {
        return {file.data() + layout.headerLength, layout.recordLength, stored};
    }
    // The visible rows, counted on first use (or the rest of a count taken in steps); the caller
    // reads under a guard (read()). Once built, the rows count exactly `stored` records except
    // while Table::countSome() takes the first count in steps.
    const detail::VisibleRows& visible() {
        if (!rows.isBuilt()) {
            rows.build(area());
        } else if (rows.counted() < stored) {
            rows.extend(area());
        }
        return rows;
    }
    bool countIsWhole() const { return rows.isBuilt() && rows.counted() == stored; }
    // For reads under a guard (read()): memo texts come from the memo file's map.
    detail::CodecContext context() const {
        return {layout, *codePage,
                memo ? std::optional<detail::MemoBlocks>(memo->blocks()) : std::nullopt};
    }
    // For what needs a record's own bytes alone, such as writing a value (this program writes no
    // memo), outside any guard: the memo file's map is not touched.
    detail::CodecContext recordContext() const { return {layout, *codePage, std::nullopt}; }
    std::uint64_t recordOffset(std::size_t record) const {
        return layout.headerLength + static_cast<std::uint64_t>(record) * layout.recordLength;
    }

    // Takes in what other programs did to the file that would make reading the map unsafe: a
    // file now shorter than the map is mapped again and its records counted again; a file
    // replaced at the path (a new file renamed over it) is opened in its place. Called before
    // every read of the map. True when records may have moved (rows to be counted again).
    bool sync();
    // The same before a change: the change must go to the file that the path names now, so a
    // path that names no file any more fails.
    void syncForWrite();
    // After a change: the file changed is still the one at the path.
    bool stillAtPath() const;

    // The table's file and its memo file, open for as long as this lives (MappedFile::Use).
    class FilesInUse {
    public:
        explicit FilesInUse(State& s) : table_(s.file) {
            if (s.memo) {
                memo_.emplace(s.memo->file());
            }
        }

    private:
        detail::MappedFile::Use table_;
        std::optional<detail::MappedFile::Use> memo_;
    };

    // Runs `readMap` (which reads the mapped file) after sync() and under a guard that turns a
    // file cut shorter meanwhile into an EDBEngineError. The files are opened once for the read
    // (FilesInUse) once the path says which file is ours.
    template <typename ReadMap> auto read(ReadMap readMap) {
        if (fromMemory()) {
            return readMap(); // bytes held by the caller never shrink
        }
        followPath();
        const FilesInUse inUse(*this);
        followLength();
        detail::MappedReadGuard guard(file, memo ? &memo->file() : nullptr);
        if constexpr (std::is_void_v<decltype(readMap())>) {
            readMap();
            throwIfFaulted(guard);
        } else {
            auto result = readMap();
            throwIfFaulted(guard);
            return result;
        }
    }
    void throwIfFaulted(const detail::MappedReadGuard& guard);

    // The record at visible position `row` in the current count; throws when there is none.
    std::size_t recordAt(std::size_t row);
    // A copy: a search or read syncs before it touches the records, and a file that another
    // program replaced at our path brings a layout of its own, which would leave a reference
    // into the old one dangling.
    Field fieldAt(std::size_t index) const;
    // Refuses a change that cannot be made: a read-only file, a dBASE II table, a production
    // index that cannot be read or holds a tag this program cannot maintain.
    void ensureWritable();
    // The production index's writer for a change; null when the table has no index.
    ProductionIndexWriter* indexWriter();
    // The whole index was checked against the records (Table::verifyIndexSome) and found to
    // match, and neither file has changed since.
    bool indexVerifiedNow() const;
    // Header bytes 1..3 (and the record count when given) under the header lock held by the caller.
    void writeHeaderStamp(std::optional<std::uint32_t> recordCount) const;

    // The header and fields of the mapped file, then its memo file and index.
    void readStructure();
    // At open: refuses a file cut short (holding fewer records than its header promises), the
    // header and the length read consistently; sets `stored`.
    void requireRecordsPromised();
    void findCompanions();

private:
    // The two halves of sync(): a file renamed over ours is opened in its place (true); then a
    // file now shorter than the map is mapped again and its records counted again (true).
    bool followPath();
    bool followLength();
    void adoptFileAtPath();
};

} // namespace marbete::dbase
