#include "customer_table/customer_table_state.h"

#include "core/cp1252.h"
#include "core/error.h"

namespace marbete {
namespace {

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

void CustomerTable::Impl::noteCurrent() {
    currentRecord = rows > 0 ? table->identify(current, keyField) : dbase::RecordIdentity{};
}

bool CustomerTable::Impl::holdsKey(std::size_t row, const dbase::RecordIdentity& record) const {
    return !keyField || table->identify(row, keyField).keyValue == record.keyValue;
}

// Where `record` is in the current count, if it is still there and still the same customer.
std::optional<std::size_t> CustomerTable::Impl::rowOf(const dbase::RecordIdentity& record) const {
    const auto row = table->rowOfRecord(record.number);
    if (row && holdsKey(*row, record)) {
        return row;
    }
    return std::nullopt;
}

// The first record, in stored order, whose customer number is `key`, whole.
std::optional<std::size_t> CustomerTable::Impl::findKey(const FieldValue& key) const {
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
std::optional<std::size_t> CustomerTable::Impl::find(const dbase::RecordIdentity& record) const {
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

std::string CustomerTable::Impl::customerNamed(const dbase::RecordIdentity& record) const {
    const std::string key = keyField ? keyText(record.keyValue) : std::string();
    return (key.empty() ? std::string("this customer") : "customer " + key) + " (record " +
           std::to_string(record.number) + ")";
}

std::string CustomerTable::Impl::goneMessage(const dbase::RecordIdentity& record) const {
    return "Table " + table->fileName() + ": another user deleted or removed " +
           customerNamed(record) + "; nothing was changed.";
}

void CustomerTable::Impl::refuseChangeOf(const dbase::RecordIdentity& record,
                                         const EDBEngineError& refusal) const {
    throw EDBEngineError("The change to " + customerNamed(record) + " was not written. " +
                         refusal.message());
}

void CustomerTable::Impl::refuseGone(const dbase::RecordIdentity& record) const {
    throw EDatabaseError(goneMessage(record));
}

// Remembers which record grid row `row` (file row `fileRow`) showed: the customer number just
// read costs nothing more; another field costs one read of it, once per layout of the rows.
void CustomerTable::Impl::rememberShown(std::size_t row, std::size_t fileRow, std::size_t field,
                                        const FieldValue& value) {
    const std::uint64_t layout = shownLayout();
    if (keyField && field == *keyField) {
        shown.remember(row, {table->recordNumber(fileRow), keyField, value}, layout,
                       ownRenumberings);
    } else if (!shown.isKnown(row, layout)) {
        shown.remember(row, table->identify(fileRow, keyField), layout, ownRenumberings);
    }
}

// Takes in what other programs did: with Moved, only a pack or replacement a read already
// met; with Appended, also what the file's length, identity and record count tell (cheap);
// with AppendedOrDeleted, also records deleted in place (a pass over every deletion flag).
// The current customer stays current wherever it now stands; when it is gone, the record
// that took its place (or the last) becomes current.
CustomerTable::Impl::TakenIn CustomerTable::Impl::takeInOthersChanges(Look look) {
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

// Before an act on the current customer: that customer, found again, or a refusal.
void CustomerTable::Impl::catchUpToAct() {
    takeIn(Tell::WhenGone, std::nullopt);
}

bool CustomerTable::Impl::takeIn(Tell tell, std::optional<RowsAboutToShow> aboutToShow) {
    requireOpen();
    if (state != State::Browse) {
        return false;
    }
    const auto now = table->stampNow();
    if (now == lookedAt && !recordsMovedByOthers()) {
        return false;
    }
    requireOpenToAct();
    const dbase::RecordIdentity shown = currentRecord;
    TakenIn taken;
    if (aboutToShow) {
        // What is cheap to see, then a few records' flags against the count, so that showing the
        // grid again costs the same on a million customers as on a few. The pass over every
        // record waits for the next look.
        taken = takeInOthersChanges(Look::Appended);
        const bool currentAmongThem =
            current >= aboutToShow->top && current - aboutToShow->top < aboutToShow->count;
        if (table->countHoldsAt(aboutToShow->top, aboutToShow->count) &&
            (currentAmongThem || table->countHoldsAt(current, 1))) {
            notify(observer.valuesMayHaveChanged);
            return true;
        }
    }
    const TakenIn deleted = takeInOthersChanges(Look::AppendedOrDeleted);
    taken.changed = taken.changed || deleted.changed;
    taken.currentKept = taken.currentKept && deleted.currentKept;
    // Looked at once taken in: a failure leaves the change to be taken in at the next look.
    lookedAt = now;
    notify(observer.valuesMayHaveChanged);
    if (tell == Tell::WhenGone && !taken.currentKept) {
        refuseGone(shown);
    }
    return true;
}

// This program's own change added or removed rows: the grid reads them all again.
void CustomerTable::Impl::rowsRenumbered() {
    ++ownRenumberings;
    ++renumberings;
    notify(observer.rowsChanged);
}

bool CustomerTable::takeInFileChanges(Tell tell, std::optional<RowsAboutToShow> aboutToShow) {
    return d_->takeIn(tell, aboutToShow);
}

bool CustomerTable::rowsMayHaveMoved() const {
    return d_->recordsMovedByOthers();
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
    d_->takeIn(Tell::Nobody, std::nullopt);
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

} // namespace marbete
