#pragma once
// `CustomerTable`: the customer table as the search dialog and the label window use it. It wraps
// one open table file of the engine and adds what a data-access layer adds on top of a file: the
// current record, the editing states, field look-up by name with the component's messages, and
// the partial-key search that the dialog runs as the operator types.
//
// Rows are the table's visible records in stored order, numbered from 0. While a new record is
// being inserted it occupies a row of its own at `currentRow()` until it is saved or dropped.

#include "core/field_value.h"
#include "dbase/field.h"
#include "dbase/table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marbete {

class CustomerTable {
public:
    // While a change is typed into the current record (Edit) or a new one (Insert), or neither.
    enum class State { Browse, Edit, Insert };

    // What the grid needs to hear about; each may be empty.
    struct Observer {
        std::function<void()> rowsChanged;           // rows inserted, removed or reloaded
        std::function<void(std::size_t)> rowChanged; // one row's values changed
        std::function<void()> currentChanged;        // the current record or the state moved
        std::function<void()> rowsAdded; // more rows counted after the last, the rest alike
        // Another program wrote the file: any row's values may differ from what was shown.
        std::function<void()> valuesMayHaveChanged;
    };
    // Opening counts the visible records (one pass over every record's deletion flag) at once,
    // or only the first ones, leaving the rest to countMore().
    enum class Counting { AtOpen, InSteps };

    // "Table1" heads the table's messages as the operator knows them ("Table1: Field 'codpos'
    // not found."), so it stays the name the messages give.
    explicit CustomerTable(std::string componentName = "Table1");
    ~CustomerTable();

    // Opens "CLIENTES.dbf" in `directory` (a name differing only in letter case is accepted),
    // shared, read-write or else read-only (or read-only when asked). Failures: EDBEngineError
    // naming the file.
    void open(const std::filesystem::path& directory,
              dbase::OpenMode mode = dbase::OpenMode::ReadWriteOrReadOnly,
              Counting counting = Counting::AtOpen);
    // Writes a pending change (used when the program ends) and closes the file. It never throws:
    // with no window left to show it, a failure to write goes to standard error.
    void close();

    bool isOpen() const;
    State state() const;
    bool isReadOnly() const;
    // Why the table would refuse any change now (read-only, an index this program cannot keep
    // current or that no longer matches the records, ...: the engine's message), or nothing.
    // Asked before the operator types, it writes nothing; the production index is checked against
    // the records first, whole, unless checkIndexSome() has done so since either file changed.
    std::optional<std::string> changeRefusal();
    // Checks the next part of the production index against the records, so that a window can
    // have the check done while the program waits for input; true while parts remain.
    bool checkIndexSome();
    // The message a text for `field` is refused with when it holds a character that cannot be
    // stored: the one the engine gives for a character the table's code page lacks.
    std::string unstorableTextRefusal(std::size_t field) const;
    // Whether a text (code page 1252) holds only characters the table can store.
    bool canStoreText(const std::string& text) const;
    const std::filesystem::path& filePath() const; // the open file
    const std::string& name() const;
    void setObserver(Observer observer);

    // --- fields and rows
    const std::vector<dbase::Field>& fields() const;
    std::optional<std::size_t> fieldIndex(const std::string& name) const; // letter case ignored
    std::size_t rowCount() const;
    std::optional<std::size_t> currentRow() const; // nothing while the table holds no records
    // The value shown at a row: the pending change for the current record, the file otherwise.
    // What is read is what the grid shows: the record read is remembered as the one the row
    // stood for (see moveToShown).
    FieldValue valueAt(std::size_t row, std::size_t field) const;

    // --- the count in steps (Counting::InSteps), so that a window over a big file need not
    // wait for it: the rows are those counted so far, each right, and the rows counted next are
    // added after them (rowsAdded). Every act of the operator (a search, a move, a click, a
    // key, a change, taking in a change of the file) counts the rest first, so that it sees the
    // whole file.
    bool isCounting() const;
    // Counts the next records; true while records remain.
    bool countMore();

    // --- what the program calls
    // Settles a pending change, then makes the first record whose `fieldName` matches `text`
    // (code page 1252) current: first in the order of the production index's tag on the field
    // when the engine chooses one, else first in stored order. Character fields: prefix, letter
    // case significant; numeric fields: equal value after converting the text (in index order
    // by the user's number rules, EVariantError; in stored order EConvertError / EDatabaseError
    // messages). When the index cannot be read, the search runs in stored order and then throws
    // the index's problem (EDBEngineError), once, with the found record already current.
    bool locate(const std::string& fieldName, const std::string& text);
    // --- other programs' changes: the one way in
    // Whether the operator hears of a customer on the screen that another program took away.
    enum class Tell { Nobody, WhenGone };
    // Rows a window is about to show again after a while when other programs were not watched.
    struct RowsAboutToShow {
        std::size_t top = 0;
        std::size_t count = 0;
    };
    // Looks at the file (one system call for its identity, size and modification time) and, when
    // another program wrote it since the last look, takes in what it did: appends, deletions, a
    // pack or a replacement, values changed in place. The rows, the current customer and the
    // observer are brought up to date together: the rows are counted again, the current customer
    // stays current wherever it now stands (found by its customer number), or the record after
    // it when it is gone, and the observer hears that the rows and their values may have
    // changed, so that the rows shown are read again. Every part that needs the file as it is
    // now (the file watch, a timer, the window coming to the front, a key, a click, "Aceptar")
    // asks here. A pending change is left alone (its record is confirmed when it is written, and
    // the file is looked at again once it is settled). True when the file had changed.
    // When the change took away the current customer and `tell` is WhenGone, EDatabaseError names
    // the customer taken away, so that the act stops and whoever shows it learns that the row it
    // showed is another customer now.
    // With `aboutToShow`, only what is cheap to see is taken in (the file's length, identity and
    // record count) and, when one of those rows or the current one was deleted or recalled, the
    // rest at once; otherwise the pass over every record is left to the next look, once the rows
    // are on the screen, so that showing a million customers again costs what a few cost.
    bool takeInFileChanges(Tell tell = Tell::WhenGone,
                           std::optional<RowsAboutToShow> aboutToShow = std::nullopt);
    // A read met the file shortened or replaced by another program since the rows were counted:
    // they may stand for other records until the changes are taken in.
    bool rowsMayHaveMoved() const;

    // The current record's field, found by name with letter case ignored; "<Name>: Field '<name>'
    // not found" (EDatabaseError) when the table has no such field. No value without records.
    FieldValue fieldValue(const std::string& fieldName) const;

    // --- what the grid does
    // Moving to another row first saves a pending change (an unchanged new record is dropped);
    // moving to the current row changes nothing. A row past the last stands for the last.
    void moveTo(std::size_t row);
    // Makes current the customer that `row` showed when the grid last read it, which a click
    // names: another program may have packed or replaced the file since, so that the row now
    // holds another customer. The customer is found again by its record number while that still
    // holds its customer number (CLIENTE), else by its customer number; when it is gone,
    // EDatabaseError says so and nothing moves. While a change is pending, as moveTo().
    void moveToShown(std::size_t row);
    // Starts editing the current customer, found again first (takeInFileChanges(), telling when it
    // is gone).
    void edit();
    void setFieldValue(std::size_t field, const FieldValue& value); // starts editing if needed
    // Writes the pending change; a new record is written even when nothing was typed into it.
    // A refused write (read-only file, an index this program cannot keep current, a duplicate
    // key of a candidate index, a value that does not fit) throws the
    // engine's EDBEngineError and keeps the pending change, so that it can be mended or
    // abandoned.
    void post();
    void cancel();           // abandons the pending change (drops a new record)
    void insert();           // a new blank record at the current row
    void append();           // a new blank record after the last
    void deleteRecord();     // deletes the current record at once
    bool isModified() const; // the pending change holds typed values

    // How many field values have been read from the file since it opened: what a grid costs.
    std::uint64_t decodedValues() const;

private:
    void startNewRecord(bool afterTheLast);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace marbete
