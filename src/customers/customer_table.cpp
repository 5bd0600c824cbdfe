#include "customers/customer_table.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "core/format_settings.h"
#include "customers/locate_key.h"
#include "dbase/files.h"
#include "dbase/table.h"

#include <iostream>

namespace marbete {
namespace {

constexpr const char* kTableFileName = "CLIENTES.dbf";

// Settle a pending change before the cursor leaves the record: a typed change is written, an
// untouched one (an unchanged new record included) is abandoned.
void settlePending(CustomerTable& table) {
    if (table.getState() != CustomerTable::State::Edit &&
        table.getState() != CustomerTable::State::Insert) {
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

} // namespace

// The record being edited or inserted lives here until it is written: `values` holds every field
// as the operator sees it, `changed` which of them were typed. Only typed fields are written, so
// that a field another workstation changed meanwhile is not overwritten with what we read.
struct CustomerTable::Impl {
    std::string name;
    std::optional<dbase::Table> table;
    State state = State::Inactive;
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

    std::size_t fileRows() const { return table ? rows : 0; }

    void recount() {
        rows = table->recordCount();
        resyncsSeen = table->resyncs();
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

    bool recordsMovedByOthers() const { return table && table->resyncs() != resyncsSeen; }

    // After another program shortened or replaced the file: the current record is found again by
    // its record number and customer number, else the row where it stood stays current.
    void takeInMovedRecords() {
        if (!recordsMovedByOthers()) {
            return;
        }
        recount();
        if (const auto row = rowOf(currentRecord)) {
            current = *row;
        } else {
            current = rows == 0 ? 0 : std::min(current, rows - 1);
        }
        noteCurrent();
        notify(observer.rowsChanged);
        notify(observer.currentChanged);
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
            const auto edited = rowOf(editing);
            current = edited ? *edited : (rows == 0 ? 0 : std::min(row, rows - 1));
            if (!edited) {
                endPending();
            }
            noteCurrent();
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

    enum class Others { AppendedOnly, AppendedOrDeleted };

    // Takes in the records other programs appended (and, when asked, deleted) since the last
    // look. The current record stays current wherever its row went; when another program
    // deleted it, the record after it (or the last) becomes current.
    bool takeInOthersChanges(Others what) {
        std::size_t row = current;
        const bool changed =
            what == Others::AppendedOnly ? table->refreshAppended(&row) : table->refresh(&row);
        if (!changed && !recordsMovedByOthers()) {
            return false;
        }
        recount();
        current = rows == 0 ? 0 : std::min(row, rows - 1);
        noteCurrent();
        notify(observer.rowsChanged);
        notify(observer.currentChanged);
        return true;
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

void CustomerTable::open(const std::filesystem::path& directory) {
    close();
    const auto path =
        dbase::findIgnoringCase(directory, kTableFileName).value_or(directory / kTableFileName);
    d_->table.emplace(dbase::Table::open(path, dbase::OpenMode::ReadWriteOrReadOnly));
    d_->keyField = d_->table->fieldIndex("CLIENTE");
    d_->state = State::Browse;
    d_->current = 0;
    d_->recount();
    d_->noteCurrent();
    d_->notify(d_->observer.rowsChanged);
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
    d_->values.clear();
    d_->changed.clear();
    d_->state = State::Inactive;
    d_->current = 0;
    d_->notify(d_->observer.rowsChanged);
    d_->notify(d_->observer.currentChanged);
}

CustomerTable::State CustomerTable::getState() const {
    return d_->state;
}

bool CustomerTable::isReadOnly() const {
    return d_->table && d_->table->isReadOnly();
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
        return d_->values[field];
    }
    const std::size_t fileRow = d_->fileRowOf(row);
    try {
        return d_->table->value(fileRow, field);
    } catch (const EDBEngineError&) {
        // A row that another program's pack took away since the grid was told: the grid hears
        // of it before its next read (see takeInMovedRecords). Asked only on the failure, so
        // that each cell costs the engine one look at the file, not two.
        if (d_->recordsMovedByOthers() && fileRow >= d_->table->recordCount()) {
            return NoValue{};
        }
        throw;
    }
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
    d_->requireOpen();
    settlePending(*this);
    const std::size_t field = d_->requireField(fieldName);
    const dbase::Field& key = d_->table->fields()[field];
    if (!key.isCharacter() && key.numberKind() == dbase::NumberKind::NotNumeric) {
        throw EDatabaseError(d_->name + ": Field '" + cp1252::toUtf8(fieldName) +
                             "' cannot be searched: it holds neither text nor numbers");
    }
    d_->takeInMovedRecords();
    d_->takeInOthersChanges(Impl::Others::AppendedOnly);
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
    d_->requireOpen();
    if (d_->state != State::Browse) {
        return false;
    }
    d_->takeInMovedRecords();
    return d_->takeInOthersChanges(Impl::Others::AppendedOrDeleted);
}

FieldValue CustomerTable::getFieldValue(const std::string& fieldName) const {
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

void CustomerTable::moveTo(std::size_t row) {
    d_->requireOpen();
    if (d_->state == State::Browse) {
        d_->takeInMovedRecords();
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

void CustomerTable::edit() {
    d_->requireOpen();
    if (d_->state != State::Browse) {
        return;
    }
    if (d_->fileRows() == 0) {
        insert(); // nothing to edit: typing into an empty table starts its first record
        return;
    }
    d_->takeInMovedRecords();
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
        d_->notify(d_->observer.rowsChanged);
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
        d_->notify(d_->observer.rowsChanged);
        d_->notify(d_->observer.currentChanged);
    }
}

void CustomerTable::insert() {
    d_->requireOpen();
    settlePending(*this);
    d_->insertRow = d_->fileRows() == 0 ? 0 : d_->current;
    d_->startPending(State::Insert, blankRecord(fields().size()));
    d_->notify(d_->observer.rowsChanged);
    d_->notify(d_->observer.currentChanged);
}

void CustomerTable::append() {
    d_->requireOpen();
    settlePending(*this);
    d_->insertRow = d_->fileRows();
    d_->startPending(State::Insert, blankRecord(fields().size()));
    d_->notify(d_->observer.rowsChanged);
    d_->notify(d_->observer.currentChanged);
}

// Deleting a record that is being edited drops the edit with it; deleting a new record that was
// never written only abandons it.
void CustomerTable::deleteRecord() {
    d_->requireOpen();
    if (d_->state == State::Insert) {
        cancel();
        return;
    }
    if (d_->fileRows() == 0) {
        throw EDatabaseError(d_->name + ": Cannot perform this operation on an empty dataset");
    }
    if (d_->state == State::Browse) {
        d_->takeInMovedRecords();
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
        d_->takeInOthersChanges(Impl::Others::AppendedOrDeleted);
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
    d_->notify(d_->observer.rowsChanged);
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
