// A workstation killed in the middle of adding customers: a child process appends records in a
// loop and reports each one done; it is killed (SIGKILL, TerminateProcess) at random moments,
// many times. Every record it reported is in the file with its values, and no blank or half
// record ever appears.

#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

namespace marbete::dbase {
namespace {

constexpr int kKills = 150;

// In a child process, given the table's path and the first number to append: says when the
// table is open, then appends records numbered from there on, reporting each one once it is
// written, until it is killed.
int appendUntilKilled(const std::vector<std::string>& arguments) {
    try {
        Table table = Table::open(arguments.at(0));
        if (!marbete::testing::reportToParent("open")) {
            return 2;
        }
        for (int n = std::stoi(arguments.at(1));; ++n) {
            table.appendRecord(
                {std::to_string(n), "CLIENTE " + std::to_string(n), std::int64_t{n}});
            if (!marbete::testing::reportToParent(std::to_string(n))) {
                return 2;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        return 1;
    }
}

const marbete::testing::ChildRole kWriter("append-until-killed", appendUntilKilled);

TEST(KilledWriter, LeavesOnlyWholeRecords) {
    testing::ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    Table::create(path, {{"CLIENTE", 'C', 10}, {"NOMBRE", 'C', 30}, {"NUM", 'N', 8}});
    std::mt19937 random(12345);
    std::set<int> reported;
    int next = 1;
    for (int kill = 0; kill < kKills; ++kill) {
        marbete::testing::ChildProcess writer("append-until-killed",
                                              {path.string(), std::to_string(next)});
        // The child's start is not the writer's: it is killed while it appends.
        ASSERT_EQ(writer.nextReport(), "open");
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        ASSERT_TRUE(writer.kill()) << "the writer stopped by itself";
        while (const auto line = writer.nextReport()) {
            const int n = std::stoi(*line);
            reported.insert(n);
            next = std::max(next, n + 1);
        }
        next += 1000; // numbers of an append cut short are not used again
    }
    ASSERT_GT(reported.size(), 0u);

    Table table = Table::open(path);
    std::set<int> found;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        const Value number = table.value(row, 2);
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(number)) << "row " << row << " is blank";
        const int n = static_cast<int>(std::get<std::int64_t>(number));
        EXPECT_EQ(table.value(row, 0), Value(std::to_string(n))) << row;
        EXPECT_EQ(table.value(row, 1), Value("CLIENTE " + std::to_string(n))) << row;
        found.insert(n);
    }
    for (int n : reported) {
        EXPECT_TRUE(found.count(n) == 1) << "reported record " << n << " is missing";
    }
    MARBETE_SKIP_WITHOUT_TOOLS();
    EXPECT_EQ(testing::pythonRows(path), testing::engineRows(table));
}

} // namespace
} // namespace marbete::dbase
