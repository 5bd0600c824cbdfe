#include "customer_table/change_gate.h"

#include "core/error.h"

namespace marbete {

bool ChangeGate::allows() {
    auto refusal = table_.changeRefusal();
    if (!refusal) {
        return true;
    }
    if (refusal == told_) {
        return false;
    }
    told_ = std::move(refusal);
    throw EDBEngineError(*told_);
}

void ChangeGate::newShowing() {
    told_.reset();
}

} // namespace marbete
