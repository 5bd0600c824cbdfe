#include "customer_table/customer_table.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "core/format_settings.h"
#include "customer_table/locate_key.h"
#include "customer_table/shown_rows.h"
#include "dbase/files.h"
#include "dbase/table.h"

#include <iostream>

namespace marbete {
namespace {

constexpr const char* kTableFileName = "CLIENTES.dbf";
// Records counted by opening in steps (the first rows a grid shows) and by each step after: a
// step touches a few megabytes of the file, well under a millisecond, so that a window waiting
// to be painted never waits long for one.
constexpr std::size_t kRecordsCountedAtOpen = 1024;
constexpr std::size_t kRecordsPerCountStep = 16384;

// Settle a pending change before the cursor leaves the record: a typed change is written, an
// untouched one (an unchanged new record included) is abandoned.
void settlePending(CustomerTable& table) {
    if (table.state() != CustomerTable::State::Edit &&
        table.state() != CustomerTable::State::Insert) {
        return;
    }
    if (table.isModified()) {
        table.post();
    } else {
        table.cancel();
    }
}

// The new record's fields have no value until typed, as a new record has before it is saved.
std::vector<FieldValue> blankRecord(std::size_t fields) {
    return std::vector<FieldValue>(fields, NoValue{});
}

// A customer number that tells no customer from another.
bool isBlank(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return text->find_first_not_of(' ') == std::string::npos;
    }
    return std::holds_alternative<NoValue>(value);
}

std::string keyText(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return cp1252::toUtf8(*text);
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*whole);
    }
    return {};
}

} // namespace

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

    std::size_t fileRows() const { return table ? rows : 0; }

    // The rows counted again: the whole file, or only its first records (the rest by countStep).
    void recount(Counting how = Counting::AtOpen) {
        counting = how == Counting::InSteps && table->countSome(kRecordsCountedAtOpen);
        rows = counting ? table->countedRecordCount() : table->recordCount();
        resyncsSeen = table->resyncs();
    }

    // Takes in up to `records` more records of a count in steps; a file that another program
    // packed or replaced meanwhile is counted anew, whole, as any read that meets one does.
    void countStep(std::size_t records) {
        const std::size_t before = rows;
        const bool more = table->countSome(records);
        if (recordsMovedByOthers()) {
            takeInMovedRecords();
            return;
        }
        counting = more;
        rows = table->countedRecordCount();
        if (rows == before) {
            return;
        }
        notify(observer.rowsAdded);
        if (before == 0) {
            noteCurrent();
            notify(observer.currentChanged);
        }
    }

    // Before an act of the operator: an open table, the rest of a count in steps taken in.
    void requireOpenToAct() {
        requireOpen();
        if (counting) {
            countStep(static_cast<std::size_t>(-1));
        }
    }

    void noteCurrent() {
        currentRecord = rows > 0 ? table->identify(current, keyField) : dbase::RecordIdentity{};
    }

    bool holdsKey(std::size_t row, const dbase::RecordIdentity& record) const {
        return !keyField || table->identify(row, keyField).keyValue == record.keyValue;
    }

    // Where `record` is in the current count, if it is still there and still the same customer.
    std::optional<std::size_t> rowOf(const dbase::RecordIdentity& record) const {
        const auto row = table->rowOfRecord(record.number);
        if (row && holdsKey(*row, record)) {
            return row;
        }
        return std::nullopt;
    }

    // The first record, in stored order, whose customer number is `key`, whole.
    std::optional<std::size_t> findKey(const FieldValue& key) const {
        const dbase::Field& field = table->fields()[*keyField];
        std::optional<std::size_t> row;
        if (const auto* text = std::get_if<std::string>(&key)) {
            std::string whole = *text; // the field's blanks after it make the prefix the whole
            if (field.type == 'C' && whole.size() < static_cast<std::size_t>(field.length)) {
                whole.resize(static_cast<std::size_t>(field.length), ' ');
            }
            row = table->findPrefix(*keyField, whole);
        } else if (const auto* whole = std::get_if<std::int64_t>(&key)) {
            row = table->findNumber(*keyField, *whole);
        } else if (const auto* number = std::get_if<double>(&key)) {
            row = table->findNumber(*keyField, *number);
        }
        if (row && table->identify(*row, keyField).keyValue == key) {
            return row;
        }
        return std::nullopt;
    }

    // Where the customer `record` stood for is now: at its record number while that holds its
    // customer number, else, after another program packed or replaced the file, at the record
    // that holds it. A blank customer number tells no customer, so such a record is followed by
    // its number alone.
    std::optional<std::size_t> find(const dbase::RecordIdentity& record) const {
        if (record.number == 0) {
            return std::nullopt;
        }
        if (const auto row = rowOf(record)) {
            return row;
        }
        if (!keyField || !record.keyField || isBlank(record.keyValue)) {
            return std::nullopt;
        }
        return findKey(record.keyValue);
    }

    [[noreturn]] void refuseGone(const dbase::RecordIdentity& record) const {
        const std::string key = keyField ? keyText(record.keyValue) : std::string();
        throw EDatabaseError("Table " + table->fileName() + ": another user deleted or removed " +
                             (key.empty() ? std::string("this customer") : "customer " + key) +
                             " (record " + std::to_string(record.number) +
                             "); nothing was changed.");
    }

    bool recordsMovedByOthers() const { return table && table->resyncs() != resyncsSeen; }

    std::uint64_t shownLayout() const { return renumberings + table->resyncs(); }

    // Remembers which record grid row `row` (file row `fileRow`) showed: the customer number just
    // read costs nothing more; another field costs one read of it, once per layout of the rows.
    void rememberShown(std::size_t row, std::size_t fileRow, std::size_t field,
                       const FieldValue& value) {
        const std::uint64_t layout = shownLayout();
        if (keyField && field == *keyField) {
            shown.remember(row, {table->recordNumber(fileRow), keyField, value}, layout,
                           ownRenumberings);
        } else if (!shown.isKnown(row, layout)) {
            shown.remember(row, table->identify(fileRow, keyField), layout, ownRenumberings);
        }
    }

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
    TakenIn takeInOthersChanges(Look look) {
        std::size_t row = current; // follows the record number, for a record deleted in place
        bool changed = false;
        if (look == Look::Appended) {
            changed = table->refreshAppended(&row);
        } else if (look == Look::AppendedOrDeleted) {
            changed = table->refresh(&row);
        }
        if (!changed && !recordsMovedByOthers()) {
            return {};
        }
        const bool hadCurrent = currentRecord.number != 0;
        recount();
        const auto kept = find(currentRecord);
        current = kept ? *kept : (rows == 0 ? 0 : std::min(row, rows - 1));
        noteCurrent();
        ++renumberings;
        notify(observer.rowsChanged);
        notify(observer.currentChanged);
        return {true, kept.has_value() || !hadCurrent};
    }

    void takeInMovedRecords() { takeInOthersChanges(Look::Moved); }

    // Before an act on the current customer: that customer, found again, or a refusal.
    void catchUpToAct() {
        const dbase::RecordIdentity acted = currentRecord;
        if (!takeInOthersChanges(Look::Appended).currentKept) {
            refuseGone(acted);
        }
    }

    // This program's own change added or removed rows: the grid reads them all again.
    void rowsRenumbered() {
        ++ownRenumberings;
        ++renumberings;
        notify(observer.rowsChanged);
    }

    void requireOpen() const {
        if (!table) {
            throw EDatabaseError(name + ": Cannot perform this operation on a closed dataset");
        }
    }

    std::size_t requireField(const std::string& fieldName) const {
        if (auto index = table->fieldIndex(fieldName)) {
            return *index;
        }
        throw EDatabaseError(name + ": Field '" + cp1252::toUtf8(fieldName) + "' not found");
    }

    // The file row shown at `row` while a new record stands at `insertRow`.
    std::size_t fileRowOf(std::size_t row) const {
        return state == State::Insert && row > insertRow ? row - 1 : row;
    }

    void startPending(State pendingState, std::vector<FieldValue> start) {
        values = std::move(start);
        changed.assign(values.size(), false);
        state = pendingState;
    }

    void endPending() {
        values.clear();
        changed.clear();
        state = State::Browse;
    }

    bool isModified() const {
        for (bool typed : changed) {
            if (typed) {
                return true;
            }
        }
        return false;
    }

    std::vector<dbase::FieldChange> typedFields() const {
        std::vector<dbase::FieldChange> typed;
        for (std::size_t field = 0; field < values.size(); ++field) {
            if (changed[field]) {
                typed.push_back({field, values[field]});
            }
        }
        return typed;
    }

    // The typed fields go to the record the edit began on, in one write. When another program
    // deleted that record or packed it away, nothing is written: the edit is dropped, the rows
    // are taken in as they now stand, and the engine's refusal is what the operator sees, once.
    // Any other refusal keeps the edit, so that it can be mended or abandoned.
    void writeEdit() {
        try {
            table->setValues(editing, typedFields());
        } catch (const EDBEngineError&) {
            std::size_t row = current;
            table->refresh(&row);
            recount();
            // The edit stays only on the record it began on; the customer stays current wherever
            // a pack or a replacement put it.
            const auto edited = rowOf(editing);
            const auto customer = edited ? edited : find(editing);
            current = customer ? *customer : (rows == 0 ? 0 : std::min(row, rows - 1));
            if (!edited) {
                endPending();
            }
            noteCurrent();
            ++renumberings;
            notify(observer.rowsChanged);
            notify(observer.currentChanged);
            throw;
        }
    }

    // A new record is written whole, values and all, in one write; a value that does not fit is
    // refused before anything is written.
    std::size_t writeNewRecord() {
        const std::size_t number = table->appendRecord(values);
        recount();
        return table->rowOfRecord(number).value_or(rows == 0 ? 0 : rows - 1);
    }

    void notify(const std::function<void()>& what) const {
        if (what) {
            what();
        }
    }

    void notifyRow(std::size_t row) const {
        if (observer.rowChanged) {
            observer.rowChanged(row);
        }
    }
};

CustomerTable::CustomerTable(std::string componentName) : d_(std::make_unique<Impl>()) {
    d_->name = std::move(componentName);
}

// The grid that listens may already be gone when the program ends.
CustomerTable::~CustomerTable() {
    d_->observer = {};
    close();
}

void CustomerTable::open(const std::filesystem::path& directory, dbase::OpenMode mode,
                         Counting counting) {
    close();
    const auto path =
        dbase::findIgnoringCase(directory, kTableFileName).value_or(directory / kTableFileName);
    d_->table.emplace(dbase::Table::open(path, mode));
    d_->keyField = d_->table->fieldIndex("CLIENTE");
    d_->state = State::Browse;
    d_->current = 0;
    d_->recount(counting);
    d_->noteCurrent();
    d_->rowsRenumbered();
    d_->notify(d_->observer.currentChanged);
}

// Losing what the operator typed and already saw on the label is worse than writing it late, so
// a pending change is written here rather than dropped.
void CustomerTable::close() {
    if (!d_->table) {
        return;
    }
    try {
        if (isModified()) {
            post();
        }
    } catch (const Error& failure) {
        std::cerr << d_->name << ": the change to the current record could not be written: "
                  << failure.message() << '\n';
    } catch (const std::exception& failure) {
        std::cerr << d_->name
                  << ": the change to the current record could not be written: " << failure.what()
                  << '\n';
    }
    d_->table.reset();
    d_->counting = false;
    d_->values.clear();
    d_->changed.clear();
    d_->state = State::Browse;
    d_->current = 0;
    d_->shown.clear();
    d_->rowsRenumbered();
    d_->notify(d_->observer.currentChanged);
}

bool CustomerTable::isOpen() const {
    return d_->table.has_value();
}

CustomerTable::State CustomerTable::state() const {
    return d_->state;
}

bool CustomerTable::isReadOnly() const {
    return d_->table && d_->table->isReadOnly();
}

std::optional<std::string> CustomerTable::changeRefusal() {
    d_->requireOpen();
    return d_->table->changeRefusal();
}

std::string CustomerTable::unstorableTextRefusal(std::size_t field) const {
    d_->requireOpen();
    return d_->table->unstorableTextRefusal(field);
}

const std::filesystem::path& CustomerTable::filePath() const {
    d_->requireOpen();
    return d_->table->path();
}

const std::string& CustomerTable::name() const {
    return d_->name;
}

void CustomerTable::setObserver(Observer observer) {
    d_->observer = std::move(observer);
}

const std::vector<dbase::Field>& CustomerTable::fields() const {
    static const std::vector<dbase::Field> none;
    return d_->table ? d_->table->fields() : none;
}

std::optional<std::size_t> CustomerTable::fieldIndex(const std::string& name) const {
    if (!d_->table) {
        return std::nullopt;
    }
    return d_->table->fieldIndex(name);
}

bool CustomerTable::isCounting() const {
    return d_->table && d_->counting;
}

bool CustomerTable::countMore() {
    if (!isCounting()) {
        return false;
    }
    d_->countStep(kRecordsPerCountStep);
    return d_->counting;
}

// A few records' flags against the count: cheap, so that showing the grid again costs the same
// on a million customers as on a few.
void CustomerTable::refreshWhereShown(std::size_t top, std::size_t count) {
    d_->requireOpen();
    if (d_->state != State::Browse) {
        return;
    }
    const bool currentAmongThem = d_->current >= top && d_->current - top < count;
    if (!d_->table->countHoldsAt(top, count) ||
        (!currentAmongThem && !d_->table->countHoldsAt(d_->current, 1))) {
        refresh();
    }
}

std::size_t CustomerTable::rowCount() const {
    return d_->fileRows() + (d_->state == State::Insert ? 1 : 0);
}

std::optional<std::size_t> CustomerTable::currentRow() const {
    if (d_->state == State::Insert) {
        return d_->insertRow;
    }
    if (d_->fileRows() == 0) {
        return std::nullopt;
    }
    return d_->current;
}

FieldValue CustomerTable::valueAt(std::size_t row, std::size_t field) const {
    d_->requireOpen();
    const bool pendingRow = (d_->state == State::Insert && row == d_->insertRow) ||
                            (d_->state == State::Edit && row == d_->current);
    if (pendingRow && field < d_->values.size()) {
        if (d_->state == State::Insert) {
            d_->shown.forget(row); // no customer of the file yet
        }
        return d_->values[field];
    }
    const std::size_t fileRow = d_->fileRowOf(row);
    FieldValue value;
    try {
        value = d_->table->value(fileRow, field);
    } catch (const EDBEngineError&) {
        // A row that another program's pack took away since the grid was told: the grid hears
        // of it before its next read (see takeInMovedRecords). Asked only on the failure, so
        // that each cell costs the engine one look at the file, not two.
        if (d_->recordsMovedByOthers() && fileRow >= d_->table->recordCount()) {
            return NoValue{};
        }
        throw;
    }
    d_->rememberShown(row, fileRow, field, value);
    return value;
}

// A search runs in the order of the production index when the engine chooses one of its tags
// for the field (an ascending tag on the field alone, else one whose key begins with it, that
// compares letter case); the grid's rows stay in stored order with the found record current.
// A numeric search text is then read by the user's number rules (the decimal and thousands
// separators of the format settings), and a text that is no number fails with EVariantError
// "Invalid variant type conversion". Otherwise the search runs in stored order, the text read as
// locateKeyNumber() reads it. dBASE has no unsigned "word" field type, so the word range of a
// search key never applies.
//
// An index that cannot be read never stops a search: it runs in stored order, and then, once,
// the engine's account of what is wrong with the index is thrown (EDBEngineError), with the
// found record already current, so that the error box tells the operator why the order differs
// and why changes are refused. Throwing it from here, rather than keeping it for the grid's
// read-failure report, puts it in the one place every search command already reports from.
//
// Records that other programs appended since the last search are searched too: the operator who
// has just added a customer elsewhere expects to find it. Only the header's record count is read
// for that on each keystroke; records others deleted are taken in by refresh().
bool CustomerTable::locate(const std::string& fieldName, const std::string& text) {
    d_->requireOpenToAct();
    settlePending(*this);
    // Taken in before the field is looked up: a file replaced by another program brings its own
    // fields, and a field of the old one would describe what is no longer there.
    d_->takeInOthersChanges(Impl::Look::Appended);
    const std::size_t field = d_->requireField(fieldName);
    const dbase::Field key = d_->table->fields()[field];
    if (!key.isCharacter() && key.numberKind() == dbase::NumberKind::NotNumeric) {
        throw EDatabaseError(d_->name + ": Field '" + cp1252::toUtf8(fieldName) +
                             "' cannot be searched: it holds neither text nor numbers");
    }
    const FormatSettings& formats = currentFormatSettings();
    const dbase::NumberFormat numbers{formats.decimalSeparator, formats.thousandSeparator};
    std::optional<std::size_t> found;
    if (const auto indexed = d_->table->findInIndexOrder(field, text, numbers)) {
        found = indexed->row;
    } else if (key.isCharacter()) {
        found = d_->table->findPrefix(field, text);
    } else {
        const LocateNumber number = locateKeyNumber(key.numberKind(), text);
        found = std::visit([&](auto n) { return d_->table->findNumber(field, n); }, number);
    }
    if (found && d_->recordsMovedByOthers()) {
        // The search itself met a shortened or replaced file: take it in and search again.
        d_->takeInMovedRecords();
        return locate(fieldName, text);
    }
    if (found) {
        d_->current = *found;
        d_->noteCurrent();
        d_->notify(d_->observer.currentChanged);
    }
    if (auto problem = d_->table->takeIndexProblem()) {
        throw EDBEngineError(*problem);
    }
    return found.has_value();
}

// A pending change is left alone, its row where the operator left it, until it is written.
bool CustomerTable::refresh() {
    d_->requireOpenToAct();
    if (d_->state != State::Browse) {
        return false;
    }
    return d_->takeInOthersChanges(Impl::Look::AppendedOrDeleted).changed;
}

bool CustomerTable::catchUp() {
    d_->requireOpen();
    if (d_->state != State::Browse) {
        return false;
    }
    return d_->takeInOthersChanges(Impl::Look::Appended).changed;
}

void CustomerTable::catchUpToAct() {
    d_->requireOpenToAct();
    if (d_->state == State::Browse) {
        d_->catchUpToAct();
    }
}

FieldValue CustomerTable::fieldValue(const std::string& fieldName) const {
    d_->requireOpen();
    const std::size_t field = d_->requireField(fieldName);
    if (d_->state == State::Edit || d_->state == State::Insert) {
        return d_->values[field];
    }
    if (d_->fileRows() == 0 || d_->current >= d_->table->recordCount()) {
        return NoValue{};
    }
    return d_->table->value(d_->current, field);
}

// A row given here is one of the rows as last counted: the grid computes it after catching up.
void CustomerTable::moveTo(std::size_t row) {
    d_->requireOpenToAct();
    if (d_->state == State::Browse) {
        d_->takeInOthersChanges(Impl::Look::Appended);
    }
    if (rowCount() == 0 || row == currentRow()) {
        return;
    }
    // Where the row is before a new record is written or dropped: either way the rows before the
    // end of the file stay where they are.
    std::size_t target = d_->fileRowOf(row);
    settlePending(*this);
    const std::size_t rows = d_->fileRows();
    if (rows == 0) {
        return;
    }
    d_->current = std::min(target, rows - 1);
    d_->noteCurrent();
    d_->notify(d_->observer.currentChanged);
}

// While a change is pending the rows keep their numbers until it is written (its record is
// confirmed then), so the row is taken as it is.
void CustomerTable::moveToShown(std::size_t row) {
    d_->requireOpenToAct();
    if (d_->state != State::Browse) {
        moveTo(row);
        return;
    }
    const auto customer = d_->shown.at(row, d_->ownRenumberings);
    d_->takeInOthersChanges(Impl::Look::Appended);
    if (!customer) {
        moveTo(row);
        return;
    }
    const auto found = d_->find(*customer);
    if (!found) {
        d_->refuseGone(*customer);
    }
    moveTo(*found);
}

void CustomerTable::edit() {
    d_->requireOpenToAct();
    if (d_->state != State::Browse) {
        return;
    }
    if (d_->fileRows() == 0) {
        insert(); // nothing to edit: typing into an empty table starts its first record
        return;
    }
    d_->catchUpToAct();
    if (d_->fileRows() == 0) {
        insert();
        return;
    }
    d_->editing = d_->table->identify(d_->current, d_->keyField);
    std::vector<FieldValue> record;
    for (std::size_t field = 0; field < fields().size(); ++field) {
        record.push_back(d_->table->value(d_->current, field));
    }
    d_->startPending(State::Edit, std::move(record));
    d_->notify(d_->observer.currentChanged);
}

void CustomerTable::setFieldValue(std::size_t field, const FieldValue& value) {
    d_->requireOpen();
    if (field >= fields().size()) {
        throw EDatabaseError(d_->name + ": Field index out of range");
    }
    edit();
    d_->values[field] = value;
    d_->changed[field] = true;
    d_->notifyRow(*currentRow());
}

void CustomerTable::post() {
    d_->requireOpen();
    if (d_->state == State::Edit) {
        d_->writeEdit();
        d_->endPending();
        d_->notifyRow(d_->current);
        d_->notify(d_->observer.currentChanged);
    } else if (d_->state == State::Insert) {
        d_->current = d_->writeNewRecord();
        d_->noteCurrent();
        d_->endPending();
        d_->rowsRenumbered();
        d_->notify(d_->observer.currentChanged);
    }
}

void CustomerTable::cancel() {
    if (d_->state == State::Edit) {
        d_->endPending();
        d_->notifyRow(d_->current);
        d_->notify(d_->observer.currentChanged);
    } else if (d_->state == State::Insert) {
        d_->endPending();
        d_->rowsRenumbered();
        d_->notify(d_->observer.currentChanged);
    }
}

void CustomerTable::insert() {
    d_->requireOpenToAct();
    settlePending(*this);
    d_->takeInOthersChanges(Impl::Look::Appended);
    d_->insertRow = d_->fileRows() == 0 ? 0 : d_->current;
    d_->startPending(State::Insert, blankRecord(fields().size()));
    d_->rowsRenumbered();
    d_->notify(d_->observer.currentChanged);
}

void CustomerTable::append() {
    d_->requireOpenToAct();
    settlePending(*this);
    d_->takeInOthersChanges(Impl::Look::Appended);
    d_->insertRow = d_->fileRows();
    d_->startPending(State::Insert, blankRecord(fields().size()));
    d_->rowsRenumbered();
    d_->notify(d_->observer.currentChanged);
}

// Deleting a record that is being edited drops the edit with it; deleting a new record that was
// never written only abandons it. The customer deleted is the one the operator had current,
// found again first when another program packed or replaced the file.
void CustomerTable::deleteRecord() {
    d_->requireOpenToAct();
    if (d_->state == State::Insert) {
        cancel();
        return;
    }
    if (d_->fileRows() == 0) {
        throw EDatabaseError(d_->name + ": Cannot perform this operation on an empty dataset");
    }
    if (d_->state == State::Browse) {
        d_->catchUpToAct();
        if (d_->fileRows() == 0) {
            return;
        }
    }
    const dbase::RecordIdentity record =
        d_->state == State::Edit ? d_->editing : d_->table->identify(d_->current, d_->keyField);
    try {
        d_->table->deleteRecord(record);
    } catch (const EDBEngineError&) {
        // Packed away or replaced by another program: what the grid shows is taken in anew.
        if (d_->state == State::Edit) {
            d_->endPending();
        }
        d_->takeInOthersChanges(Impl::Look::AppendedOrDeleted);
        throw;
    }
    if (d_->state == State::Edit) {
        d_->endPending();
    }
    d_->recount();
    const std::size_t rows = d_->fileRows();
    if (rows > 0 && d_->current >= rows) {
        d_->current = rows - 1;
    }
    d_->noteCurrent();
    d_->rowsRenumbered();
    d_->notify(d_->observer.currentChanged);
}

bool CustomerTable::recordsMovedByOthers() const {
    return d_->recordsMovedByOthers();
}

void CustomerTable::takeInMovedRecords() {
    if (d_->table && d_->state == State::Browse) {
        d_->takeInMovedRecords();
    }
}

bool CustomerTable::isModified() const {
    return (d_->state == State::Edit || d_->state == State::Insert) && d_->isModified();
}

std::uint64_t CustomerTable::decodedValues() const {
    return d_->table ? d_->table->decodedValues() : 0;
}

} // namespace marbete
