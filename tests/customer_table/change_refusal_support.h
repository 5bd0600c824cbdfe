#pragma once
// Customer files that refuse every change, for the tests of how the grid says so: a production
// index with a tag this program does not maintain (descending), and one that cannot be read.

#include "customer_table_support.h"
#include "dbase/cdx_writer.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace marbete::testing {

// The customers of `records` (code and name first, as kCustomerSpec lists them).
inline const char* const kIndexedCustomers =
    R"([["A100", "ACME DISTRIBUIDORA", "", "", "", ""], ["AB12", "BODEGA NORTE", "", "", "", ""],
        ["C200", "COMERCIAL DEL SUR", "", "", "", ""]])";

// A FoxPro .cdx beside `table` (made from kIndexedCustomers) with an ascending tag on CLIENTE and
// a descending one, NOMBRED, on NOMBRE: keys as FoxPro writes them, in each tag's order.
inline void writeIndexWithADescendingTag(const std::filesystem::path& table) {
    const std::vector<std::pair<std::string, std::string>> customers = {
        {"A100", "ACME DISTRIBUIDORA"}, {"AB12", "BODEGA NORTE"}, {"C200", "COMERCIAL DEL SUR"}};
    const auto padded = [](std::string text, std::size_t length) {
        text.resize(length, ' ');
        return text;
    };
    dbase::testing::CdxTagToBuild cliente;
    cliente.name = cliente.keyExpression = "CLIENTE";
    cliente.keyLength = 10;
    dbase::testing::CdxTagToBuild nombre;
    nombre.name = "NOMBRED";
    nombre.keyExpression = "NOMBRE";
    nombre.keyLength = 40;
    nombre.descending = true;
    for (std::size_t r = 0; r < customers.size(); ++r) {
        const auto number = static_cast<std::uint32_t>(r + 1);
        cliente.entries.emplace_back(padded(customers[r].first, 10), number);
        nombre.entries.emplace_back(padded(customers[r].second, 40), number);
    }
    std::sort(cliente.entries.begin(), cliente.entries.end());
    std::sort(nombre.entries.rbegin(), nombre.entries.rend());
    auto cdx = table;
    dbase::testing::writeBytes(cdx.replace_extension(".cdx"),
                               dbase::testing::buildCdx({cliente, nombre}));
}

// A FoxPro .cdx beside `table` (made from kIndexedCustomers) as it was before another program
// changed the third customer's code from C300 to C200 without updating it.
inline void writeIndexThatNoLongerMatches(const std::filesystem::path& table) {
    dbase::testing::CdxTagToBuild cliente;
    cliente.name = cliente.keyExpression = "CLIENTE";
    cliente.keyLength = 10;
    cliente.entries = {{"A100      ", 1}, {"AB12      ", 2}, {"C300      ", 3}};
    auto cdx = table;
    dbase::testing::writeBytes(cdx.replace_extension(".cdx"), dbase::testing::buildCdx({cliente}));
}

inline void writeDamagedIndex(const std::filesystem::path& table) {
    auto cdx = table;
    dbase::testing::writeBytes(cdx.replace_extension(".cdx"), std::string(512, '\0'));
}

} // namespace marbete::testing
