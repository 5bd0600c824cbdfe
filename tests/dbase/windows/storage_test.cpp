// The table engine on Windows (cross-built and run under Wine by make windows-engine-test; not
// part of the Linux test suite): a table written, appended to and read back through the
// Windows storage, two opens of one file seeing each other's changes, record locks that exclude
// each other, and the failures worded as on POSIX systems.

#include "cdx_writer.h"
#include "core/error.h"
#include "dbase/storage/mapped_file.h"
#include "dbase/storage/record_lock.h"
#include "dbase/table.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace marbete::dbase {
namespace {

namespace fs = std::filesystem;

class DbaseWindowsStorage : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() / ("marbete-windows-" + std::to_string(stamp));
        fs::create_directories(folder_);
        path_ = folder_ / "CLIENTES.dbf";
        Table::create(path_, {{"NUMERO", 'N', 6, 0}, {"NOMBRE", 'C', 20, 0}});
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string messageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EDBEngineError& e) {
            return e.what();
        }
        return "(no failure)";
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(DbaseWindowsStorage, AppendedRecordsAreReadBackAndSurviveReopening) {
    {
        Table table = Table::open(path_);
        ASSERT_FALSE(table.isReadOnly());
        table.appendRecord({std::int64_t{1}, std::string("Ana")});
        table.appendRecord({std::int64_t{2}, std::string("Bruno")});
        EXPECT_EQ(table.recordCount(), 2u);
        EXPECT_EQ(table.value(1, 1), Value(std::string("Bruno")));
    }
    Table again = Table::open(path_);
    ASSERT_EQ(again.recordCount(), 2u);
    EXPECT_EQ(again.value(0, 0), Value(std::int64_t{1}));
    EXPECT_EQ(again.value(0, 1), Value(std::string("Ana")));
    EXPECT_EQ(again.findPrefix(1, "Bru"), std::optional<std::size_t>(1));
    EXPECT_TRUE(again.lastUpdate().has_value());
}

TEST_F(DbaseWindowsStorage, TwoOpensOfOneFileSeeEachOthersChanges) {
    Table first = Table::open(path_);
    Table second = Table::open(path_);
    first.appendRecord({std::int64_t{7}, std::string("Carla")});
    second.refresh();
    ASSERT_EQ(second.recordCount(), 1u);
    second.setValue(0, 1, std::string("Carmen"));
    first.refresh();
    EXPECT_EQ(first.value(0, 1), Value(std::string("Carmen")));
    second.deleteRecord(0);
    first.refresh();
    EXPECT_EQ(first.recordCount(), 0u);
}

TEST_F(DbaseWindowsStorage, ARecordLockedThroughOneOpenIsRefusedThroughAnother) {
    auto one = detail::MappedFile::open(path_, false, "CLIENTES.dbf");
    auto other = detail::MappedFile::open(path_, false, "CLIENTES.dbf");
    {
        detail::RecordLock held(one, Dialect::DBase3, 1, "CLIENTES.dbf");
        EXPECT_EQ(messageOf([&] { detail::RecordLock(other, Dialect::DBase3, 1, "CLIENTES.dbf"); }),
                  "Table CLIENTES.dbf: record 1 is locked by another user; try again.");
        detail::RecordLock otherRecord(other, Dialect::DBase3, 2, "CLIENTES.dbf");
    }
    detail::RecordLock released(other, Dialect::DBase3, 1, "CLIENTES.dbf");
}

// Another program may replace the table by moving the old file aside and writing a new one in its
// place; the file index tells the new file from the old one.
TEST_F(DbaseWindowsStorage, AFileMovedAsideAndReplacedIsFollowed) {
    Table table = Table::open(path_);
    table.appendRecord({std::int64_t{1}, std::string("Ana")});
    fs::rename(path_, folder_ / "CLIENTES.old");
    std::vector<std::vector<Value>> records = {{std::int64_t{5}, std::string("Elena")},
                                               {std::int64_t{6}, std::string("Fermin")}};
    std::size_t given = 0;
    Table::create(path_, {{"NUMERO", 'N', 6, 0}, {"NOMBRE", 'C', 20, 0}}, {},
                  [&](std::vector<Value>& record) {
                      if (given == records.size()) {
                          return false;
                      }
                      record = records[given++];
                      return true;
                  });
    table.refresh();
    ASSERT_EQ(table.recordCount(), 2u);
    EXPECT_EQ(table.value(1, 1), Value(std::string("Fermin")));
}

// FoxPro packs a table only once it has the file for itself (USE ... EXCLUSIVE): between our
// calls nothing of ours holds the file, so it gets it; meanwhile our reads wait a while, then
// fail saying why, and they go on once it is done.
TEST_F(DbaseWindowsStorage, AnotherProgramHasTheFileForItselfBetweenOurCalls) {
    Table table = Table::open(path_);
    table.appendRecord({std::int64_t{1}, std::string("Ana")});
    ASSERT_EQ(table.value(0, 1), Value(std::string("Ana")));
    HANDLE exclusive = ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE) << "we still hold the file: " << ::GetLastError();
    const std::string refused = messageOf([&] { table.value(0, 1); });
    ::CloseHandle(exclusive);
    EXPECT_EQ(
        refused.rfind("Table " + path_.string() + " is in use by another program exclusively", 0),
        0u)
        << refused;
    EXPECT_EQ(table.value(0, 1), Value(std::string("Ana")));
}

// FoxPro's REINDEX has the index for itself, and the programs that rebuild an index write the new
// one beside it and rename it over the old: between our calls nothing of ours holds the index
// either, and the searches after it go through the index that is there now.
TEST_F(DbaseWindowsStorage, AnIndexRebuiltAndRenamedOverOursIsTakenIn) {
    const std::vector<std::string> names = {"ANA", "BRUNO", "CARLA"};
    auto indexOf = [](std::vector<std::string> keys) {
        testing::CdxTagToBuild tag;
        tag.name = "NOMBRE";
        tag.keyExpression = "NOMBRE";
        tag.keyLength = 20;
        for (std::size_t r = 0; r < keys.size(); ++r) {
            keys[r].resize(20, ' ');
            tag.entries.emplace_back(keys[r], static_cast<std::uint32_t>(r + 1));
        }
        std::sort(tag.entries.begin(), tag.entries.end());
        return testing::buildCdx({tag});
    };
    auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    {
        Table writer = Table::open(path_);
        for (std::size_t r = 0; r < names.size(); ++r) {
            writer.appendRecord({static_cast<std::int64_t>(r + 1), names[r]});
        }
    }
    const fs::path index = folder_ / "CLIENTES.cdx";
    write(index, indexOf(names));
    Table table = Table::open(path_);
    const auto bruno = table.findInIndexOrder(1, "BRU", {});
    ASSERT_TRUE(bruno && bruno->row);
    EXPECT_EQ(*bruno->row, 1u);

    HANDLE exclusive = ::CreateFileW(index.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE) << "we still hold the index: " << ::GetLastError();
    ::CloseHandle(exclusive);

    write(folder_ / "CLIENTES.tmp", indexOf(names));
    ASSERT_TRUE(
        ::MoveFileExW((folder_ / "CLIENTES.tmp").c_str(), index.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "the index could not be replaced: " << ::GetLastError();

    const auto carla = table.findInIndexOrder(1, "CAR", {});
    ASSERT_TRUE(carla && carla->row);
    EXPECT_EQ(*carla->row, 2u);
    EXPECT_EQ(table.takeIndexProblem(), std::nullopt);
}

TEST_F(DbaseWindowsStorage, FailuresAreWordedAsOnOtherSystems) {
    EXPECT_EQ(messageOf([&] {
                  Table::create(path_, {{"OTRO", 'C', 4, 0}});
              }),
              "Table " + path_.string() + " cannot be created: a file of that name exists.");
    const fs::path missing = folder_ / "NADA.dbf";
    EXPECT_EQ(messageOf([&] { Table::open(missing); }),
              "Table " + missing.string() + " does not exist.");
    const fs::path folder = folder_ / "CARPETA.dbf";
    fs::create_directories(folder);
    EXPECT_EQ(messageOf([&] { Table::open(folder); }),
              "Table " + folder.string() + " is a folder, not a table file.");
}

} // namespace
} // namespace marbete::dbase
