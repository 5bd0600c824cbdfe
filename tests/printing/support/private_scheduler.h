#pragma once
// The private CUPS scheduler that ctest starts with scripts/test-printer for the end-to-end tests,
// seen through the tools of CUPS itself (lpadmin, lpstat, ipptool).

#include <optional>
#include <string>
#include <vector>

namespace marbete::test {

struct JobRecord {
    int id = 0;
    std::string state;         // "completed", "pending"...
    std::optional<int> copies; // none when the job was given no copy count
    std::string printerUri;    // ipp://localhost/printers/<queue>
    std::string name;
};

class PrivateScheduler {
public:
    // The scheduler's folder, from MARBETE_TEST_CUPS_DIR; the test fails when it is not set.
    static std::string folder();
    static std::string socket() { return folder() + "/cups.sock"; }
    // Where a queue of the scheduler writes what it prints.
    static std::string output(const std::string& queue) { return folder() + "/" + queue + ".pdf"; }

    // Brings the scheduler back to what the script set up, whatever an earlier test left: queue
    // "label" (and the label printers "label203" and "label300") enabled, accepting, "label" the
    // default; no user default in lpoptions, PRINTER and LPDEST unset; the queues' output files
    // removed.
    static void restoreBaseline();

    // Every job of the scheduler, as ipptool reads them.
    static std::vector<JobRecord> jobs();
    // Waits, with a deadline, until every job has ended; gives the jobs after `afterId`.
    static std::vector<JobRecord> waitForJobsAfter(int afterId);
    static int lastJobId();
};

} // namespace marbete::test
