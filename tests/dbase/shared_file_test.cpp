// The customer file while other programs change it: another opener in this process, python3-dbf
// in its own process, or another workstation running this engine deletes, packs or replaces the
// file while we hold it open. What lands in the file is read back with python3-dbf.

#include "core/error.h"
#include "dbase/table.h"
#include "dbase/table_sync_seam.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace marbete::dbase {
namespace {

using testing::ScratchDir;

constexpr std::size_t kCliente = 0;
constexpr std::size_t kNombre = 1;

// CLIENTE C(10), NOMBRE C(20); customers 1001.. with the given names, the third one deleted
// (the table already holds a deleted record, as shared files do).
void makeCustomers(const std::filesystem::path& path, const std::vector<std::string>& names) {
    std::size_t i = 0;
    Table::create(path, {{"CLIENTE", 'C', 10}, {"NOMBRE", 'C', 20}}, {0x03, 1252},
                  [&](std::vector<Value>& record) {
                      if (i == names.size()) {
                          return false;
                      }
                      record[kCliente] = std::to_string(1001 + i);
                      record[kNombre] = names[i++];
                      return true;
                  });
    Table::open(path).deleteRecord(2);
}

const std::vector<std::string> kNames = {"ANA", "BETO", "CARLA", "DIEGO", "ELENA", "FELIPE"};

// NOMBRE of every record python3-dbf reads, deleted ones marked "*".
std::vector<std::string> namesInFile(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (const auto& record : testing::parseDump(testing::dbfTool({"dump", path}))) {
        std::string name = record.values.at(kNombre).substr(2);
        std::string text;
        for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
            text += static_cast<char>(std::stoi(name.substr(i, 2), nullptr, 16));
        }
        names.push_back((record.deleted ? "*" : "") + text);
    }
    return names;
}

// What another program does to the file while we hold it open.
struct OtherProgram {
    const char* name;
    std::function<void(const std::filesystem::path&)> act;
};

void PrintTo(const OtherProgram& other, std::ostream* os) {
    *os << other.name;
}

std::string testName(const ::testing::TestParamInfo<OtherProgram>& info) {
    return info.param.name;
}

// Deleting customer 1002 (record 2), an earlier record than the one being edited.
const OtherProgram kDeletesAnEarlierRecord[] = {
    {"OpenerInThisProcess",
     [](const std::filesystem::path& path) { Table::open(path).deleteRecord(1); }},
    {"PythonDbf",
     [](const std::filesystem::path& path) {
         testing::dbfTool({"delete", path, "2"});
     }},
};

class EditWhileAnotherDeletes : public ::testing::TestWithParam<OtherProgram> {};

// Seen: the operator's new name for DIEGO landed in ELENA's record.
TEST_P(EditWhileAnotherDeletes, ChangeReachesTheRecordItWasMeantFor) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    makeCustomers(path, kNames);
    Table mine = Table::open(path);
    ASSERT_EQ(mine.value(2, kNombre), Value(std::string("DIEGO")));
    const RecordIdentity diego = mine.identify(2, kCliente);
    GetParam().act(path);

    mine.setValue(2, kNombre, std::string("DIEGO POR POSICION"));
    mine.setValue(diego, kNombre, std::string("DIEGO RAMOS"));
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"ANA", "*BETO", "*CARLA", "DIEGO RAMOS",
                                                           "ELENA", "FELIPE"}));
    // Until the next refresh, positions stay those of the last count.
    EXPECT_EQ(mine.value(2, kNombre), Value(std::string("DIEGO RAMOS")));
    EXPECT_EQ(mine.recordCount(), 5u);
    std::size_t followed = 2;
    EXPECT_TRUE(mine.refresh(&followed));
    EXPECT_EQ(followed, 1u);
    EXPECT_EQ(mine.recordCount(), 4u);
    EXPECT_EQ(mine.rowOfRecord(diego.number), 1u);
    EXPECT_EQ(mine.rowOfRecord(2), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Others, EditWhileAnotherDeletes,
                         ::testing::ValuesIn(kDeletesAnEarlierRecord), testName);

// A record another program deleted, packed away or replaced is not written, nor any other.
TEST(RecordGone, ChangeIsRefusedNamingTheFile) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> theirs;
        bool deletingFails; // deleting a record already deleted is no error
    } cases[] = {
        {"deleted",
         [](const auto& path) {
             testing::dbfTool({"delete", path, "4"});
         },
         false},
        {"packed away",
         [](const auto& path) {
             testing::dbfTool({"pack", path});
         },
         true},
        {"replaced by a packed copy",
         [](const auto& path) {
             testing::dbfTool({"replace", path});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        auto path = dir / "CLIENTES.dbf";
        makeCustomers(path, kNames);
        Table mine = Table::open(path);
        const RecordIdentity diego = mine.identify(2, kCliente);
        c.theirs(path);
        const auto before = namesInFile(path);
        try {
            mine.setValue(diego, kNombre, std::string("DIEGO RAMOS"));
            ADD_FAILURE() << "written";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.message(), "Table " + path.string() +
                                       ": another user deleted or removed this record (record "
                                       "4); the change was not written.");
        }
        if (c.deletingFails) {
            EXPECT_THROW(mine.deleteRecord(diego), EDBEngineError);
        } else {
            mine.deleteRecord(diego);
        }
        EXPECT_EQ(namesInFile(path), before);
    }
}

// Runs `scene` in a child process: a SIGBUS there shows as a failed test, not a dead suite.
void expectSurvives(const std::function<void()>& scene) {
    EXPECT_EXIT(
        {
            try {
                scene();
            } catch (const EDBEngineError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

std::vector<std::string> manyNames(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("NOMBRE " + std::to_string(i));
    }
    return names;
}

// Seen: SIGBUS (exit 135) reading a row past the new end, searching, or refreshing with a
// followed row, after another program made the file shorter.
TEST(FileMadeShorter, ReadsSearchesAndRefreshesKeepWorking) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> shorten;
        std::size_t left; // visible records afterwards
    } shortenings[] = {
        {"python3-dbf packs it in place",
         [](const auto& path) {
             std::vector<testing::ToolArgument> args = {"delete", path};
             for (int n = 10; n <= 3000; ++n) {
                 args.push_back(std::to_string(n));
             }
             testing::dbfTool(args);
             testing::dbfTool({"pack", path});
         },
         8},
        {"truncated to ten records",
         [](const auto& path) { std::filesystem::resize_file(path, 97 + 10 * 31); }, 9},
    };
    const struct {
        const char* what;
        std::function<void(Table&)> read;
    } reads[] = {
        {"a row past the new end",
         [](Table& t) {
             try {
                 t.value(2500, kNombre);
             } catch (const EDBEngineError&) {
             }
         }},
        {"a search over the whole table",
         [](Table& t) { EXPECT_EQ(t.findPrefix(kNombre, "NADIE"), std::nullopt); }},
        {"a refresh following a row",
         [](Table& t) {
             std::size_t row = 2500;
             t.refresh(&row);
         }},
        {"a refresh of appends only",
         [](Table& t) {
             std::size_t row = 2500;
             t.refreshAppended(&row);
         }},
    };
    for (const auto& shortening : shortenings) {
        for (const auto& read : reads) {
            SCOPED_TRACE(std::string(shortening.what) + ", then " + read.what);
            ScratchDir dir;
            auto path = dir / "CLIENTES.dbf";
            makeCustomers(path, manyNames(3000));
            expectSurvives([&] {
                Table mine = Table::open(path);
                mine.value(2900, kNombre);
                shortening.shorten(path);
                read.read(mine);
                mine.refresh();
                if (mine.recordCount() != shortening.left) {
                    std::_Exit(4);
                }
                for (std::size_t row = 0; row < mine.recordCount(); ++row) {
                    mine.value(row, kNombre);
                }
            });
        }
    }
}

// Inside expectSurvives: ends the child as a failure saying `what` unless `ok`.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::_Exit(4);
    }
}

// Sets the engine's seam in the counting of a shorter file for as long as it lives.
class SyncSeam {
public:
    explicit SyncSeam(detail::SyncStepHook hook) { detail::syncStepHook = hook; }
    ~SyncSeam() { detail::syncStepHook = nullptr; }
    SyncSeam(const SyncSeam&) = delete;
    SyncSeam& operator=(const SyncSeam&) = delete;
};

// Seen: SIGBUS, or a count of records the file no longer holds, after another program rewrote
// the file in place (cut it to nothing, then wrote it back shorter) just as we were counting it
// anew: the cut fell between our mapping the shorter file and reading its header, that read
// failed, and the next call took the records counted before for what the shorter map holds.
TEST(FileMadeShorter, CutAgainWhileCountedAnewThenAnswersFromWhatIsLeft) {
    const struct {
        const char* what;
        std::function<bool(Table&)> answersRight;
    } nextCalls[] = {
        {"a row past the new end",
         [](Table& t) {
             try {
                 t.value(2500, kNombre);
                 return false;
             } catch (const EDBEngineError&) {
                 return true;
             }
         }},
        {"a row still there",
         [](Table& t) { return t.value(8, kNombre) == Value(std::string("NOMBRE 9")); }},
        {"a search", [](Table& t) { return t.findPrefix(kNombre, "NOMBRE 9") == 8u; }},
        {"a refresh following a row gone",
         [](Table& t) {
             std::size_t row = 2500;
             t.refresh(&row);
             return row == 9;
         }},
        {"a refresh of appends only following a row gone",
         [](Table& t) {
             std::size_t row = 2500;
             t.refreshAppended(&row);
             return row == 9;
         }},
    };
    for (const auto& next : nextCalls) {
        SCOPED_TRACE(next.what);
        ScratchDir dir;
        auto path = dir / "CLIENTES.dbf";
        makeCustomers(path, manyNames(3000));
        expectSurvives([&] {
            Table mine = Table::open(path);
            mine.value(2900, kNombre);
            std::filesystem::resize_file(path, 97 + 10 * 31); // the header still says 3000
            const std::string tenRecords = testing::readBytes(path);
            {
                SyncSeam cutToNothing([](detail::SyncStep, const std::filesystem::path& table) {
                    std::filesystem::resize_file(table, 0);
                });
                bool failed = false;
                try {
                    mine.value(0, kNombre);
                } catch (const EDBEngineError&) {
                    failed = true;
                }
                require(failed, "the read that met the file cut to nothing did not fail");
            }
            testing::writeBytes(path, tenRecords);
            require(next.answersRight(mine), "the next call answered wrong");
            require(mine.recordCount() == 9, "the count is not that of the ten records left");
            const char* left[] = {"0", "1", "3", "4", "5", "6", "7", "8", "9"};
            for (std::size_t row = 0; row < 9; ++row) {
                require(mine.value(row, kNombre) == Value("NOMBRE " + std::string(left[row])),
                        "a row is not the record left there");
            }
        });
    }
}

// In a child process, given "pack" or "replace" and the path of a table made by makeCustomers:
// another workstation packs the table in place (its records written over it from the start, the
// file cut after them, as FoxPro's PACK does) or writes a packed copy and puts it in the table's
// place (as programs that rebuild a table do).
int packOrReplace(const std::vector<std::string>& arguments) {
    const std::string& how = arguments.at(0);
    const std::filesystem::path path = arguments.at(1);
    try {
        std::vector<std::vector<Value>> kept;
        {
            Table table = Table::open(path, OpenMode::ReadOnly);
            for (std::size_t row = 0; row < table.recordCount(); ++row) {
                kept.push_back({table.value(row, kCliente), table.value(row, kNombre)});
            }
        }
        const std::filesystem::path packed =
            how == "replace" ? path : std::filesystem::path(path.string() + ".packed");
        std::size_t next = 0;
        Table::create(packed, {{"CLIENTE", 'C', 10}, {"NOMBRE", 'C', 20}}, {0x03, 1252, true},
                      [&](std::vector<Value>& record) {
                          if (next == kept.size()) {
                              return false;
                          }
                          record = kept[next++];
                          return true;
                      });
        if (how == "pack") {
            const std::string bytes = testing::readBytes(packed);
            std::filesystem::remove(packed);
            std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            std::filesystem::resize_file(path, bytes.size());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the other workstation: %s\n", e.what());
        return 1;
    }
}

const marbete::testing::ChildRole kOtherWorkstation("pack-or-replace", packOrReplace);

// Seen on Windows: another workstation could neither pack the table (cut it shorter) nor put a
// new file in its place while we held it open, because we kept a view of it mapped.
TEST(AnotherWorkstation, PacksOrReplacesTheTableWeHoldOpenAndWeFollow) {
    for (const char* how : {"pack", "replace"}) {
        SCOPED_TRACE(how);
        ScratchDir dir;
        auto path = dir / "CLIENTES.dbf";
        makeCustomers(path, kNames);
        Table mine = Table::open(path);
        ASSERT_EQ(mine.value(2, kNombre), Value(std::string("DIEGO")));
        const RecordIdentity diegoBefore = mine.identify(2, kCliente);

        marbete::testing::ChildProcess other("pack-or-replace", {how, path.string()});
        ASSERT_EQ(other.wait(), 0) << "the other workstation could not " << how << " the table";

        // CARLA, deleted, is gone: DIEGO is now record 3, and record 4 is ELENA.
        EXPECT_THROW(mine.setValue(diegoBefore, kNombre, std::string("DIEGO POR POSICION")),
                     EDBEngineError);
        mine.refresh();
        ASSERT_EQ(mine.recordCount(), 5u);
        EXPECT_EQ(mine.value(2, kNombre), Value(std::string("DIEGO")));
        EXPECT_EQ(mine.recordNumber(2), 3u);
        mine.setValue(mine.identify(2, kCliente), kNombre, std::string("DIEGO RAMOS"));
        Table again = Table::open(path);
        std::vector<Value> names;
        for (std::size_t row = 0; row < again.recordCount(); ++row) {
            names.push_back(again.value(row, kNombre));
        }
        EXPECT_EQ(names, (std::vector<Value>{std::string("ANA"), std::string("BETO"),
                                             std::string("DIEGO RAMOS"), std::string("ELENA"),
                                             std::string("FELIPE")}));
    }
}

// Seen: after another program renamed a new file over the table, edits and appends reported
// success and went to the old, unlinked file.
TEST(FileReplaced, ChangesGoToTheFileAtThePath) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    makeCustomers(path, kNames);
    Table mine = Table::open(path);
    const RecordIdentity ana = mine.identify(0, kCliente);
    testing::dbfTool({"replace", path}); // CARLA packed away; ANA stays record 1

    mine.setValue(ana, kNombre, std::string("ANA MARIA"));
    mine.appendRecord({std::string("1007"), std::string("GABRIEL")});
    std::size_t row = mine.appendBlank();
    mine.setValue(row, kNombre, std::string("HUGO"));
    EXPECT_EQ(namesInFile(path), (std::vector<std::string>{"ANA MARIA", "BETO", "DIEGO", "ELENA",
                                                           "FELIPE", "GABRIEL", "HUGO"}));
    EXPECT_EQ(mine.recordCount(), 7u);
    EXPECT_EQ(mine.value(2, kNombre), Value(std::string("DIEGO")));
}

TEST(FileReplaced, PathWithoutFileOrWithOtherFieldsFailsClearly) {
    ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    makeCustomers(path, kNames);
    Table mine = Table::open(path);
    std::filesystem::rename(path, dir / "OTRO.dbf");
    try {
        mine.setValue(0, kNombre, std::string("X"));
        ADD_FAILURE() << "written";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("is no longer there"), std::string::npos) << e.message();
    }
    EXPECT_EQ(mine.value(0, kNombre), Value(std::string("ANA"))); // reading goes on

    Table::create(path, {{"CODIGO", 'N', 6}});
    try {
        mine.appendRecord({std::string("1007")});
        ADD_FAILURE() << "written";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("with a table of other fields"), std::string::npos)
            << e.message();
    }
    EXPECT_EQ(Table::open(path).storedRecordCount(), 0u);
}

// Another program deletes records all over a table of several chunks; a refresh counts again
// what changed and agrees with python3-dbf, and positions keep naming the same records until then.
TEST(VisibleRows, RefreshRecountsWhatOthersDeleted) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    makeCustomers(path, manyNames(5000));
    Table mine = Table::open(path);
    const std::size_t counted = mine.recordCount();
    const RecordIdentity last = mine.identify(counted - 1, kCliente);
    std::vector<testing::ToolArgument> args = {"delete", path};
    for (int n = 1; n <= 5000; n += 1 + n % 13) {
        if (n != 3) {
            args.push_back(std::to_string(n));
        }
    }
    testing::dbfTool(args);
    EXPECT_EQ(mine.recordCount(), counted);
    EXPECT_EQ(mine.recordNumber(counted - 1), last.number);
    EXPECT_EQ(mine.findPrefix(kNombre, "NOMBRE 4999"), counted - 1);
    EXPECT_TRUE(mine.refresh());
    EXPECT_EQ(testing::engineRows(mine), testing::pythonRows(path));
    EXPECT_FALSE(mine.refresh());
}

// The first count taken in steps, as the search dialog takes it over a big file: the rows counted
// so far are the rows a count at once gives and stay put while another program deletes, a step
// reads the flags as they are when it comes, and whatever needs the whole file counts the rest.
TEST(CountInSteps, RowsCountedSoFarAreRightAndTheRestIsCountedWhenNeeded) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    makeCustomers(path, manyNames(5000)); // record 3 deleted
    Table mine = Table::open(path);
    EXPECT_EQ(mine.countedRecordCount(), 0u);
    EXPECT_TRUE(mine.countSome(1000));
    EXPECT_EQ(mine.countedRecordCount(), 999u);
    EXPECT_EQ(mine.recordNumber(2), 4u);
    EXPECT_EQ(mine.rowOfRecord(1000), 998u);
    EXPECT_EQ(mine.value(998, kNombre), Value(std::string("NOMBRE 999")));

    // Another program deletes a record already counted and one not counted yet.
    testing::dbfTool({"delete", path, "10", "4000"});
    EXPECT_TRUE(mine.countSome(1000));
    EXPECT_EQ(mine.countedRecordCount(), 1999u); // record 10 as it was counted
    EXPECT_EQ(mine.recordNumber(8), 10u);
    EXPECT_EQ(mine.recordCount(), 4998u);
    EXPECT_EQ(mine.countedRecordCount(), 4998u);
    EXPECT_FALSE(mine.countSome(1000));
    EXPECT_EQ(mine.rowOfRecord(4000), std::nullopt);
    EXPECT_TRUE(mine.refresh());
    EXPECT_EQ(testing::engineRows(mine), testing::pythonRows(path));

    // A search, a position past the part counted and a change each count the rest first.
    const std::function<void(Table&)> needsTheWholeFile[] = {
        [](Table& t) { EXPECT_EQ(t.findPrefix(kNombre, "NOMBRE 4999"), 4996u); },
        [](Table& t) { EXPECT_EQ(t.recordNumber(4000), 4004u); },
        [](Table& t) { EXPECT_EQ(t.rowOfRecord(4500), 4496u); },
        [](Table& t) { t.setValue(4100, kNombre, std::string("OTRO")); },
    };
    for (const auto& act : needsTheWholeFile) {
        Table other = Table::open(path);
        EXPECT_TRUE(other.countSome(100));
        act(other);
        EXPECT_EQ(other.countedRecordCount(), 4997u);
        EXPECT_FALSE(other.countSome(100));
    }
}

// Before a view shows rows again, the few records it shows are checked against the file: a
// deletion among them is told, one elsewhere is left to refresh().
TEST(CountInSteps, CountHoldsWhereNothingShownWasDeleted) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "CLIENTES.dbf";
    makeCustomers(path, manyNames(500)); // record 3 deleted: row r is record r + 2 from row 2 on
    Table mine = Table::open(path);
    ASSERT_EQ(mine.recordCount(), 499u);
    testing::dbfTool({"delete", path, "50", "120"});
    const struct {
        std::size_t firstRow, rows;
        bool holds;
    } cases[] = {
        {100, 10, true},  // records 102..111
        {110, 10, false}, // records 112..121 hold record 120
        {117, 1, true},   // record 119 alone
        {118, 1, false},  // record 120 alone
        {0, 2, true},     // records 1 and 2
        {1, 2, true},     // records 2 and 4, and the deleted record 3 between them
        {495, 50, true},  // the last rows: records 497..500
        {600, 10, true},  // past the last row: nothing shown there
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mine.countHoldsAt(c.firstRow, c.rows), c.holds)
            << "rows " << c.firstRow << " + " << c.rows;
    }
    EXPECT_TRUE(mine.refresh());
    EXPECT_TRUE(mine.countHoldsAt(110, 10));
}

} // namespace
} // namespace marbete::dbase
