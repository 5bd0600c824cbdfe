// A customer table that refuses every change says why before anything is typed, once per showing
// of the search dialog (ChangeGate), and asking writes nothing.

#include "change_refusal_support.h"

#include "core/error.h"
#include "customer_table/change_gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace marbete {
namespace {

using testing::ScratchDir;

// What the gate says at three attempts of one showing and the first of the next, as text: the
// reason thrown ("told: ..."), or "refused" / "allowed".
std::string attempts(ChangeGate& gate) {
    std::string out;
    const auto attempt = [&] {
        try {
            out += gate.allows() ? "allowed; " : "refused; ";
        } catch (const EDBEngineError& e) {
            out += "told: " + e.message() + "; ";
        }
    };
    attempt();
    attempt();
    attempt();
    gate.newShowing();
    attempt();
    return out;
}

struct RefusalCase {
    const char* name;
    std::function<void(const std::filesystem::path& table)> prepare;
    dbase::OpenMode mode;
    const char* reason; // in the message; empty: changes are allowed
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalBeforeTyping : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalBeforeTyping, IsToldOncePerShowingAndWritesNothing) {
    const RefusalCase& c = GetParam();
    ScratchDir dir;
    const auto path = dir / "CLIENTES.dbf";
    testing::makeTable(path, testing::kCustomerSpec, testing::kIndexedCustomers);
    c.prepare(path);
    const std::string before = dbase::testing::readBytes(path);

    CustomerTable table;
    table.open(dir.path(), c.mode);
    ChangeGate gate(table);
    const std::string said = attempts(gate);

    if (*c.reason == '\0') {
        EXPECT_EQ(said, "allowed; allowed; allowed; allowed; ");
        EXPECT_EQ(table.changeRefusal(), std::nullopt);
    } else {
        const auto refusal = table.changeRefusal();
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
        const std::string told = "told: " + *refusal + "; ";
        EXPECT_EQ(said, told + "refused; refused; " + told);
    }
    EXPECT_EQ(table.state(), CustomerTable::State::Browse);
    EXPECT_EQ(dbase::testing::readBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalBeforeTyping,
    ::testing::Values(RefusalCase{"WritableTable", [](const auto&) {},
                                  dbase::OpenMode::ReadWriteOrReadOnly, ""},
                      RefusalCase{"OpenedReadOnly", [](const auto&) {}, dbase::OpenMode::ReadOnly,
                                  "is open read-only"},
                      RefusalCase{"DescendingTag", testing::writeIndexWithADescendingTag,
                                  dbase::OpenMode::ReadWriteOrReadOnly, "NOMBRED"},
                      RefusalCase{"DamagedIndex", testing::writeDamagedIndex,
                                  dbase::OpenMode::ReadWriteOrReadOnly, "CLIENTES.cdx"},
                      // Known before any search stumbles on it.
                      RefusalCase{"IndexNoLongerMatches", testing::writeIndexThatNoLongerMatches,
                                  dbase::OpenMode::ReadWriteOrReadOnly,
                                  "tag CLIENTE lists record 3 under a key the record does not "
                                  "hold"}),
    [](const auto& info) { return std::string(info.param.name); });

// A change refused for what is wrong with another record (the index misplaces record 3) is told
// as the change to the customer the operator changed, with the engine's reason after it; the
// correction stays, to be mended or abandoned, and nothing is written.
TEST(RefusedChange, NamesTheCustomerTheOperatorChanged) {
    ScratchDir dir;
    const auto path = dir / "CLIENTES.dbf";
    testing::makeTable(path, testing::kCustomerSpec, testing::kIndexedCustomers);
    testing::writeIndexThatNoLongerMatches(path);
    const std::string before = dbase::testing::readBytes(path);
    CustomerTable table;
    table.open(dir.path());
    const std::size_t nombre = *table.fieldIndex("NOMBRE");

    // The check of the index ends while the operator types.
    table.setFieldValue(nombre, std::string("ACME CAMBIADA"));
    while (table.checkIndexSome()) {
    }
    std::string said;
    try {
        table.post();
    } catch (const EDBEngineError& e) {
        said = e.message();
    }
    EXPECT_TRUE(said.starts_with("The change to customer A100 (record 1) was not written. Index "
                                 "file CLIENTES.cdx no longer matches"))
        << said;
    EXPECT_NE(said.find("lists record 3"), std::string::npos) << said;
    EXPECT_TRUE(table.isModified());
    table.cancel();

    table.moveTo(1);
    try {
        table.deleteRecord();
        said.clear();
    } catch (const EDBEngineError& e) {
        said = e.message();
    }
    EXPECT_TRUE(said.starts_with("The change to customer AB12 (record 2) was not written. "))
        << said;
    EXPECT_EQ(dbase::testing::readBytes(path), before);
}

// A file the operator may not write, opened without root's power to write it anyway.
TEST(RefusalBeforeTyping, ReadOnlyFileIsToldOncePerShowing) {
    ScratchDir dir;
    const auto path = dir / "CLIENTES.dbf";
    testing::makeTable(path, testing::kCustomerSpec, testing::kIndexedCustomers);
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = dbase::testing::readBytes(path);
    if (testing::unprivilegedRunWritesReadOnlyFiles()) {
        GTEST_SKIP() << "even without the administrator's power this user writes read-only "
                        "files (Wine run by root): the refusal cannot be shown";
    }

    const std::string said = testing::runUnprivileged([&] {
        CustomerTable table;
        table.open(dir.path());
        ChangeGate gate(table);
        return attempts(gate);
    });
    const std::string told = "told: Table " + path.string() +
                             " is open read-only (the file cannot be written); it cannot be "
                             "changed.; ";
    EXPECT_EQ(said, told + "refused; refused; " + told);
    EXPECT_EQ(dbase::testing::readBytes(path), before);
}

} // namespace
} // namespace marbete
