#pragma once
// Collects the failures that handlers let escape, instead of showing them.

#include "controls/failure_report.h"
#include "core/error.h"

#include <string>
#include <vector>

namespace marbete::testing {

class RecordingReporter : public FailureReporter {
public:
    RecordingReporter() : previous_(installFailureReporter(this)) {}
    ~RecordingReporter() override { installFailureReporter(previous_); }

    void reportFailure(std::exception_ptr failure) override {
        try {
            std::rethrow_exception(failure);
        } catch (const Error& e) {
            reports.push_back(e.className() + ": " + e.message());
        } catch (const std::exception& e) {
            reports.push_back(std::string("std::exception: ") + e.what());
        }
    }

    std::vector<std::string> reports;

private:
    FailureReporter* previous_;
};

} // namespace marbete::testing
