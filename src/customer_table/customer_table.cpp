#include "customer_table/customer_table_state.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "dbase/files.h"

#include <iostream>

namespace marbete {
namespace {

constexpr const char* kTableFileName = "CLIENTES.dbf";
// Index entries and records checked in a part while a window waits for input (a few
// milliseconds), and at once when the operator is about to change the table.
constexpr std::size_t kIndexCheckedInAStep = 32768;
constexpr std::size_t kIndexCheckedAtOnce = std::size_t{1} << 20;

} // namespace

void CustomerTable::Impl::requireOpen() const {
    if (!table) {
        throw EDatabaseError(name + ": Cannot perform this operation on a closed dataset");
    }
}

std::size_t CustomerTable::Impl::requireField(const std::string& fieldName) const {
    if (auto index = table->fieldIndex(fieldName)) {
        return *index;
    }
    throw EDatabaseError(name + ": Field '" + cp1252::toUtf8(fieldName) + "' not found");
}

// The file row shown at `row` while a new record stands at `insertRow`.
std::size_t CustomerTable::Impl::fileRowOf(std::size_t row) const {
    return state == State::Insert && row > insertRow ? row - 1 : row;
}

void CustomerTable::Impl::notify(const std::function<void()>& what) const {
    if (what) {
        what();
    }
}

void CustomerTable::Impl::notifyRow(std::size_t row) const {
    if (observer.rowChanged) {
        observer.rowChanged(row);
    }
}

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
    d_->lookedAt = d_->table->stampNow();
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
    while (d_->table->verifyIndexSome(kIndexCheckedAtOnce)) {
    }
    return d_->table->changeRefusal();
}

bool CustomerTable::checkIndexSome() {
    d_->requireOpen();
    return d_->table->verifyIndexSome(kIndexCheckedInAStep);
}

bool CustomerTable::canStoreText(const std::string& text) const {
    d_->requireOpen();
    return d_->table->canStoreText(text);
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
        // of it before its next read (see rowsMayHaveMoved). Asked only on the failure, so
        // that each cell costs the engine one look at the file, not two.
        if (d_->recordsMovedByOthers() && fileRow >= d_->table->recordCount()) {
            return NoValue{};
        }
        throw;
    }
    d_->rememberShown(row, fileRow, field, value);
    return value;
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

std::uint64_t CustomerTable::decodedValues() const {
    return d_->table ? d_->table->decodedValues() : 0;
}

} // namespace marbete
