// `CustomerTable` over a customer file with a production index: the search runs in the index's
// order (numbers read by the user's number rules), a damaged index is reported once while the
// search goes on in stored order, and the grid's edits, new records and deletions keep the
// index current, as our checker and Perl's XBase::Index confirm after each of them.

#include "customer_table_support.h"

#include "core/error.h"
#include "core/format_settings.h"
#include "dbase/cdx_writer.h"
#include "dbase/index_verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::makeTable;
using testing::ScratchDir;

namespace fs = std::filesystem;

constexpr std::size_t kCliente = 0, kNombre = 1;

const fs::path kFixtures = fs::path(MARBETE_SOURCE_DIR) / "tests" / "dbase" / "fixtures";

// Stored order and name order differ: GARCIA ANA comes first by name, third in the file.
const std::vector<std::pair<std::string, std::string>> kCustomers = {
    {"C3", "GARCIA LUIS"}, {"C1", "ZAPATA"}, {"C2", "GARCIA ANA"}, {"C4", "garcia eva"}};

std::string padded(std::string text, std::size_t length) {
    text.resize(length, ' ');
    return text;
}

// CLIENTES.dbf with a FoxPro .cdx of two tags, CLIENTE and NOMBRE, as FoxPro would index it.
void makeIndexedCustomers(const fs::path& dir) {
    std::string records = "[";
    for (const auto& [code, name] : kCustomers) {
        records += std::string(records.size() > 1 ? "," : "") + R"([")" + code + R"(", ")" + name +
                   R"(", "", "", "", ""])";
    }
    makeTable(dir / "CLIENTES.dbf", testing::kCustomerSpec, records + "]");
    dbase::testing::CdxTagToBuild cliente;
    cliente.name = cliente.keyExpression = "CLIENTE";
    cliente.keyLength = 10;
    dbase::testing::CdxTagToBuild nombre;
    nombre.name = nombre.keyExpression = "NOMBRE";
    nombre.keyLength = 40;
    for (std::size_t r = 0; r < kCustomers.size(); ++r) {
        const auto number = static_cast<std::uint32_t>(r + 1);
        cliente.entries.emplace_back(padded(kCustomers[r].first, 10), number);
        nombre.entries.emplace_back(padded(kCustomers[r].second, 40), number);
    }
    std::sort(cliente.entries.begin(), cliente.entries.end());
    std::sort(nombre.entries.begin(), nombre.entries.end());
    dbase::testing::writeBytes(dir / "CLIENTES.cdx", dbase::testing::buildCdx({cliente, nombre}));
}

std::string verified(const fs::path& dir) {
    const dbase::Table table = dbase::Table::open(dir / "CLIENTES.dbf", dbase::OpenMode::ReadOnly);
    return dbase::testing::verifyTableIndex(table);
}

std::string nameOf(const CustomerTable& table) {
    return testing::shown(table.fieldValue("nombre"));
}

TEST(IndexedCustomers, LocateFollowsTheIndexAndTheGridStaysInStoredOrder) {
    ScratchDir dir;
    makeIndexedCustomers(dir.path());
    CustomerTable table;
    table.open(dir.path());
    EXPECT_TRUE(table.locate("nombre", "GARCIA"));
    EXPECT_EQ(nameOf(table), "GARCIA ANA");
    EXPECT_EQ(table.currentRow(), 2u);
    EXPECT_TRUE(table.locate("NOMBRE", "garcia"));
    EXPECT_EQ(table.currentRow(), 3u);
    EXPECT_FALSE(table.locate("nombre", "GARCIAS"));
    EXPECT_EQ(table.currentRow(), 3u);
    EXPECT_TRUE(table.locate("cliente", "C"));
    EXPECT_EQ(testing::shown(table.fieldValue("cliente")), "C1");
    EXPECT_EQ(table.currentRow(), 1u);
}

// dBASE IV's TEST.MDX has a tag on the numeric TEST2 (15 in record 3): the text is read by the
// user's number rules; one that is no number fails as a variant conversion.
TEST(IndexedCustomers, NumbersAreReadByTheUsersNumberRules) {
    ScratchDir dir;
    fs::copy_file(kFixtures / "dbase4mdx/TEST.DBF", dir / "CLIENTES.DBF");
    fs::copy_file(kFixtures / "dbase4mdx/TEST.MDX", dir / "CLIENTES.MDX");
    CustomerTable table;
    table.open(dir.path());
    // The process's number rules are restored however the test ends.
    struct RestoreSettings {
        FormatSettings saved = currentFormatSettings();
        ~RestoreSettings() { currentFormatSettings() = saved; }
    } restore;
    currentFormatSettings().decimalSeparator = ',';
    currentFormatSettings().thousandSeparator = '.';
    EXPECT_TRUE(table.locate("test2", "15,0"));
    EXPECT_EQ(table.currentRow(), 2u);
    try {
        table.locate("test2", "15x");
        ADD_FAILURE() << "no conversion error";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.message(), "Invalid variant type conversion");
    }
    EXPECT_EQ(table.currentRow(), 2u);
}

// What the grid does: an edit, a new record and a deletion, each posted at once.
TEST(IndexedCustomers, GridChangesKeepTheIndexCurrent) {
    ScratchDir dir;
    makeIndexedCustomers(dir.path());
    CustomerTable table;
    table.open(dir.path());
    ASSERT_EQ(verified(dir.path()), "");

    table.moveTo(1);
    table.setFieldValue(kNombre, std::string("GARCIA AAA"));
    table.post();
    ASSERT_EQ(verified(dir.path()), "");
    EXPECT_TRUE(table.locate("nombre", "GARCIA"));
    EXPECT_EQ(table.currentRow(), 1u);

    table.append();
    table.setFieldValue(kCliente, std::string("C0"));
    table.setFieldValue(kNombre, std::string("ABAD"));
    table.post();
    ASSERT_EQ(verified(dir.path()), "");
    table.moveTo(0);
    EXPECT_TRUE(table.locate("cliente", "C"));
    EXPECT_EQ(table.currentRow(), 4u);

    table.deleteRecord(); // ABAD: FoxPro keeps its keys, the search passes it over
    ASSERT_EQ(verified(dir.path()), "");
    EXPECT_TRUE(table.locate("cliente", "C"));
    EXPECT_EQ(testing::shown(table.fieldValue("cliente")), "C1");

    table.insert(); // a new record with nothing typed is written blank
    table.post();
    ASSERT_EQ(verified(dir.path()), "");
}

TEST(IndexedCustomers, DBaseMdxTakesTheGridsChanges) {
    ScratchDir dir;
    fs::copy_file(kFixtures / "dbase4mdx/TEST.DBF", dir / "CLIENTES.dbf");
    fs::copy_file(kFixtures / "dbase4mdx/TEST.MDX", dir / "CLIENTES.MDX");
    fs::permissions(dir / "CLIENTES.dbf", fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(dir / "CLIENTES.MDX", fs::perms::owner_write, fs::perm_options::add);
    CustomerTable table;
    table.open(dir.path());
    table.setFieldValue(0, std::string("abc"));
    table.post();
    ASSERT_EQ(verified(dir.path()), "");
    table.append();
    table.setFieldValue(0, std::string("zz top"));
    table.setFieldValue(1, std::int64_t{77});
    table.post();
    ASSERT_EQ(verified(dir.path()), "");
    EXPECT_TRUE(table.locate("test2", "77"));
    EXPECT_EQ(table.currentRow(), 3u);
    table.moveTo(0);
    table.deleteRecord();
    ASSERT_EQ(verified(dir.path()), "");
}

// A damaged index: the search runs in stored order, finds, and then says once what is wrong.
TEST(IndexedCustomers, DamagedIndexIsReportedOnceAndTheSearchGoesOn) {
    ScratchDir dir;
    makeIndexedCustomers(dir.path());
    dbase::testing::writeBytes(dir / "CLIENTES.cdx", std::string(512, '\0'));
    CustomerTable table;
    table.open(dir.path());
    try {
        table.locate("nombre", "GARCIA");
        ADD_FAILURE() << "the damage was not reported";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CLIENTES.cdx is damaged"), std::string::npos) << e.message();
    }
    EXPECT_EQ(nameOf(table), "GARCIA LUIS"); // found in stored order all the same
    EXPECT_TRUE(table.locate("nombre", "GARCIA A"));
    EXPECT_EQ(table.currentRow(), 2u);
    table.setFieldValue(kNombre, std::string("X"));
    try {
        table.post();
        ADD_FAILURE() << "a table with a damaged index was changed";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("has the index CLIENTES.cdx, which cannot be read"),
                  std::string::npos)
            << e.message();
    }
    table.cancel();
}

} // namespace
} // namespace marbete
