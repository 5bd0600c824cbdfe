/*
 * Drives the test scheduler through the CUPS command-line tools and reads its state back as job
 * records. Each job query runs ipptool afresh and parses its CSV, and both the waiting and the
 * last job number are built on that query. A test can take the last number before printing, then
 * wait for the jobs after it.
 */
#include "support/private_scheduler.h"

#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace marbete::test {
namespace {

std::string ippUri(const std::string& socket, const std::string& resource) {
    // The socket path stands in the URI's host place, so its slashes are escaped: "/tmp/cups.sock"
    // becomes "%2Ftmp%2Fcups.sock".
    std::string encoded;
    for (char c : socket) {
        encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    }
    return "ipp://" + encoded + resource;
}

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    // getline gives no field after a final comma, so "a,b," would yield two; the empty third is
    // added to keep the column count.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

bool ended(const JobRecord& job) {
    return job.state == "completed" || job.state == "canceled" || job.state == "aborted";
}

// The tests' label printers: label203 from label-printer-203dpi.ppd, label300 likewise.
void ensureLabelQueue(const std::string& queue, const std::string& dpi) {
    // Uses runTool because a failing lpstat is an expected answer here: it means the queue has yet
    // to be created.
    if (runTool("lpstat", {"-p", queue}).exitCode == 0) {
        return;
    }
    runToolOrFail("lpadmin",
                  {"-p", queue, "-E", "-v", "file://" + PrivateScheduler::output(queue), "-P",
                   MARBETE_SOURCE_DIR "/tests/printing/label-printer-" + dpi + "dpi.ppd"});
}

} // namespace

std::string PrivateScheduler::folder() {
    const char* folder = std::getenv("MARBETE_TEST_CUPS_DIR");
    if (folder == nullptr || *folder == '\0') {
        ADD_FAILURE() << "MARBETE_TEST_CUPS_DIR is not set: run these tests through ctest, which "
                         "starts the private scheduler (scripts/test-printer start DIR)";
        // ADD_FAILURE does not stop the test, so callers still get a path to work with.
        return "/nonexistent";
    }
    return folder;
}

void PrivateScheduler::restoreBaseline() {
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    if (const char* home = std::getenv("HOME")) {
        std::filesystem::remove(std::filesystem::path(home) / ".cups" / "lpoptions");
    }
    // The queues must exist before the loop below can make them accept and print jobs.
    ensureLabelQueue("label203", "203");
    ensureLabelQueue("label300", "300");
    for (const char* queue : {"label", "label203", "label300"}) {
        runToolOrFail("cupsaccept", {queue});
        runToolOrFail("cupsenable", {queue});
    }
    runToolOrFail("lpadmin", {"-d", "label"});
    // Waits only after the queues are enabled, since jobs held by a stopped queue could not end,
    // and before the files are removed, since a running job could write its output again.
    waitForJobsAfter(0);
    std::filesystem::remove(output("label"));
    std::filesystem::remove(output("label203"));
    std::filesystem::remove(output("label300"));
}

std::vector<JobRecord> PrivateScheduler::jobs() {
    const std::string csv =
        runToolOrFail("ipptool", {"-c", ippUri(socket(), "/"),
                                  MARBETE_SOURCE_DIR "/tests/printing/ipp/get-jobs.test"});
    std::vector<JobRecord> jobs;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // heading
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = splitCsv(line);
        if (f.size() < 5 || f[0].empty()) {
            continue;
        }
        JobRecord job{std::stoi(f[0]), f[1], std::nullopt, f[3], f[4]};
        if (!f[2].empty()) {
            job.copies = std::stoi(f[2]);
        }
        jobs.push_back(job);
    }
    return jobs;
}

std::vector<JobRecord> PrivateScheduler::waitForJobsAfter(int afterId) {
    // The wait covers older jobs too: with afterId 7, job 7 still processing delays the answer,
    // which then holds only jobs from 8 on. At the deadline the test fails and the latest list is
    // returned, ended or not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::vector<JobRecord> recent;
        bool allEnded = true;
        for (const JobRecord& job : jobs()) {
            allEnded = allEnded && ended(job);
            if (job.id > afterId) {
                recent.push_back(job);
            }
        }
        if (allEnded) {
            return recent;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the scheduler's jobs did not end within a minute";
            return recent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int PrivateScheduler::lastJobId() {
    // Stays 0 when there are no jobs, which makes waitForJobsAfter return every later one.
    int last = 0;
    for (const JobRecord& job : jobs()) {
        last = std::max(last, job.id);
    }
    return last;
}

} // namespace marbete::test
