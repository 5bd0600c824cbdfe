#include "customers/customer_table.h"

#include "core/cp1252.h"
#include "core/error.h"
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

    std::size_t fileRows() const { return table ? table->recordCount() : 0; }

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

    void writeTypedFields(std::size_t fileRow) {
        for (std::size_t field = 0; field < values.size(); ++field) {
            if (changed[field]) {
                table->setValue(fileRow, field, values[field]);
            }
        }
    }

    // A new record is appended (dBASE has no room between records) and then filled. When a field
    // is refused after the append, the half-written record is deleted again so that the file
    // holds nothing the operator did not save; the refusal is what the operator must see, so a
    // failure of that clean-up is not reported over it.
    std::size_t writeNewRecord() {
        const std::size_t row = table->appendBlank();
        try {
            writeTypedFields(row);
        } catch (...) {
            try {
                table->deleteRecord(row);
            } catch (...) {
            }
            throw;
        }
        return row;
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
        if (!changed) {
            return false;
        }
        const std::size_t rows = fileRows();
        current = rows == 0 ? 0 : std::min(row, rows - 1);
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
    d_->state = State::Browse;
    d_->current = 0;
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
    return d_->table->value(d_->fileRowOf(row), field);
}

// Searches run in stored order only: the engine reads no index file, so there is never an index
// whose order the search would follow, and the conversion that an index-order search makes
// (with its "Invalid variant type conversion" failure) never arises. dBASE has no unsigned
// "word" field type, so the word range of a search key never applies either.
//
// Records that other programs appended since the last search are searched too: the operator who
// has just added a customer elsewhere expects to find it. Only the header's record count is read
// for that on each keystroke; records others deleted are taken in by refresh().
bool CustomerTable::locate(const std::string& fieldName, const std::string& text) {
    d_->requireOpen();
    settlePending(*this);
    const std::size_t field = d_->requireField(fieldName);
    const dbase::Field& key = d_->table->fields()[field];
    std::optional<LocateNumber> number;
    if (!key.isCharacter()) {
        if (key.numberKind() == dbase::NumberKind::NotNumeric) {
            throw EDatabaseError(d_->name + ": Field '" + cp1252::toUtf8(fieldName) +
                                 "' cannot be searched: it holds neither text nor numbers");
        }
        number = locateKeyNumber(key.numberKind(), text);
    }
    d_->takeInOthersChanges(Impl::Others::AppendedOnly);
    const std::optional<std::size_t> found =
        number ? std::visit([&](auto n) { return d_->table->findNumber(field, n); }, *number)
               : d_->table->findPrefix(field, text);
    if (!found) {
        return false;
    }
    d_->current = *found;
    d_->notify(d_->observer.currentChanged);
    return true;
}

// A pending change is left alone, its row where the operator left it, until it is written.
bool CustomerTable::refresh() {
    d_->requireOpen();
    if (d_->state != State::Browse) {
        return false;
    }
    return d_->takeInOthersChanges(Impl::Others::AppendedOrDeleted);
}

FieldValue CustomerTable::getFieldValue(const std::string& fieldName) const {
    d_->requireOpen();
    const std::size_t field = d_->requireField(fieldName);
    if (d_->state == State::Edit || d_->state == State::Insert) {
        return d_->values[field];
    }
    if (d_->fileRows() == 0) {
        return NoValue{};
    }
    return d_->table->value(d_->current, field);
}

void CustomerTable::moveTo(std::size_t row) {
    d_->requireOpen();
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
        d_->writeTypedFields(d_->current);
        d_->endPending();
        d_->notifyRow(d_->current);
        d_->notify(d_->observer.currentChanged);
    } else if (d_->state == State::Insert) {
        d_->current = d_->writeNewRecord();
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
    d_->table->deleteRecord(d_->current);
    if (d_->state == State::Edit) {
        d_->endPending();
    }
    const std::size_t rows = d_->fileRows();
    if (rows > 0 && d_->current >= rows) {
        d_->current = rows - 1;
    }
    d_->notify(d_->observer.rowsChanged);
    d_->notify(d_->observer.currentChanged);
}

bool CustomerTable::isModified() const {
    return (d_->state == State::Edit || d_->state == State::Insert) && d_->isModified();
}

std::uint64_t CustomerTable::decodedValues() const {
    return d_->table ? d_->table->decodedValues() : 0;
}

} // namespace marbete
