#include "customers/table1.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "customers/locate_key.h"
#include "dbase/files.h"
#include "dbase/table.h"

#include <iostream>

namespace marbete {
namespace {

constexpr const char* kTableFileName = "CLIENTES.dbf";

bool IsCharacterField(const dbase::Field& field) {
    return field.type == 'C' || field.type == 'V';
}

// Settle a pending change before the cursor leaves the record: a typed change is written, an
// untouched one (an unchanged new record included) is abandoned.
void SettlePending(Table1& table) {
    if (table.GetState() != Table1::State::Edit && table.GetState() != Table1::State::Insert)
        return;
    if (table.IsModified())
        table.Post();
    else
        table.Cancel();
}

// The new record's fields have no value until typed, as a new record has before it is saved.
std::vector<FieldValue> BlankRecord(std::size_t fields) {
    return std::vector<FieldValue>(fields, NoValue{});
}

} // namespace

// The record being edited or inserted lives here until it is written: `values` holds every field
// as the operator sees it, `changed` which of them were typed. Only typed fields are written, so
// that a field another workstation changed meanwhile is not overwritten with what we read.
struct Table1::Impl {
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

    std::size_t FileRows() const { return table ? table->recordCount() : 0; }

    void RequireOpen() const {
        if (!table)
            throw EDatabaseError(name + ": Cannot perform this operation on a closed dataset");
    }

    std::size_t RequireField(const std::string& fieldName) const {
        if (auto index = table->fieldIndex(fieldName))
            return *index;
        throw EDatabaseError(name + ": Field '" + cp1252::toUtf8(fieldName) + "' not found");
    }

    // The file row shown at `row` while a new record stands at `insertRow`.
    std::size_t FileRowOf(std::size_t row) const {
        return state == State::Insert && row > insertRow ? row - 1 : row;
    }

    void StartPending(State pendingState, std::vector<FieldValue> start) {
        values = std::move(start);
        changed.assign(values.size(), false);
        state = pendingState;
    }

    void EndPending() {
        values.clear();
        changed.clear();
        state = State::Browse;
    }

    bool IsModified() const {
        for (bool typed : changed)
            if (typed)
                return true;
        return false;
    }

    void WriteTypedFields(std::size_t fileRow) {
        for (std::size_t field = 0; field < values.size(); ++field)
            if (changed[field])
                table->setValue(fileRow, field, values[field]);
    }

    // A new record is appended (dBASE has no room between records) and then filled. When a field
    // is refused after the append, the half-written record is deleted again so that the file
    // holds nothing the operator did not save; the refusal is what the operator must see, so a
    // failure of that clean-up is not reported over it.
    std::size_t WriteNewRecord() {
        const std::size_t row = table->appendBlank();
        try {
            WriteTypedFields(row);
        } catch (...) {
            try {
                table->deleteRecord(row);
            } catch (...) {
            }
            throw;
        }
        return row;
    }

    void Notify(const std::function<void()>& what) const {
        if (what)
            what();
    }

    void NotifyRow(std::size_t row) const {
        if (observer.rowChanged)
            observer.rowChanged(row);
    }

    enum class Others { AppendedOnly, AppendedOrDeleted };

    // Takes in the records other programs appended (and, when asked, deleted) since the last
    // look. The current record stays current wherever its row went; when another program
    // deleted it, the record after it (or the last) becomes current.
    bool TakeInOthersChanges(Others what) {
        std::size_t row = current;
        const bool changed =
            what == Others::AppendedOnly ? table->refreshAppended(&row) : table->refresh(&row);
        if (!changed)
            return false;
        const std::size_t rows = FileRows();
        current = rows == 0 ? 0 : std::min(row, rows - 1);
        Notify(observer.rowsChanged);
        Notify(observer.currentChanged);
        return true;
    }
};

Table1::Table1(std::string componentName) : d_(std::make_unique<Impl>()) {
    d_->name = std::move(componentName);
}

// The grid that listens may already be gone when the program ends.
Table1::~Table1() {
    d_->observer = {};
    Close();
}

void Table1::Open(const std::filesystem::path& directory) {
    Close();
    const auto path =
        dbase::findIgnoringCase(directory, kTableFileName).value_or(directory / kTableFileName);
    d_->table.emplace(dbase::Table::open(path, dbase::OpenMode::ReadWriteOrReadOnly));
    d_->state = State::Browse;
    d_->current = 0;
    d_->Notify(d_->observer.rowsChanged);
    d_->Notify(d_->observer.currentChanged);
}

// Losing what the operator typed and already saw on the label is worse than writing it late, so
// a pending change is written here rather than dropped.
void Table1::Close() {
    if (!d_->table)
        return;
    try {
        if (IsModified())
            Post();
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
    d_->Notify(d_->observer.rowsChanged);
    d_->Notify(d_->observer.currentChanged);
}

Table1::State Table1::GetState() const {
    return d_->state;
}

bool Table1::IsReadOnly() const {
    return d_->table && d_->table->isReadOnly();
}

const std::string& Table1::Name() const {
    return d_->name;
}

void Table1::SetObserver(Observer observer) {
    d_->observer = std::move(observer);
}

const std::vector<dbase::Field>& Table1::Fields() const {
    static const std::vector<dbase::Field> none;
    return d_->table ? d_->table->fields() : none;
}

std::optional<std::size_t> Table1::FieldIndex(const std::string& name) const {
    if (!d_->table)
        return std::nullopt;
    return d_->table->fieldIndex(name);
}

std::size_t Table1::RowCount() const {
    return d_->FileRows() + (d_->state == State::Insert ? 1 : 0);
}

std::optional<std::size_t> Table1::CurrentRow() const {
    if (d_->state == State::Insert)
        return d_->insertRow;
    if (d_->FileRows() == 0)
        return std::nullopt;
    return d_->current;
}

FieldValue Table1::ValueAt(std::size_t row, std::size_t field) const {
    d_->RequireOpen();
    const bool pendingRow = (d_->state == State::Insert && row == d_->insertRow) ||
                            (d_->state == State::Edit && row == d_->current);
    if (pendingRow && field < d_->values.size())
        return d_->values[field];
    return d_->table->value(d_->FileRowOf(row), field);
}

// Searches run in stored order only: the engine reads no index file, so there is never an index
// whose order the search would follow, and the conversion that an index-order search makes
// (with its "Invalid variant type conversion" failure) never arises. dBASE has no unsigned
// "word" field type, so the word range of a search key never applies either.
//
// Records that other programs appended since the last search are searched too: the operator who
// has just added a customer elsewhere expects to find it. Only the header's record count is read
// for that on each keystroke; records others deleted are taken in by Refresh().
bool Table1::Locate(const std::string& fieldName, const std::string& text) {
    d_->RequireOpen();
    SettlePending(*this);
    const std::size_t field = d_->RequireField(fieldName);
    const dbase::Field& key = d_->table->fields()[field];
    std::optional<LocateNumber> number;
    if (!IsCharacterField(key)) {
        if (key.numberKind() == dbase::NumberKind::NotNumeric)
            throw EDatabaseError(d_->name + ": Field '" + cp1252::toUtf8(fieldName) +
                                 "' cannot be searched: it holds neither text nor numbers");
        number = LocateKeyNumber(key.numberKind(), text);
    }
    d_->TakeInOthersChanges(Impl::Others::AppendedOnly);
    const std::optional<std::size_t> found =
        number ? std::visit([&](auto n) { return d_->table->findNumber(field, n); }, *number)
               : d_->table->findPrefix(field, text);
    if (!found)
        return false;
    d_->current = *found;
    d_->Notify(d_->observer.currentChanged);
    return true;
}

// A pending change is left alone, its row where the operator left it, until it is written.
bool Table1::Refresh() {
    d_->RequireOpen();
    if (d_->state != State::Browse)
        return false;
    return d_->TakeInOthersChanges(Impl::Others::AppendedOrDeleted);
}

FieldValue Table1::GetFieldValue(const std::string& fieldName) const {
    d_->RequireOpen();
    const std::size_t field = d_->RequireField(fieldName);
    if (d_->state == State::Edit || d_->state == State::Insert)
        return d_->values[field];
    if (d_->FileRows() == 0)
        return NoValue{};
    return d_->table->value(d_->current, field);
}

void Table1::MoveTo(std::size_t row) {
    d_->RequireOpen();
    if (RowCount() == 0 || row == CurrentRow())
        return;
    // Where the row is before a new record is written or dropped: either way the rows before the
    // end of the file stay where they are.
    std::size_t target = d_->FileRowOf(row);
    SettlePending(*this);
    const std::size_t rows = d_->FileRows();
    if (rows == 0)
        return;
    d_->current = std::min(target, rows - 1);
    d_->Notify(d_->observer.currentChanged);
}

void Table1::Edit() {
    d_->RequireOpen();
    if (d_->state != State::Browse)
        return;
    if (d_->FileRows() == 0) {
        Insert(); // nothing to edit: typing into an empty table starts its first record
        return;
    }
    std::vector<FieldValue> record;
    for (std::size_t field = 0; field < Fields().size(); ++field)
        record.push_back(d_->table->value(d_->current, field));
    d_->StartPending(State::Edit, std::move(record));
    d_->Notify(d_->observer.currentChanged);
}

void Table1::SetFieldValue(std::size_t field, const FieldValue& value) {
    d_->RequireOpen();
    if (field >= Fields().size())
        throw EDatabaseError(d_->name + ": Field index out of range");
    Edit();
    d_->values[field] = value;
    d_->changed[field] = true;
    d_->NotifyRow(*CurrentRow());
}

void Table1::Post() {
    d_->RequireOpen();
    if (d_->state == State::Edit) {
        d_->WriteTypedFields(d_->current);
        d_->EndPending();
        d_->NotifyRow(d_->current);
        d_->Notify(d_->observer.currentChanged);
    } else if (d_->state == State::Insert) {
        d_->current = d_->WriteNewRecord();
        d_->EndPending();
        d_->Notify(d_->observer.rowsChanged);
        d_->Notify(d_->observer.currentChanged);
    }
}

void Table1::Cancel() {
    if (d_->state == State::Edit) {
        d_->EndPending();
        d_->NotifyRow(d_->current);
        d_->Notify(d_->observer.currentChanged);
    } else if (d_->state == State::Insert) {
        d_->EndPending();
        d_->Notify(d_->observer.rowsChanged);
        d_->Notify(d_->observer.currentChanged);
    }
}

void Table1::Insert() {
    d_->RequireOpen();
    SettlePending(*this);
    d_->insertRow = d_->FileRows() == 0 ? 0 : d_->current;
    d_->StartPending(State::Insert, BlankRecord(Fields().size()));
    d_->Notify(d_->observer.rowsChanged);
    d_->Notify(d_->observer.currentChanged);
}

void Table1::Append() {
    d_->RequireOpen();
    SettlePending(*this);
    d_->insertRow = d_->FileRows();
    d_->StartPending(State::Insert, BlankRecord(Fields().size()));
    d_->Notify(d_->observer.rowsChanged);
    d_->Notify(d_->observer.currentChanged);
}

// Deleting a record that is being edited drops the edit with it; deleting a new record that was
// never written only abandons it.
void Table1::Delete() {
    d_->RequireOpen();
    if (d_->state == State::Insert) {
        Cancel();
        return;
    }
    if (d_->FileRows() == 0)
        throw EDatabaseError(d_->name + ": Cannot perform this operation on an empty dataset");
    d_->table->deleteRecord(d_->current);
    if (d_->state == State::Edit)
        d_->EndPending();
    const std::size_t rows = d_->FileRows();
    if (rows > 0 && d_->current >= rows)
        d_->current = rows - 1;
    d_->Notify(d_->observer.rowsChanged);
    d_->Notify(d_->observer.currentChanged);
}

bool Table1::IsModified() const {
    return (d_->state == State::Edit || d_->state == State::Insert) && d_->IsModified();
}

std::uint64_t Table1::DecodedValues() const {
    return d_->table ? d_->table->decodedValues() : 0;
}

} // namespace marbete
