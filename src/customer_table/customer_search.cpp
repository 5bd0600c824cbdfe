#include "customer_table/customer_table_state.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "core/format_settings.h"
#include "customer_table/locate_key.h"

namespace marbete {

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
        d_->takeInOthersChanges(Impl::Look::Moved);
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

} // namespace marbete
