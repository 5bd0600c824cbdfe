// The operator corrects a customer while another program (python3-dbf, in a process of its own)
// deletes, appends, packs or replaces the shared file. The correction reaches the customer the
// operator typed into, wherever a pack or a replacement moved it, or nowhere when another program
// deleted it: never another customer's record, and a refusal names the customer, once, not again
// at every move.

#include "customer_table_support.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::ScratchDir;

constexpr std::size_t kNombre = 1;

// Customers 1001..1008; 1003 was deleted before the program opened the file, so that the
// visible positions and the record numbers already differ.
const char* const kCustomers = R"([["1001", "ANA", "", "", "", ""],
                                    ["1002", "BERTA", "", "", "", ""],
                                    ["1003", "CARLOS", "", "", "", ""],
                                    ["1004", "DIEGO", "", "", "", ""],
                                    ["1005", "ELENA", "", "", "", ""],
                                    ["1006", "FELIPE", "", "", "", ""],
                                    ["1007", "GLORIA", "", "", "", ""],
                                    ["1008", "HUGO", "", "", "", ""]])";

struct SceneCase {
    const char* name;
    std::vector<std::string> otherProgram; // customers_dbf.py arguments; "PATH" stands for the file
    bool correctionLands;
};

// Name and deletion flag of each record as python3-dbf reads the file.
std::vector<std::string> namesInFile(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (const testing::DumpedRecord& record : testing::dumpTable(path)) {
        names.push_back(record.at(0) + record.at(1) + " " + record.at(2));
    }
    return names;
}

class CorrectionWhileAnotherProgramWrites : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override {
        testing::makeTable(path(), testing::kCustomerSpec, kCustomers, "db3", "cp1252", "3");
        table.open(dir.path());
        ASSERT_TRUE(table.locate("cliente", "1005"));
        ASSERT_EQ(testing::shown(table.fieldValue("nombre")), "ELENA");
    }

    std::filesystem::path path() const { return dir / "CLIENTES.dbf"; }

    void otherProgram(std::vector<std::string> args) {
        for (std::string& arg : args) {
            if (arg == "PATH") {
                arg = path().string();
            }
        }
        testing::customersDbf(args);
    }

    ScratchDir dir;
    CustomerTable table;
};

TEST_P(CorrectionWhileAnotherProgramWrites, ReachesTheCustomerTypedIntoOrNobody) {
    const SceneCase& scene = GetParam();
    // The operator starts typing into ELENA's name; the other program changes the file; the
    // operator moves down, which writes the correction.
    table.setFieldValue(kNombre, std::string("ELENA CORREGIDA"));
    otherProgram(scene.otherProgram);
    const std::vector<std::string> before = namesInFile(path());
    const std::size_t row = *table.currentRow();

    std::string refusal;
    try {
        table.moveTo(row + 1);
    } catch (const EDBEngineError& e) {
        refusal = e.message();
    }

    std::vector<std::string> expected = before;
    if (scene.correctionLands) {
        EXPECT_EQ(refusal, "");
        for (std::string& name : expected) {
            if (name.ends_with("1005 ELENA")) {
                name.replace(name.size() - 5, 5, "ELENA CORREGIDA");
            }
        }
    } else {
        EXPECT_NE(refusal.find("another user deleted or removed customer 1005 (record 5)"),
                  std::string::npos)
            << refusal;
        EXPECT_NE(refusal.find("CLIENTES.dbf"), std::string::npos) << refusal;
        // The edit is gone with its record: nothing is pending that could fail again.
        EXPECT_EQ(table.state(), CustomerTable::State::Browse);
        EXPECT_FALSE(table.isModified());
        EXPECT_NO_THROW(table.moveTo(0));
        EXPECT_NO_THROW(table.moveTo(2));
    }
    EXPECT_EQ(namesInFile(path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, CorrectionWhileAnotherProgramWrites,
    ::testing::Values(SceneCase{"DeletesAnEarlierCustomer", {"delete", "PATH", "2"}, true},
                      SceneCase{"DeletesALaterCustomer", {"delete", "PATH", "7"}, true},
                      SceneCase{"AppendsACustomer",
                                {"append", "PATH", testing::kCustomerSpec,
                                 R"(["1009", "IRMA", "", "", "", ""])"},
                                true},
                      SceneCase{"DeletesThatCustomer", {"delete", "PATH", "5"}, false},
                      SceneCase{"PacksTheFileInPlace", {"pack", "PATH"}, true},
                      SceneCase{"ReplacesTheFile", {"replace", "PATH"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// After a pack or a replacement the rows are those of the new file, and the search finds a
// customer at its new place; a correction begun afterwards lands on it.
TEST(CustomerTableAfterAPack, FindsAndCorrectsTheCustomerAtItsNewPlace) {
    for (const char* how : {"pack", "replace"}) {
        SCOPED_TRACE(how);
        ScratchDir dir;
        const auto path = dir / "CLIENTES.dbf";
        testing::makeTable(path, testing::kCustomerSpec, kCustomers, "db3", "cp1252", "3");
        CustomerTable table;
        table.open(dir.path());
        ASSERT_EQ(table.rowCount(), 7u);
        testing::customersDbf({"delete", path.string(), "1"});
        testing::customersDbf({how, path.string()});

        ASSERT_TRUE(table.locate("cliente", "1006"));
        EXPECT_EQ(table.rowCount(), 6u);
        EXPECT_EQ(table.currentRow(), 3u);
        table.setFieldValue(kNombre, std::string("FELIPE CORREGIDO"));
        table.post();
        EXPECT_EQ(namesInFile(path), (std::vector<std::string>{
                                         "-1002 BERTA", "-1004 DIEGO", "-1005 ELENA",
                                         "-1006 FELIPE CORREGIDO", "-1007 GLORIA", "-1008 HUGO"}));
    }
}

} // namespace
} // namespace marbete
