// An index that no longer matches its table is never believed. Programs that do not know FoxPro
// indexes (python3-dbf here) change, delete and pack records and leave the .cdx as it was; a
// writer stopped half-way leaves a key missing or an old one behind. Whatever the index says,
// a search lands only on a record whose own key matches what was typed, finds by the records
// what the index misses, tells the operator once, and the table then refuses changes before
// writing anything. Our checker and Perl's XBase::Index see the same mismatch.

#include "core/error.h"
#include "customer_file.h"
#include "dbase/index/production_index.h"
#include "index_verify.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

namespace marbete::dbase {
namespace {

namespace fs = std::filesystem;
using testing::code;
using testing::customerFile;
using testing::customerIndex;
using testing::kCustomers;
using testing::searchCode;

std::string codeOf(const Table& table, std::size_t recordNumber) {
    const auto row = table.rowOfRecord(recordNumber);
    return row ? std::get<std::string>(table.value(*row, *table.fieldIndex("CLIENTE"))) : "";
}

// Every search for `texts`: the record found must hold a code beginning with the text, and a
// text that some record's code begins with must be found. Returns what went wrong.
std::string searchesThatGoWrong(const Table& table, const std::vector<std::string>& texts) {
    std::vector<std::string> codes;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        codes.push_back(std::get<std::string>(table.value(row, *table.fieldIndex("CLIENTE"))));
    }
    std::string wrong;
    for (const std::string& text : texts) {
        const std::size_t found = searchCode(table, text);
        const bool exists = std::any_of(codes.begin(), codes.end(),
                                        [&](const auto& c) { return c.rfind(text, 0) == 0; });
        if (found != 0 && codeOf(table, found).rfind(text, 0) != 0) {
            wrong += text + " found record " + std::to_string(found) + " holding " +
                     codeOf(table, found) + "\n";
        } else if (found == 0 && exists) {
            wrong += text + " not found\n";
        }
    }
    return wrong;
}

std::vector<std::string> everyCode() {
    std::vector<std::string> texts;
    for (std::size_t n = 1; n <= kCustomers; ++n) {
        texts.push_back(code(n));
    }
    texts.push_back("PY00000006");
    return texts;
}

// --- python3-dbf changes the table and leaves the index

struct OthersChange {
    const char* name;
    const char* type; // python3-dbf's table type: fp (FoxPro 2), vfp (Visual FoxPro)
    std::vector<std::vector<std::string>> commands; // dbf_tool.py commands, PATH after the verb
};

void PrintTo(const OthersChange& c, std::ostream* os) {
    *os << c.name;
}

class ChangedWithoutTheIndex : public ::testing::TestWithParam<OthersChange> {
protected:
    void applyChange(const fs::path& dbf) {
        for (const auto& verbAndArguments : GetParam().commands) {
            std::vector<testing::ToolArgument> command(verbAndArguments.begin(),
                                                       verbAndArguments.end());
            command.insert(command.begin() + 1, dbf);
            testing::dbfTool(command);
        }
    }
};

TEST_P(ChangedWithoutTheIndex, SearchesLandOnlyOnMatchingRecordsTellOnceAndRefuseChanges) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, GetParam().type);
    Table table = Table::open(dbf);
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    ASSERT_EQ(searchesThatGoWrong(table, everyCode()), "");
    ASSERT_FALSE(table.takeIndexProblem());

    applyChange(dbf);
    table.refresh();
    EXPECT_EQ(searchesThatGoWrong(table, everyCode()), "");

    // The operator is told once, naming the index and what to do.
    std::vector<std::string> told;
    for (int i = 0; i < 3; ++i) {
        searchCode(table, "M000000005");
        if (auto problem = table.takeIndexProblem()) {
            told.push_back(*problem);
        }
    }
    const auto more = table.takeIndexProblem();
    if (more) {
        told.push_back(*more);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("CLIENTES.cdx no longer matches table"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("rebuild it in the program that owns it"), std::string::npos);

    // Our checker and XBase::Index agree that the index no longer matches the records.
    EXPECT_NE(testing::verifyTableIndex(table), "");

    // Changes are refused, before anything is written.
    const std::string tableBefore = testing::readBytes(dbf);
    const std::string indexBefore = testing::readBytes(dir / "CLIENTES.cdx");
    ASSERT_TRUE(table.changeRefusal());
    EXPECT_NE(table.changeRefusal()->find("no longer matches"), std::string::npos);
    const std::size_t nombre = *table.fieldIndex("NOMBRE");
    EXPECT_THROW(table.setValues(table.identify(3), {{nombre, std::string("CAMBIADO")}}),
                 EDBEngineError);
    EXPECT_THROW(table.deleteRecord(table.identify(0)), EDBEngineError);
    EXPECT_THROW(table.appendRecord({std::string("N000000001")}), EDBEngineError);
    EXPECT_EQ(testing::readBytes(dbf), tableBefore);
    EXPECT_EQ(testing::readBytes(dir / "CLIENTES.cdx"), indexBefore);

    // Rebuilt by the program that owns it, the index is believed again.
    testing::writeBytes(dir / "CLIENTES.cdx", customerIndex(testing::rawRecords(dbf)));
    EXPECT_FALSE(table.changeRefusal());
    EXPECT_EQ(searchesThatGoWrong(table, everyCode()), "");
    EXPECT_FALSE(table.takeIndexProblem());
}

// The whole index checked against the records, a part at a time, finds what a search would
// stumble on before any search runs, and a change after the check finished is not believed.
TEST_P(ChangedWithoutTheIndex, TheWholeCheckFindsItBeforeAnySearch) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    for (const std::size_t budget : {std::size_t{16}, std::size_t{1} << 30}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        testing::ScratchDir dir;
        const fs::path dbf = customerFile(dir, GetParam().type);
        Table table = Table::open(dbf);
        EXPECT_FALSE(table.indexVerified());
        // Unchecked, the index's "no match" is confirmed by every record.
        auto before = table.bytesRead();
        EXPECT_EQ(searchCode(table, "PY00000006"), 0u);
        EXPECT_GE(table.bytesRead().table - before.table, table.storedRecordCount());
        while (table.verifyIndexSome(budget)) {
        }
        EXPECT_TRUE(table.indexVerified());
        EXPECT_FALSE(table.changeRefusal());

        // A search with the index checked: a code no one holds is not found, and the index
        // alone answers it.
        before = table.bytesRead();
        EXPECT_EQ(searchCode(table, "PY00000006"), 0u);
        EXPECT_EQ(table.bytesRead().table, before.table);
        EXPECT_GT(table.bytesRead().index, before.index);
        applyChange(dbf);
        EXPECT_FALSE(table.indexVerified());
        // Changed after the check finished: the index is not believed.
        table.refresh();
        EXPECT_EQ(searchesThatGoWrong(table, everyCode()), "");
        while (table.verifyIndexSome(budget)) {
        }
        EXPECT_FALSE(table.indexVerified());
        EXPECT_TRUE(table.takeIndexProblem());
        EXPECT_FALSE(table.takeIndexProblem());
        const auto refusal = table.changeRefusal();
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find("CLIENTES.cdx no longer matches table"), std::string::npos)
            << *refusal;
        // The record the index gets wrong is named.
        const std::size_t named = refusal->find(" record ");
        EXPECT_TRUE(named != std::string::npos && named + 8 < refusal->size() &&
                    std::isdigit(static_cast<unsigned char>((*refusal)[named + 8])))
            << *refusal;

        testing::writeBytes(dir / "CLIENTES.cdx", customerIndex(testing::rawRecords(dbf)));
        while (table.verifyIndexSome(budget)) {
        }
        EXPECT_TRUE(table.indexVerified());
        EXPECT_FALSE(table.changeRefusal());
    }
}

INSTANTIATE_TEST_SUITE_P(
    PythonDbf, ChangedWithoutTheIndex,
    ::testing::Values(
        OthersChange{"FoxPro2KeyEdited", "fp", {{"set", "6", "CLIENTE", "PY00000006"}}},
        OthersChange{"VisualFoxProKeyEdited", "vfp", {{"set", "6", "CLIENTE", "PY00000006"}}},
        OthersChange{"FoxPro2Packed", "fp", {{"delete", "1", "50", "199"}, {"pack"}}},
        OthersChange{"VisualFoxProPacked", "vfp", {{"delete", "1", "50", "199"}, {"pack"}}},
        OthersChange{"VisualFoxProReplacedByAPackedCopy", "vfp", {{"delete", "3"}, {"replace"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer stopped between a leaf and its branch can leave a branch key below the keys of its
// child page: every entry is there, yet a search goes down past the keys the key hides. The
// whole check must not believe that index's "no match".
TEST(ChangedWithoutTheIndex, ABranchKeyThatHidesKeysIsNotBelieved) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, "fp");
    const fs::path cdx = dir / "CLIENTES.cdx";
    const std::vector<Field> fields = Table::open(dbf).fields();
    std::uint64_t root = 0;
    std::size_t keyLength = 0;
    {
        const ProductionIndex index = ProductionIndex::open(cdx, IndexFormat::FoxProCdx, fields);
        const IndexTag& tag = *index.tagForSearch("CLIENTE");
        root = tag.rootOffset;
        keyLength = tag.keyLength;
    }
    // The root's first branch key lowered to the first code of all: its child holds more.
    std::string bytes = testing::readBytes(cdx);
    ASSERT_EQ(bytes[root] & 2, 0) << "the tag's root is to be a branch";
    bytes.replace(root + 12, keyLength, code(1));
    testing::writeBytes(cdx, bytes);
    {
        const ProductionIndex index = ProductionIndex::open(cdx, IndexFormat::FoxProCdx, fields);
        ASSERT_FALSE(index.findFirst(*index.tagForSearch("CLIENTE"), code(2)))
            << "the lowered key is to hide the second code from a search";
    }

    Table table = Table::open(dbf);
    while (table.verifyIndexSome(64)) {
    }
    EXPECT_FALSE(table.indexVerified());
    EXPECT_EQ(searchesThatGoWrong(table, everyCode()), "");
    const auto problem = table.takeIndexProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("branch key"), std::string::npos) << *problem;
}

// Keys out of order with every entry under its own record: the sums of the whole check agree,
// yet a search goes past keys in the wrong place. The check must call the index damaged,
// whether the two keys lie in one leaf or the first key of a leaf sorts before the last one of
// the leaf before it.
TEST(ChangedWithoutTheIndex, KeysOutOfOrderAreNotBelieved) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    struct Case {
        const char* name;
        bool acrossLeaves;
    };
    for (const Case c : {Case{"within a leaf", false}, Case{"across leaves", true}}) {
        SCOPED_TRACE(c.name);
        testing::ScratchDir dir;
        const fs::path dbf = customerFile(dir, "fp");
        const fs::path cdx = dir / "CLIENTES.cdx";
        const std::vector<std::string> records = testing::rawRecords(dbf);
        std::size_t firstLeaf = 0;
        {
            const ProductionIndex index =
                ProductionIndex::open(cdx, IndexFormat::FoxProCdx, Table::open(dbf).fields());
            firstLeaf = index.walk(*index.tagForSearch("CLIENTE"))->nextLeaf()->size();
        }
        ASSERT_LT(2 * firstLeaf, kCustomers) << "the tag is to have three leaves at least";

        testing::CdxTagToBuild tag;
        tag.name = "CLIENTE";
        tag.keyExpression = "CLIENTE";
        tag.keyLength = 10;
        for (std::size_t r = 0; r < records.size(); ++r) {
            tag.entries.emplace_back(records[r].substr(1, 10), static_cast<std::uint32_t>(r + 1));
        }
        if (c.acrossLeaves) {
            // The first two leaves' entries change places: each leaf is in order.
            std::rotate(tag.entries.begin(), tag.entries.begin() + firstLeaf,
                        tag.entries.begin() + 2 * firstLeaf);
        } else {
            std::swap(tag.entries[10], tag.entries[11]);
        }
        testing::writeBytes(cdx, testing::buildCdx({tag}));

        Table table = Table::open(dbf);
        while (table.verifyIndexSome(64)) {
        }
        EXPECT_FALSE(table.indexVerified());
        const auto problem = table.takeIndexProblem();
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("out of order"), std::string::npos) << *problem;
        EXPECT_EQ(searchesThatGoWrong(table, everyCode()), "");
    }
}

// A FoxPro-style append writes the index entry before the record and the table's count: for a
// moment the index lists records past the table's end, and no stamp moves again. That index is
// sound. The whole check must neither call it a mismatch (which would refuse every change until
// the next append) nor believe it; once the append is whole, the check believes it again.
TEST(AppendCaughtHalfWay, TheWholeCheckNeitherRefusesNorBelievesTheIndex) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    constexpr std::size_t kAppended = 3;
    for (const std::size_t budget : {std::size_t{16}, std::size_t{1} << 30}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        testing::ScratchDir dir;
        const fs::path dbf = customerFile(dir, "fp", kCustomers + kAppended);
        const std::string whole = testing::readBytes(dbf);

        // The table as it stands before the appender writes its records and count.
        const std::vector<std::string> records = testing::rawRecords(dbf);
        const auto headerLength = static_cast<std::size_t>(
            static_cast<unsigned char>(whole[8]) | static_cast<unsigned char>(whole[9]) << 8);
        std::string before = whole.substr(0, headerLength);
        for (std::size_t r = 0; r < kCustomers; ++r) {
            before += records[r];
        }
        before += '\x1a';
        for (int i = 0; i < 4; ++i) {
            before[4 + i] = static_cast<char>((kCustomers >> (8 * i)) & 0xff);
        }
        testing::writeBytes(dbf, before);

        Table table = Table::open(dbf);
        ASSERT_EQ(table.storedRecordCount(), kCustomers);
        while (table.verifyIndexSome(budget)) {
        }
        EXPECT_FALSE(table.indexVerified());
        EXPECT_FALSE(table.takeIndexProblem());
        EXPECT_FALSE(table.changeRefusal());
        // Nothing believed: a code only the index lists is looked for in the records too.
        EXPECT_EQ(searchCode(table, code(kCustomers + 1)), 0u);
        EXPECT_EQ(searchesThatGoWrong(table, everyCode()), "");
        EXPECT_FALSE(table.takeIndexProblem());

        // The append is whole: the records the index listed are there, and it is believed.
        testing::writeBytes(dbf, whole);
        table.refresh();
        ASSERT_EQ(table.storedRecordCount(), kCustomers + kAppended);
        while (table.verifyIndexSome(budget)) {
        }
        EXPECT_TRUE(table.indexVerified());
        EXPECT_FALSE(table.changeRefusal());
        EXPECT_EQ(searchCode(table, code(kCustomers + 1)), kCustomers + 1);
    }
}

// The real Visual FoxPro samples with their .cdx, changed by python3-dbf: a character key and an
// Integer key. python3-dbf looks for the memo file under a lower-case extension.
TEST(ChangedWithoutTheIndex, RealVisualFoxProSamplesAreSearchedByTheirRecords) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const fs::path samples =
        fs::path(MARBETE_SOURCE_DIR) / "tests" / "dbase" / "fixtures" / "foxprodb";
    struct Case {
        const char* table;
        const char* field;
        std::vector<std::string> change; // dbf_tool.py command; "" stands for the table's path
        std::string oldText;
        std::string newText;
        std::size_t record;
    };
    const Case cases[] = {
        {"setup", "KEY_NAME", {"set", "", "2", "KEY_NAME", "PYTHON"}, "CONTACTS", "PYTHON", 2},
        {"contacts", "CONTACT_ID", {"setnumber", "", "3", "CONTACT_ID", "99"}, "3", "99", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        testing::ScratchDir dir;
        for (const char* extension : {".dbf", ".CDX", ".FPT"}) {
            const fs::path from = samples / (std::string(c.table) + extension);
            if (fs::exists(from)) {
                const std::string to =
                    std::string(c.table) + (std::string(extension) == ".FPT" ? ".fpt" : extension);
                fs::copy_file(from, dir / to);
            }
        }
        const fs::path dbf = dir / (std::string(c.table) + ".dbf");
        Table table = Table::open(dbf);
        const std::size_t field = *table.fieldIndex(c.field);
        auto search = [&](const std::string& text) -> std::size_t {
            auto indexed = table.findInIndexOrder(field, text, {});
            std::optional<std::size_t> row;
            if (indexed) {
                row = indexed->row;
            } else if (table.fields()[field].isCharacter()) {
                row = table.findPrefix(field, text);
            } else {
                row = table.findNumber(field, static_cast<std::int64_t>(std::stoll(text)));
            }
            return row ? table.recordNumber(*row) : 0;
        };
        ASSERT_EQ(search(c.oldText), c.record);
        // Every tag of the real index checked whole: it matches before the change, not after.
        while (table.verifyIndexSome(7)) {
        }
        EXPECT_TRUE(table.indexVerified());
        std::vector<testing::ToolArgument> command(c.change.begin(), c.change.end());
        command[1] = dbf;
        testing::dbfTool(command);
        while (table.verifyIndexSome(1u << 20)) {
        }
        EXPECT_FALSE(table.indexVerified());
        table.refresh();
        EXPECT_EQ(search(c.oldText), 0u);
        EXPECT_EQ(search(c.newText), c.record);
        const auto told = table.takeIndexProblem();
        ASSERT_TRUE(told);
        EXPECT_NE(told->find("no longer matches"), std::string::npos) << *told;
        EXPECT_FALSE(table.takeIndexProblem());
        EXPECT_NE(testing::verifyTableIndex(table), "");
        EXPECT_TRUE(table.changeRefusal());
    }
}

// Our own change checks the index before writing: a record whose key the index does not list
// where the record says is refused, whether or not a search met the mismatch first.
TEST(ChangedWithoutTheIndex, OurChangeToARecordTheIndexMisplacesWritesNothing) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    struct Case {
        const char* name;
        std::vector<std::string> change;
        std::size_t record; // the record our change goes to
    };
    const Case cases[] = {
        {"edited key", {"set", "", "6", "CLIENTE", "PY00000006"}, 6},
        {"packed", {"delete", "", "1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchDir dir;
        const fs::path dbf = customerFile(dir, "vfp");
        std::vector<testing::ToolArgument> command(c.change.begin(), c.change.end());
        command[1] = dbf;
        testing::dbfTool(command);
        if (c.record == 0) {
            testing::dbfTool({"pack", dbf});
        }
        Table table = Table::open(dbf);
        const std::string tableBefore = testing::readBytes(dbf);
        const std::string indexBefore = testing::readBytes(dir / "CLIENTES.cdx");
        const std::size_t row = c.record == 0 ? 0 : *table.rowOfRecord(c.record);
        const std::size_t nombre = *table.fieldIndex("NOMBRE");
        try {
            if (c.record == 0) {
                table.deleteRecord(table.identify(row));
            } else {
                table.setValues(table.identify(row), {{nombre, std::string("CAMBIADO")}});
            }
            ADD_FAILURE() << "the change was made";
        } catch (const EDBEngineError& refusal) {
            EXPECT_NE(refusal.message().find("no longer matches"), std::string::npos)
                << refusal.message();
        }
        EXPECT_EQ(testing::readBytes(dbf), tableBefore);
        EXPECT_EQ(testing::readBytes(dir / "CLIENTES.cdx"), indexBefore);
        // The refusal told it; the next change is refused without telling it again.
        EXPECT_FALSE(table.takeIndexProblem());
        EXPECT_THROW(table.setValues(table.identify(row + 1), {{nombre, std::string("X")}}),
                     EDBEngineError);
    }
}

// --- our own writer stopped at every page write

struct StopCase {
    const char* name;
    const char* type;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterStopped : public ::testing::TestWithParam<StopCase> {};

// A customer's code changed (or the customer deleted, which takes it out of VIVOS), the table
// written first as the engine writes it, then the index writer stopped before its n-th page
// write, for every n. Then the engine opens the table and searches: the new code finds the
// customer, the old one finds nobody, and when the index gets either wrong the operator is told
// once and our checker sees it too.
TEST_P(WriterStopped, SearchesNeverLandOnAWrongCustomer) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    struct Stop {};
    testing::ScratchDir base;
    const fs::path baseDbf = customerFile(base, GetParam().type);
    const std::vector<std::string> records = testing::rawRecords(baseDbf);
    const std::string header = testing::readBytes(baseDbf);
    const std::size_t recordLength = records[0].size();
    const std::size_t headerLength = static_cast<unsigned char>(header[8]) |
                                     static_cast<std::size_t>(static_cast<unsigned char>(header[9]))
                                         << 8;
    Table probe = Table::open(baseDbf);
    const std::vector<Field> fields = probe.fields();
    std::mt19937 random(11);
    int interrupted = 0, told = 0;
    for (int change = 0; change < 12; ++change) {
        const std::size_t number = 1 + random() % kCustomers;
        const bool deletion = change % 4 == 3;
        std::string after = records[number - 1];
        const std::string oldCode = after.substr(1, 10);
        const std::string newCode = deletion ? oldCode : "N" + oldCode.substr(1);
        if (deletion) {
            after[0] = '*';
        } else {
            after.replace(1, 10, newCode);
        }
        for (std::uint64_t stopAt = 0;; ++stopAt) {
            SCOPED_TRACE("change " + std::to_string(change) + ", record " + std::to_string(number) +
                         ", stopped at write " + std::to_string(stopAt));
            testing::ScratchDir dir;
            for (const auto& entry : fs::directory_iterator(base.path())) {
                fs::copy_file(entry.path(), dir / entry.path().filename().string());
            }
            const fs::path dbf = dir / "CLIENTES.dbf";
            std::string bytes = header;
            bytes.replace(headerLength + (number - 1) * recordLength, recordLength, after);
            testing::writeBytes(dbf, bytes);
            IndexWriterOptions stopping;
            stopping.flushBetweenWrites = false;
            stopping.beforePageWrite = [stopAt](std::uint64_t done) {
                if (done == stopAt) {
                    throw Stop{};
                }
            };
            bool finished = true;
            {
                auto writer =
                    ProductionIndexWriter::open(dir / "CLIENTES.cdx", IndexFormat::FoxProCdx,
                                                fields, 1252, "CLIENTES.dbf", stopping);
                try {
                    writer.recordChanged(static_cast<std::uint32_t>(number), &records[number - 1],
                                         after);
                } catch (const Stop&) {
                    finished = false;
                    ++interrupted;
                }
            }
            Table table = Table::open(dbf);
            // Checked whole first on every other stop: then a "no match" the index gives is
            // believed only when the check found the index sound.
            if (stopAt % 2 == 1) {
                while (table.verifyIndexSome(std::size_t{1} << 20)) {
                }
            }
            EXPECT_EQ(searchesThatGoWrong(table, {oldCode, newCode, code(1), code(kCustomers)}),
                      "");
            const std::size_t found = searchCode(table, newCode);
            EXPECT_EQ(found, deletion ? 0 : number);
            const auto problem = table.takeIndexProblem();
            if (problem) {
                ++told;
                EXPECT_FALSE(finished) << *problem;
                EXPECT_NE(testing::verifyTableIndex(table), "") << *problem;
                EXPECT_TRUE(table.changeRefusal());
            }
            searchCode(table, oldCode);
            searchCode(table, newCode);
            EXPECT_FALSE(table.takeIndexProblem()) << "told twice";
            if (finished) {
                EXPECT_EQ(testing::verifyTableIndex(table), "");
                break;
            }
        }
    }
    std::cout << GetParam().name << ": " << interrupted << " interrupted changes, " << told
              << " told\n";
    EXPECT_GT(told, 0);
}

INSTANTIATE_TEST_SUITE_P(Dialects, WriterStopped,
                         ::testing::Values(StopCase{"FoxPro2", "fp"},
                                           StopCase{"VisualFoxPro", "vfp"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete::dbase
