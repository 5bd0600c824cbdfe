#include "customer_table/customer_table_state.h"

namespace marbete {
namespace {

// Records counted by opening in steps (the first rows a grid shows) and by each step after: a
// step touches a few megabytes of the file, well under a millisecond, so that a window waiting
// to be painted never waits long for one.
constexpr std::size_t kRecordsCountedAtOpen = 1024;
constexpr std::size_t kRecordsPerCountStep = 16384;

} // namespace

// The rows counted again: the whole file, or only its first records (the rest by countStep).
void CustomerTable::Impl::recount(Counting how) {
    counting = how == Counting::InSteps && table->countSome(kRecordsCountedAtOpen);
    rows = counting ? table->countedRecordCount() : table->recordCount();
    resyncsSeen = table->resyncs();
}

// Takes in up to `records` more records of a count in steps; a file that another program
// packed or replaced meanwhile is counted anew, whole, as any read that meets one does.
void CustomerTable::Impl::countStep(std::size_t records) {
    const std::size_t before = rows;
    const bool more = table->countSome(records);
    if (recordsMovedByOthers()) {
        takeInOthersChanges(Look::Moved);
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
void CustomerTable::Impl::requireOpenToAct() {
    requireOpen();
    if (counting) {
        countStep(static_cast<std::size_t>(-1));
    }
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

} // namespace marbete
