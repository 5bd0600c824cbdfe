// A character typed into the grid that the customer file cannot store is refused, always with the
// same message, whether code page 1252 (the program's texts) lacks it or only the table's code
// page does; nothing reaches the file, and no "?" stands in for it.

#include "customer_table/customer_table_support.h"
#include "search_dialog_fixture.h"

#include "core/error.h"
#include "customers/customer_grid_model.h"

#include <gtest/gtest.h>

#include <string>

namespace marbete {
namespace {

using testing::ScratchDir;
using testing::SearchDialogFixture;

constexpr const char* kFields = "CLIENTE C(10); NOMBRE C(40)";
constexpr const char* kCustomers = R"([["C00114", "JUAN"], ["C00115", "INES"]])";
constexpr int kNombreColumn = 1;

std::string unstorable(const std::filesystem::path& table, int codePage) {
    return "Table " + table.string() +
           ", field NOMBRE: the text holds a character that the table's code page " +
           std::to_string(codePage) + " cannot store.";
}

TEST(CellCharacters, WhatTheTableCannotStoreIsRefusedAlikeAndNothingIsWritten) {
    const struct {
        const char* name;
        const char* codePage;
        QString typed;
        int refusedBy; // the code page the message names; 0: stored
        const char* stored;
    } cases[] = {
        {"omega, which code page 1252 lacks", "cp1252", QString("JUAN Ω"), 1252, ""},
        {"an emoji", "cp1252", QString::fromUtf8("JUAN \xF0\x9F\x98\x80"), 1252, ""},
        {"omega into a code page 850 table", "cp850", QString("JUAN Ω"), 850, ""},
        {"the euro sign, which code page 437 lacks", "cp437", QString("JUAN €"), 437, ""},
        {"accented letters that fit", "cp1252", QString("JUAN MUÑOZ DÍAZ"), 0, "JUAN MUÑOZ DÍAZ"},
        {"accented letters that fit code page 850", "cp850", QString("JUAN MUÑOZ DÍAZ"), 0,
         "JUAN MUÑOZ DÍAZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto path = dir / "CLIENTES.dbf";
        testing::makeTable(path, kFields, kCustomers, "db3", c.codePage);
        const std::string before = dbase::testing::readBytes(path);
        CustomerTable table;
        table.open(dir.path());
        CustomerGridModel model(table);

        std::string refusal;
        try {
            model.setCellText(0, kNombreColumn, c.typed);
            table.post();
        } catch (const EDBEngineError& e) {
            refusal = e.message();
        }

        if (c.refusedBy != 0) {
            // Refused at the write, the message names the customer first.
            EXPECT_TRUE(refusal.ends_with(unstorable(path, c.refusedBy))) << refusal;
            EXPECT_EQ(dbase::testing::readBytes(path), before);
            table.cancel();
        } else {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(testing::dumpTable(path).at(0).at(2), c.stored);
        }
    }
}

// Typed into the grid, such a character never enters the cell: the key is refused as it is typed,
// with the message once per opening of the cell, nothing is pending for it, and what the operator
// types next is written as usual.
TEST(CellCharacters, TypedIntoTheGridItNeverEntersTheCell) {
    const struct {
        const char* codePage;
        QString refused;
        int named; // the code page the message names
    } cases[] = {{"cp1252", "Ω", 1252}, {"cp850", "Ω", 850}, {"cp437", "€", 437}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        SearchDialogFixture s(kCustomers, kFields);
        s.dialog.reset();
        testing::makeTable(s.path(), kFields, kCustomers, "db3", c.codePage);
        s.open();
        const std::string before = dbase::testing::readBytes(s.path());
        const std::string told = "EDBEngineError: " + unstorable(s.path(), c.named);
        s.show();
        s.focusGrid();
        s.press(Qt::Key_Right);

        // Into a cell not yet open: the cell opens without it and nothing is pending.
        s.type(c.refused);
        EXPECT_EQ(s.reporter.reports, std::vector<std::string>{told});
        ASSERT_TRUE(s.grid().isEditing());
        EXPECT_EQ(s.grid().cellEditor()->text(), "JUAN");
        EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
        s.press(Qt::Key_Escape);
        EXPECT_FALSE(s.table().isModified());

        // Into an open cell: refused as typed, told once, and the rest goes on.
        s.press(Qt::Key_F2);
        s.press(Qt::Key_End);
        s.type(c.refused);
        EXPECT_EQ(s.reporter.reports.size(), 2u);
        EXPECT_EQ(s.grid().cellEditor()->text(), "JUAN");
        EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
        s.type(c.refused + "Z" + c.refused);
        EXPECT_EQ(s.grid().cellEditor()->text(), "JUANZ");
        EXPECT_EQ(s.reporter.reports.size(), 2u);
        EXPECT_EQ(s.reporter.reports.back(), told);
        EXPECT_EQ(dbase::testing::readBytes(s.path()), before);

        s.press(Qt::Key_Down);
        EXPECT_EQ(s.row(), 1);
        EXPECT_EQ(s.file().at(0).at(2), "JUANZ");
        EXPECT_EQ(s.reporter.reports.size(), 2u);
        EXPECT_FALSE(s.table().isModified());
    }
}

} // namespace
} // namespace marbete
