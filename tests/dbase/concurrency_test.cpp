// Two processes share one table: each appends records and changes records many times at once.
// Afterwards every record is present, each change landed in its record, and python3-dbf reads
// the file.

#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace marbete::dbase {
namespace {

constexpr int kAppendsEach = 300;

// Appends kAppendsEach records tagged with `who`, and after each one rewrites the SALDO of a
// record appended earlier by the same process. Returns the exit status for the parent.
int workstation(const std::filesystem::path& path, char who) {
    try {
        Table table = Table::open(path);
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

TEST(SharedTable, TwoProcessesAppendingAndChangingKeepEveryRecord) {
    testing::ScratchDir dir;
    auto path = dir / "shared.dbf";
    Table::create(path, {{"TAG", 'C', 8}, {"SEQ", 'N', 6}, {"LAST", 'N', 6}});
    std::vector<pid_t> children;
    for (char who : {'A', 'B'}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::_exit(workstation(path, who));
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    std::string bytes = testing::readBytes(path);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(testing::pythonRows(path), testing::engineRows(table));
}

} // namespace
} // namespace marbete::dbase
