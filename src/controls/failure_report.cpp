#include "controls/failure_report.h"

#include <iostream>

namespace marbete {
namespace {

FailureReporter* installedReporter = nullptr;

void reportWithoutReporter(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::cerr << "marbete: unreported failure: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "marbete: unreported failure\n";
    }
}

} // namespace

FailureReporter* installFailureReporter(FailureReporter* reporter) {
    auto* previous = installedReporter;
    installedReporter = reporter;
    return previous;
}

void runHandler(const std::function<void()>& handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (...) {
        if (installedReporter) {
            installedReporter->reportFailure(std::current_exception());
        } else {
            reportWithoutReporter(std::current_exception());
        }
    }
}

} // namespace marbete
