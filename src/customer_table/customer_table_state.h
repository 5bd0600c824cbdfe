#pragma once
// What an open customer table holds, shared by its parts as dbase::Table's are: the table and its
// rows (customer_table.cpp), the count in steps (customer_counting.cpp), following the customers
// through other programs' changes (customer_following.cpp), the pending record
// (customer_pending.cpp) and the partial-key search (customer_search.cpp).

#include "core/error.h"
#include "customer_table/customer_table.h"
#include "customer_table/shown_rows.h"
#include "dbase/table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marbete {

// Settle a pending change before the cursor leaves the record: a typed change is written, an
// untouched one (an unchanged new record included) is abandoned.
void settlePending(CustomerTable& table);

// The record being edited or inserted lives here until it is written: `values` holds every field
// as the operator sees it, `changed` which of them were typed. Only typed fields are written, so
// that a field another workstation changed meanwhile is not overwritten with what we read.
struct CustomerTable::Impl {
    std::string name;
    std::optional<dbase::Table> table;
    State state = State::Browse;
    // The current record's row in the file. While a new record is inserted it keeps the row that
    // was current before, where Cancel returns.
    std::size_t current = 0;
    std::size_t insertRow = 0; // the new record's row while inserting
    std::vector<FieldValue> values;
    std::vector<bool> changed;
    Observer observer;
    // Other programs pack and replace the file: a record number then names another customer,
    // which the customer number tells. The current record and the one being edited are kept
    // with it, and a change is written only to the record that still holds it.
    std::optional<std::size_t> keyField;
    dbase::RecordIdentity currentRecord;
    dbase::RecordIdentity editing;
    // The rows as last counted here, and the engine's count of the file's changes under us then:
    // the grid is told of new rows only between its reads, never in the middle of one.
    std::size_t rows = 0;
    std::uint64_t resyncsSeen = 0;
    bool counting = false; // `rows` counts only the records counted so far

    // Which customer each row showed when the grid last read it. Rows are renumbered by this
    // program's own changes (a new record, a deletion: the grid repaints at once, so what it
    // showed before is forgotten) and by taking in other programs' changes (the screen may still
    // show the rows as they were when the operator clicks).
    ShownRows shown;
    std::uint64_t ownRenumberings = 0;
    std::uint64_t renumberings = 0;
    // The file as takeInFileChanges() last saw it.
    std::optional<dbase::TableStamp> lookedAt;

    std::size_t fileRows() const { return table ? rows : 0; }

    // --- the table (customer_table.cpp)
    void requireOpen() const;
    std::size_t requireField(const std::string& fieldName) const;
    // The file row shown at `row` while a new record stands at `insertRow`.
    std::size_t fileRowOf(std::size_t row) const;
    void notify(const std::function<void()>& what) const;
    void notifyRow(std::size_t row) const;

    // --- the count in steps (customer_counting.cpp)
    // The rows counted again: the whole file, or only its first records (the rest by countStep).
    void recount(Counting how = Counting::AtOpen);
    // Takes in up to `records` more records of a count in steps; a file that another program
    // packed or replaced meanwhile is counted anew, whole, as any read that meets one does.
    void countStep(std::size_t records);
    // Before an act of the operator: an open table, the rest of a count in steps taken in.
    void requireOpenToAct();

    // --- the customers followed through other programs' changes (customer_following.cpp)
    void noteCurrent();
    bool holdsKey(std::size_t row, const dbase::RecordIdentity& record) const;
    // Where `record` is in the current count, if it is still there and still the same customer.
    std::optional<std::size_t> rowOf(const dbase::RecordIdentity& record) const;
    // The first record, in stored order, whose customer number is `key`, whole.
    std::optional<std::size_t> findKey(const FieldValue& key) const;
    // Where the customer `record` stood for is now: at its record number while that holds its
    // customer number, else, after another program packed or replaced the file, at the record
    // that holds it. A blank customer number tells no customer, so such a record is followed by
    // its number alone.
    std::optional<std::size_t> find(const dbase::RecordIdentity& record) const;
    // What the operator reads when another program took away the customer `record` stood for:
    // the customer by its number, and its record.
    std::string goneMessage(const dbase::RecordIdentity& record) const;
    // "customer C00006 (record 6)": whom a message about a change is about.
    std::string customerNamed(const dbase::RecordIdentity& record) const;
    // The engine's refusal of a change to `record`, led by the customer the operator changed:
    // the engine's own words may be about another record (the one the index gets wrong).
    [[noreturn]] void refuseChangeOf(const dbase::RecordIdentity& record,
                                     const EDBEngineError& refusal) const;
    [[noreturn]] void refuseGone(const dbase::RecordIdentity& record) const;
    bool recordsMovedByOthers() const { return table && table->resyncs() != resyncsSeen; }
    std::uint64_t shownLayout() const { return renumberings + table->resyncs(); }
    // Remembers which record grid row `row` (file row `fileRow`) showed: the customer number just
    // read costs nothing more; another field costs one read of it, once per layout of the rows.
    void rememberShown(std::size_t row, std::size_t fileRow, std::size_t field,
                       const FieldValue& value);
    enum class Look { Moved, Appended, AppendedOrDeleted };
    struct TakenIn {
        bool changed = false;
        bool currentKept = true;
    };
    // Takes in what other programs did: with Moved, only a pack or replacement a read already
    // met; with Appended, also what the file's length, identity and record count tell (cheap);
    // with AppendedOrDeleted, also records deleted in place (a pass over every deletion flag).
    // The current customer stays current wherever it now stands; when it is gone, the record
    // that took its place (or the last) becomes current.
    TakenIn takeInOthersChanges(Look look);
    // The one way in for other programs' changes (CustomerTable::takeInFileChanges).
    bool takeIn(Tell tell, std::optional<RowsAboutToShow> aboutToShow);
    // Before an act on the current customer: that customer, found again, or a refusal.
    void catchUpToAct();
    // This program's own change added or removed rows: the grid reads them all again.
    void rowsRenumbered();

    // --- the pending record (customer_pending.cpp)
    void startPending(State pendingState, std::vector<FieldValue> start);
    void endPending();
    bool isModified() const;
    std::vector<dbase::FieldChange> typedFields() const;
    // The typed fields go to the customer the edit began on, in one write. When another program
    // packed or replaced the file, that customer is found again by its customer number and the
    // edit goes with it. When another program deleted it, nothing is written anywhere: the edit
    // is dropped, the rows are taken in as they now stand, and the operator reads which customer
    // was taken away, once. Any other refusal keeps the edit, so that it can be mended or
    // abandoned.
    void writeEdit();
    // A new record is written whole, values and all, in one write; a value that does not fit is
    // refused before anything is written.
    std::size_t writeNewRecord();
};

} // namespace marbete
