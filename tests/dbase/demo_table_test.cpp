// The demo customer table the build writes from data/clientes.csv.

#include "dbase/table.h"

#include <gtest/gtest.h>

namespace marbete::dbase {
namespace {

TEST(DemoTable, HoldsTheCsvCustomersInCodePage850) {
    Table table = Table::open(MARBETE_BINARY_DIR "/demo/CLIENTES.dbf", OpenMode::ReadOnly);
    EXPECT_EQ(table.codePage(), 850);
    EXPECT_EQ(table.languageDriver(), 0x02);
    EXPECT_EQ(table.recordCount(), 400u);
    EXPECT_FALSE(table.hasProductionIndex());
    // The first line of the CSV: "C00101,GERMÁN IBÁÑEZ NÚÑEZ,..."
    EXPECT_EQ(table.value(0, *table.fieldIndex("cliente")), Value(std::string("C00101")));
    EXPECT_EQ(table.value(0, *table.fieldIndex("nombre")), Value(std::string("GERM\xC1N IB\xC1\xD1"
                                                                             "EZ N\xDA\xD1"
                                                                             "EZ")));
    EXPECT_EQ(table.value(0, *table.fieldIndex("poblacion")),
              Value(std::string("Quer\xE9taro, Qro.")));
    std::size_t longValues = 0;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        for (const char* name : {"nombre", "direccion", "colonia", "poblacion"}) {
            longValues +=
                std::get<std::string>(table.value(row, *table.fieldIndex(name))).size() > 40;
        }
    }
    EXPECT_GT(longValues, 0u); // some lines show the length warning
}

} // namespace
} // namespace marbete::dbase
