// A workstation killed in the middle of adding customers: a child process appends records in a
// loop and reports each one done through a pipe; it is killed with SIGKILL at random moments,
// many times. Every record it reported is in the file with its values, and no blank or half
// record ever appears.

#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace marbete::dbase {
namespace {

constexpr int kKills = 150;

[[noreturn]] void appendUntilKilled(const std::filesystem::path& path, int first, int reportTo) {
    try {
        Table table = Table::open(path);
        for (int n = first;; ++n) {
            table.appendRecord(
                {std::to_string(n), "CLIENTE " + std::to_string(n), std::int64_t{n}});
            if (::write(reportTo, &n, sizeof n) != sizeof n) {
                std::_Exit(2);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        std::_Exit(1);
    }
}

TEST(KilledWriter, LeavesOnlyWholeRecords) {
    testing::ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    Table::create(path, {{"CLIENTE", 'C', 10}, {"NOMBRE", 'C', 30}, {"NUM", 'N', 8}});
    std::mt19937 random(12345);
    std::set<int> reported;
    int next = 1;
    for (int kill = 0; kill < kKills; ++kill) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            appendUntilKilled(path, next, channel[1]);
        }
        ::close(channel[1]);
        ::usleep(2000 + random() % 20000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
        int n = 0;
        while (::read(channel[0], &n, sizeof n) == sizeof n) {
            reported.insert(n);
            next = std::max(next, n + 1);
        }
        ::close(channel[0]);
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
    EXPECT_EQ(testing::pythonRows(path), testing::engineRows(table));
}

} // namespace
} // namespace marbete::dbase
