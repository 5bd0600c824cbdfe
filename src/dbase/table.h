#pragma once
// A dBASE / FoxPro table file (.dbf): the engine under the customer table.
//
// Reading goes through a shared read-only memory map of the file; nothing is copied, and a
// search compares the key field's bytes in place. Deleted records (flag "*") are hidden: rows are
// numbered by visible position 0..recordCount()-1 in stored order.
//
// Dialects: dBASE III+ (0x03, 0x83), dBASE IV (0x8B, 0xCB, 0x43, 0x63), FoxPro 2.x (0xF5, or
// 0x03 with a .fpt/.cdx beside it), Visual FoxPro (0x30, 0x31, 0x32).
//
// Indexes: the production index (.cdx beside a FoxPro table, .mdx beside or declared by a dBASE
// table) is read for searches and kept current by every change (see dbase/table_index.h): a
// search can run in the order of one of its tags (findInIndexOrder), and each change takes the
// record's old keys out of every tag and puts its new ones in, under the header lock. A table
// whose index cannot be read, or holds a tag this program cannot maintain, is never written:
// the other programs that use the index would find it stale.
//
// Other programs share the file. The engine sees records that others appended or deleted when
// refresh() runs: it re-reads the header's record count (which writers update only after the
// record itself is on disk), remaps the file when it grew and recounts the visible records.
// refreshAppended() is its cheap part, fit for every search: it recounts only when the header's
// count changed. Appends take in others' appends by themselves, under the header lock.
//
// Visible positions are those of the last count (open, refresh, or our own changes); they never
// mix in flags read at another moment, so a position keeps naming the same record until the
// next refresh, whatever others delete meanwhile.
//
// A file that another program shortens (packs in place) or replaces (renames a new file over
// the path) is noticed at every read: it is mapped or opened again and its records counted
// again, and nothing reads past its end; a file cut shorter in the middle of a read fails that
// read with EDBEngineError rather than ending the process. Changes always go to the file the
// path names when they are made, and are reported done only when it still does.
//
// Failures throw marbete::EDBEngineError with a message naming the file and the cause.

#include "dbase/dialect.h"
#include "dbase/field.h"
#include "dbase/index/index_key.h"
#include "dbase/value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase {

enum class OpenMode {
    ReadWriteOrReadOnly, // read-write; read-only when the file cannot be written
    ReadOnly,
};

struct CreateOptions {
    std::uint8_t version = 0x03; // dBASE III+ without memo
    int codePage = 1252;         // one of codePagesForCreate()
    bool replaceExisting = false;
};

// A record as the caller saw it, so that a change reaches that record and no other. A record
// number (physical, 1-based) stays with its record while others append and delete; packing or
// replacing the file moves records, which the key tells: a field, e.g. the customer number, and
// the value it held when the caller read the record.
struct RecordIdentity {
    std::size_t number = 0;
    std::optional<std::size_t> keyField; // index into fields(); none: only "not deleted" is checked
    Value keyValue;
};

// One field's new value, for Table::setValues.
struct FieldChange {
    std::size_t field = 0; // index into fields()
    Value value;
};

// What the system tells of a table's file without reading it: which file the path names, its size
// and its modification time. Two equal stamps: no program wrote the file in between, as far as the
// system can tell.
struct TableStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const TableStamp&) const = default;
};

class Table {
public:
    // A file that holds fewer whole records than its header promises (cut short) fails to
    // open, as a damaged one does; one that shrinks once open is taken in (see above).
    static Table open(const std::filesystem::path& path,
                      OpenMode mode = OpenMode::ReadWriteOrReadOnly);
    // A read-only table over bytes held by the caller (which must outlive the table); `name`
    // stands for the file name in messages. It reads the records the bytes hold, whatever the
    // header's count.
    static Table openFromMemory(const void* data, std::size_t size, std::string name);
    // Writes a new empty table and closes it.
    static void create(const std::filesystem::path& path, const std::vector<FieldSpec>& fields,
                       const CreateOptions& options = {});
    // Fills `record` (one value per field) and returns true while records remain.
    using RecordSource = std::function<bool(std::vector<Value>& record)>;
    // Writes a new table holding the records `next` gives, in one pass and one flush: for demo
    // and test data, which need no per-record crash safety since the file appears only whole.
    static void create(const std::filesystem::path& path, const std::vector<FieldSpec>& fields,
                       const CreateOptions& options, const RecordSource& next);
    // Code pages create() can declare: 437, 850, 852, 865, 866, 1250, 1251, 1252.
    static std::vector<int> codePagesForCreate();

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    // --- the file
    const std::filesystem::path& path() const;
    std::string fileName() const; // for messages
    bool isReadOnly() const;
    Dialect dialect() const;
    std::uint8_t languageDriver() const;
    // From the language driver byte; when it is 0, from a .cpg file beside the table (as GDAL
    // writes them), else 1252.
    int codePage() const;
    std::optional<Date> lastUpdate() const;
    // The file at the table's path now (one system call); nothing when the path names no file.
    std::optional<TableStamp> stampNow() const;

    // --- companions
    // The production index: the header's flag or a .mdx/.cdx beside the file (letter case
    // ignored). Its file name when one exists; the header flag alone gives "<stem>.mdx"/".cdx".
    bool hasProductionIndex() const;
    std::optional<std::filesystem::path> productionIndexFile() const;
    std::optional<std::filesystem::path> memoFile() const;

    // --- fields (the _NullFlags system field is not listed)
    const std::vector<Field>& fields() const;
    // Index into fields() of the field called `name`, ASCII letter case ignored.
    std::optional<std::size_t> fieldIndex(std::string_view name) const;
    const Field* findField(std::string_view name) const;

    // --- records
    std::size_t recordCount() const;       // visible (not deleted) records
    std::size_t storedRecordCount() const; // every record, deleted ones included
    // Value of field `field` (index into fields()) of the record at visible position `row`.
    Value value(std::size_t row, std::size_t field) const;
    // Physical record number (1-based, as dBASE counts) of the record at visible position `row`.
    std::size_t recordNumber(std::size_t row) const;
    // The visible position of record `recordNumber` in the current count; nothing when that
    // record is deleted or past the counted ones. With recordNumber(), it carries a record
    // across a refresh.
    std::optional<std::size_t> rowOfRecord(std::size_t recordNumber) const;
    // The record at visible position `row`, with the value its field `keyField` holds now.
    RecordIdentity identify(std::size_t row,
                            std::optional<std::size_t> keyField = std::nullopt) const;
    // --- the count of visible records in steps
    // The first count is one pass over every record's deletion flag. A caller that shows rows
    // before the whole file is counted (a grid over a million customers) takes it in steps:
    // countSome() takes in up to `records` more records from where the count stands, and is true
    // while records remain. Positions in the part counted so far are exact and stay so (they name
    // the same records until a refresh); every other use (recordCount(), a search, a refresh, a
    // change, a position past that part) counts the rest first.
    bool countSome(std::size_t records);
    // Visible records among those counted so far; recordCount() once the count is whole.
    std::size_t countedRecordCount() const;
    // Whether the records at visible positions firstRow..firstRow+rows-1, and those between them,
    // still hold the deletion flags the count saw. When they do, a view of those rows shows what
    // the file holds, whatever other programs deleted elsewhere: the pass of refresh() over every
    // flag can wait until the rows are on the screen.
    bool countHoldsAt(std::size_t firstRow, std::size_t rows) const;

    // How many values value() has decoded since the table opened.
    std::uint64_t decodedValues() const;
    // How many times a read found the file shortened or replaced by another program and counted
    // its records anew: visible positions taken before such a change may name other records, so
    // a caller that keeps positions compares this number and finds its records again.
    std::uint64_t resyncs() const;

    // --- searches in stored order, from the first record; the result is a visible position
    // The first record whose character field begins with `prefix` (code page 1252), byte for
    // byte, letter case significant. An empty prefix matches the first record.
    std::optional<std::size_t> findPrefix(std::size_t field, std::string_view prefix) const;
    // The first record whose numeric field (N, F, I, Y, B) equals `number`.
    std::optional<std::size_t> findNumber(std::size_t field, std::int64_t number) const;
    std::optional<std::size_t> findNumber(std::size_t field, double number) const;

    // --- searches in the order of the production index
    // A search by a field runs in the order of the index tag chosen for that field (the first
    // ascending, unfiltered tag whose key is exactly the field, else the first whose key begins
    // with it; see index_tag_choice.h) when that tag compares letter case. Then `row` is the
    // visible position of the first record in key order whose key matches `text` (code page
    // 1252): a character key beginning with it, a numeric key equal to the number it stands for
    // by the rules `numbers` gives (EVariantError "Invalid variant type conversion" when it
    // stands for none). Records deleted, or not in the current count, are passed over: FoxPro
    // keeps deleted records in its index.
    struct IndexSearch {
        std::optional<std::size_t> row;
    };
    // The index only guides the search: the record it lands on is the answer only when its own
    // key, computed from its bytes, is the key the index lists it under, and a search the index
    // answers with nothing is confirmed by the records in stored order. When either check fails
    // the index no longer matches the table (another program changed the table without it, or a
    // writer stopped half-way): the search runs in stored order, takeIndexProblem() tells it once,
    // and changes are refused until the index file changes.
    // Nothing when the search is to run in stored order: no index, no tag chosen, a tag that
    // folds letter case, an index that cannot be read or no longer matches the table.
    std::optional<IndexSearch> findInIndexOrder(std::size_t field, std::string_view text,
                                                const NumberFormat& numbers) const;
    // What keeps the production index from being read (its file's name and what is wrong), the
    // first time it is asked after a search or change met it; nothing otherwise. While the
    // problem lasts, searches run in stored order and changes are refused.
    std::optional<std::string> takeIndexProblem();

    // Bytes the searches have read so far, for the benchmarks: the records' bytes in the mapped
    // file that they passed over (a record whose flag or key they looked at counts whole), and
    // the index file's reads at offsets (the whole-index check's among them).
    struct BytesRead {
        std::uint64_t table = 0;
        std::uint64_t index = 0;
    };
    BytesRead bytesRead() const;

    // --- the production index checked against the records
    // Other programs change a table without its index (python3-dbf, GDAL, a spreadsheet's
    // export) and a writer may stop half-way. The check computes every record's key by each
    // tag's expression and FOR filter and compares both ways: each entry names a record that
    // holds the entry's key, and each record the filter takes is listed once. It runs a part at
    // a time so that a caller waiting for input is never held long: verifyIndexSome() checks up
    // to `budget` more entries and records and is true while work remains. Either file changing
    // starts it again. An index found not to match is treated as a search that meets it would
    // treat it (takeIndexProblem() tells it once, changeRefusal() gives it) until the index file
    // changes; an index that cannot be read is left to its own problem.
    bool verifyIndexSome(std::size_t budget);
    // The whole index was checked and matches the records, neither file changed since. Then a
    // search the index answers with no match is believed without reading the records.
    bool indexVerified() const;

    // Why a change would be refused now: a read-only file, a dBASE II table, a production index
    // that cannot be read, holds a tag this program cannot maintain, or no longer matches the
    // table. Nothing when a change can be tried. It writes nothing, so a caller can ask before the
    // operator types anything; the message is the one the change itself would throw.
    std::optional<std::string> changeRefusal();
    // The message a change is refused with when a text for field `field` holds a character that
    // the table's code page cannot store, for a caller that meets such a character before it
    // becomes a value (one that code page 1252 lacks too).
    std::string unstorableTextRefusal(std::size_t field) const;
    // Whether a text (code page 1252) holds only characters the table's code page can store.
    bool canStoreText(std::string_view text) const;

    // --- changes; each is on disk when it returns
    // NoValue writes a blank (null in a nullable Visual FoxPro field). Texts are code page 1252.
    //
    // A change to a record is made under the record's lock, after confirming from the file
    // itself that the record is still there: not deleted, within the file, and, when the
    // identity has a key, its key field still holding the key value. Otherwise nothing is
    // written anywhere and EDBEngineError says:
    //   "Table <file>: another user deleted or removed this record (record <n>); the change was
    //    not written."
    // The change goes to the file the path names at that moment (a file renamed over ours by
    // another program is opened first); when the path names no file, or keeps naming a new one
    // while we write, the change fails with a message saying so.
    void setValue(const RecordIdentity& record, std::size_t field, const Value& value);
    // Several fields of one record in one write.
    void setValues(const RecordIdentity& record, const std::vector<FieldChange>& changes);
    // Deleting a record that another program already deleted is no error.
    void deleteRecord(const RecordIdentity& record);
    // Appends a record holding `values` (one per field, in the order of fields(); fewer leave
    // the rest, and NoValue leaves its field, as a blank record has it: blank, not null) and
    // returns its record number. Values are checked before anything is written. The whole
    // record, deletion flag and values, goes to the file in one write and is on disk before
    // the header's count includes it, both under the header lock: a crash leaves either no new
    // record or all of it.
    std::size_t appendRecord(const std::vector<Value>& values);

    // The same by visible position in the current count (identity without key).
    void setValue(std::size_t row, std::size_t field, const Value& value);
    void deleteRecord(std::size_t row);
    // Appends a blank record and returns its visible position.
    std::size_t appendBlank();
    // Sees what other programs did to the file: the records they appended and, by one pass over
    // every record's deletion flag, those they deleted. True when the visible records changed.
    // `follow`, when given, is a visible position that moves with its record: to where the record
    // is now, or, when another program deleted it, to the next visible record (recordCount()
    // when none follows). It follows the record number: after another program packed or
    // replaced the file, that number may name another customer, which only a key tells (keep a
    // RecordIdentity with a key, and find the key again when a change is refused).
    bool refresh(std::size_t* follow = nullptr);
    // The same, but without the pass over every record unless the header's record count changed:
    // records that others deleted while appending none are seen by refresh() alone.
    bool refreshAppended(std::size_t* follow = nullptr);

    // The engine's own parts reach the open table through this; it is defined in table_state.h.
    struct State;

private:
    explicit Table(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

} // namespace marbete::dbase
