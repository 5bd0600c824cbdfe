// Two processes share one table: each appends records and changes records many times at once.
// Afterwards every record is present, each change landed in its record, and python3-dbf reads
// the file.

#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <set>
#include <thread>

namespace marbete::dbase {
namespace {

constexpr int kAppendsEach = 300;

// In a child process, given the table's path, a letter naming the workstation and a file to wait
// for: opens the table, says so, and once the file is there appends kAppendsEach records tagged
// with that letter, rewriting after each one the SALDO of a record appended earlier by the same
// process. Returns the exit status for the parent.
int workstation(const std::vector<std::string>& arguments) {
    const std::filesystem::path path = arguments.at(0);
    const char who = arguments.at(1).at(0);
    const std::filesystem::path go = arguments.at(2);
    try {
        Table table = Table::open(path);
        if (!marbete::testing::reportToParent("open")) {
            return 2;
        }
        while (!std::filesystem::exists(go)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<std::size_t> mine;
        for (int i = 0; i < kAppendsEach; ++i) {
            std::size_t row = table.appendBlank();
            std::string tag = std::string(1, who) + std::to_string(i);
            table.setValue(row, 0, tag);
            table.setValue(row, 1, std::int64_t{i});
            mine.push_back(row);
            std::size_t earlier = mine[static_cast<std::size_t>(i) / 2];
            table.setValue(earlier, 2, std::int64_t{i});
            table.refresh();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workstation %c: %s\n", who, e.what());
        return 1;
    }
}

const marbete::testing::ChildRole kWorkstation("workstation", workstation);

TEST(SharedTable, TwoProcessesAppendingAndChangingKeepEveryRecord) {
    testing::ScratchDir dir;
    auto path = dir / "shared.dbf";
    Table::create(path, {{"TAG", 'C', 8}, {"SEQ", 'N', 6}, {"LAST", 'N', 6}});
    const auto go = dir / "go";
    std::deque<marbete::testing::ChildProcess> workstations;
    for (const char* who : {"A", "B"}) {
        workstations.emplace_back("workstation",
                                  std::vector<std::string>{path.string(), who, go.string()});
    }
    // Both start appending together, whatever the time each process took to start.
    for (auto& station : workstations) {
        ASSERT_EQ(station.nextReport(), "open");
    }
    testing::writeBytes(go, "");
    for (auto& station : workstations) {
        EXPECT_EQ(station.wait(), 0);
    }

    Table table = Table::open(path);
    ASSERT_EQ(table.recordCount(), 2u * kAppendsEach);
    std::set<std::string> tags;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        auto tag = std::get<std::string>(table.value(row, 0));
        int seq = static_cast<int>(std::get<std::int64_t>(table.value(row, 1)));
        EXPECT_EQ(tag.substr(1), std::to_string(seq));
        tags.insert(tag);
        // The last change to this record was by its own process, at step 2*seq or 2*seq+1.
        if (seq < kAppendsEach / 2) {
            auto last = std::get<std::int64_t>(table.value(row, 2));
            EXPECT_TRUE(last == 2 * seq + 1 || (seq == 0 && last == 1)) << tag << " " << last;
        }
    }
    EXPECT_EQ(tags.size(), 2u * kAppendsEach);
    // Their appends interleave: they did share the table, rather than take turns.
    int turns = 0;
    for (std::size_t row = 1; row < table.recordCount(); ++row) {
        turns += std::get<std::string>(table.value(row, 0))[0] !=
                 std::get<std::string>(table.value(row - 1, 0))[0];
    }
    EXPECT_GT(turns, 1) << "one workstation appended all its records before the other began";

    std::string bytes = testing::readBytes(path);
    EXPECT_EQ(bytes.back(), '\x1A');
    MARBETE_SKIP_WITHOUT_TOOLS();
    EXPECT_EQ(testing::pythonRows(path), testing::engineRows(table));
}

} // namespace
} // namespace marbete::dbase
