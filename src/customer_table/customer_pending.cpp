#include "customer_table/customer_table_state.h"

#include "core/error.h"

namespace marbete {
namespace {

// The new record's fields have no value until typed, as a new record has before it is saved.
std::vector<FieldValue> blankRecord(std::size_t fields) {
    return std::vector<FieldValue>(fields, NoValue{});
}

} // namespace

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

void CustomerTable::Impl::startPending(State pendingState, std::vector<FieldValue> start) {
    values = std::move(start);
    changed.assign(values.size(), false);
    state = pendingState;
}

void CustomerTable::Impl::endPending() {
    values.clear();
    changed.clear();
    state = State::Browse;
}

bool CustomerTable::Impl::isModified() const {
    for (bool typed : changed) {
        if (typed) {
            return true;
        }
    }
    return false;
}

std::vector<dbase::FieldChange> CustomerTable::Impl::typedFields() const {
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
void CustomerTable::Impl::writeEdit() {
    for (int attempt = 0;; ++attempt) {
        try {
            table->setValues(editing, typedFields());
            return;
        } catch (const EDBEngineError& refusal) {
            std::size_t row = current;
            table->refresh(&row);
            recount();
            // The customer stays current wherever a pack or a replacement put it.
            const auto edited = rowOf(editing);
            const auto customer = edited ? edited : find(editing);
            current = customer ? *customer : (rows == 0 ? 0 : std::min(row, rows - 1));
            const dbase::RecordIdentity gone = editing;
            if (!customer) {
                endPending();
            }
            noteCurrent();
            ++renumberings;
            notify(observer.rowsChanged);
            notify(observer.currentChanged);
            if (!customer) {
                throw EDBEngineError(goneMessage(gone));
            }
            if (edited || attempt > 0) {
                refuseChangeOf(editing, refusal); // refused for another reason: the edit stays
            }
            // Moved: the edit goes to the record that holds the customer now.
            editing = currentRecord;
        }
    }
}

// A new record is written whole, values and all, in one write; a value that does not fit is
// refused before anything is written.
std::size_t CustomerTable::Impl::writeNewRecord() {
    const std::size_t number = table->appendRecord(values);
    recount();
    return table->rowOfRecord(number).value_or(rows == 0 ? 0 : rows - 1);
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
    startNewRecord(false);
}

void CustomerTable::append() {
    startNewRecord(true);
}

// A new record stands at the current row (insert) or after the last (append) until it is written.
void CustomerTable::startNewRecord(bool afterTheLast) {
    d_->requireOpenToAct();
    settlePending(*this);
    d_->takeInOthersChanges(Impl::Look::Appended);
    d_->insertRow = afterTheLast || d_->fileRows() == 0 ? d_->fileRows() : d_->current;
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
    } catch (const EDBEngineError& refusal) {
        // Packed away or replaced by another program: what the grid shows is taken in anew.
        if (d_->state == State::Edit) {
            d_->endPending();
        }
        d_->takeInOthersChanges(Impl::Look::AppendedOrDeleted);
        d_->refuseChangeOf(record, refusal);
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

bool CustomerTable::isModified() const {
    return (d_->state == State::Edit || d_->state == State::Insert) && d_->isModified();
}

} // namespace marbete
