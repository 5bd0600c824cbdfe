#pragma once
// Customer tables for the tests of `CustomerTable`, written and read back by python3-dbf so that
// the engine under test is never its own witness.

#include "customer_table/customer_table.h"
#include "dbase/table_test_support.h"
#include "support/unprivileged_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace marbete::testing {

using dbase::testing::ScratchDir;

// The customer fields the program uses, as the distributor's file declares them.
inline const char* const kCustomerSpec = "CLIENTE C(10); NOMBRE C(40); DIRECCION C(40); "
                                         "COLONIA C(30); POBLACION C(30); CODPOS C(5)";

// A big table written by the engine itself, fast (python3-dbf would take minutes): customers
// "C0", "C1", ... named "CLIENTE 0", "CLIENTE 1", ... in records 1, 2, ...
inline void makeNumberedCustomers(const std::filesystem::path& path, std::size_t count) {
    std::size_t next = 0;
    dbase::Table::create(
        path, {{"CLIENTE", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0}}, {},
        [&](std::vector<dbase::Value>& record) {
            if (next == count) {
                return false;
            }
            record = {"C" + std::to_string(next), "CLIENTE " + std::to_string(next)};
            ++next;
            return true;
        });
}

// customers_dbf.py's command: its verb, then the table file, then the verb's own arguments. The
// table file is passed as a path, which the tool gets in its own system's form.
inline std::string customersDbf(const std::vector<std::string>& args) {
    std::vector<ToolArgument> command = {MARBETE_SOURCE_DIR
                                         "/tests/customer_table/customers_dbf.py"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        command.push_back(i == 1 ? ToolArgument(std::filesystem::path(args[i]))
                                 : ToolArgument(args[i]));
    }
    return toolOutput("/usr/bin/python3", command);
}

// `records` is a JSON list of records (UTF-8 texts); `deleted` lists record numbers from 1,
// comma-separated.
inline void makeTable(const std::filesystem::path& path, const std::string& fields,
                      const std::string& records, const std::string& kind = "db3",
                      const std::string& codePage = "cp1252", const std::string& deleted = "") {
    customersDbf({"make", path.string(), kind, codePage, fields, records, deleted});
}

// One record as python3-dbf reads it: "*" or "-" for the deletion flag, then the values (UTF-8).
using DumpedRecord = std::vector<std::string>;

inline std::vector<DumpedRecord> dumpTable(const std::filesystem::path& path) {
    std::vector<DumpedRecord> records;
    std::istringstream lines(customersDbf({"dump", path.string()}));
    std::string line;
    while (std::getline(lines, line)) {
        records.emplace_back();
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
             start = tab + 1) {
            records.back().push_back(line.substr(start, tab - start));
        }
        records.back().push_back(line.substr(start));
    }
    return records;
}

// The text of a field value, for comparing with what python3-dbf reads.
inline std::string shown(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (std::holds_alternative<NoValue>(value)) {
        return "null";
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*whole);
    }
    return "(other)";
}

} // namespace marbete::testing
