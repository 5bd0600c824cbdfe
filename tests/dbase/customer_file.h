#pragma once
// A customer file with its FoxPro index, for the tests of the index against its table: CLIENTES.dbf
// of kCustomers customers written by python3-dbf (codes M000000001.., names "NOMBRE n"), and
// CLIENTES.cdx beside it with the tags CLIENTE, NOMBRE and VIVOS (CLIENTE FOR !DELETED()).

#include "cdx_writer.h"
#include "index_verify.h"
#include "table_test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase::testing {

inline constexpr std::size_t kCustomers = 400;

inline std::string code(std::size_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "M%09zu", n);
    return text;
}

// The tags a customer file's index has, built from the records as they stand.
inline std::string customerIndex(const std::vector<std::string>& records) {
    auto tagOn = [&](const std::string& name, std::size_t offset, std::size_t length,
                     bool liveOnly) {
        CdxTagToBuild tag;
        tag.name = name;
        tag.keyExpression = name == "VIVOS" ? "CLIENTE" : name;
        tag.forExpression = liveOnly ? "!DELETED()" : "";
        tag.keyLength = length;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (!liveOnly || records[r][0] != '*') {
                tag.entries.emplace_back(records[r].substr(offset, length),
                                         static_cast<std::uint32_t>(r + 1));
            }
        }
        std::sort(tag.entries.begin(), tag.entries.end());
        return tag;
    };
    return buildCdx({tagOn("CLIENTE", 1, 10, false), tagOn("NOMBRE", 11, 30, false),
                     tagOn("VIVOS", 1, 10, true)});
}

// CLIENTES.dbf written by python3-dbf (`type`: fp, FoxPro 2; vfp, Visual FoxPro) with its index.
inline std::filesystem::path customerFile(const ScratchDir& dir, const std::string& type,
                                          std::size_t customers = kCustomers) {
    const std::filesystem::path dbf = dir / "CLIENTES.dbf";
    dbfTool({"customers", dbf, type, std::to_string(customers)});
    writeBytes(dir / "CLIENTES.cdx", customerIndex(rawRecords(dbf)));
    return dbf;
}

// A search as the customer table runs it: in the index's order when the engine chooses it,
// else in stored order. The record number found, 0 for none.
inline std::size_t searchCode(const Table& table, const std::string& text) {
    const std::size_t field = *table.fieldIndex("CLIENTE");
    auto indexed = table.findInIndexOrder(field, text, {});
    std::optional<std::size_t> row = indexed ? indexed->row : table.findPrefix(field, text);
    return row ? table.recordNumber(*row) : 0;
}

} // namespace marbete::dbase::testing
