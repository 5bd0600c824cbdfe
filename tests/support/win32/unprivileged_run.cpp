/*
 * Calls body directly under the caller's current privileges and turns a std::exception into
 * returned text.
 */
#include "support/unprivileged_run.h"

#include <exception>

namespace marbete::testing {

std::string runUnprivileged(const std::function<std::string()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        // Thrown types not derived from std::exception still propagate to the caller.
        return std::string("unexpected failure: ") + e.what();
    }
}

} // namespace marbete::testing
