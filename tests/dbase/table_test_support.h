#pragma once
// Helpers of the table engine's tests: a scratch folder, python3-dbf, and values written the way
// dbf_tool.py prints them.

#include "dbase/table.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace marbete::dbase::testing {

using marbete::testing::ScratchDir;
using marbete::testing::ToolArgument;
using marbete::testing::toolOutput;

// What python3-dbf, through dbf_tool.py, says; the test fails when the tool fails.
inline std::string dbfTool(const std::vector<ToolArgument>& args) {
    std::vector<ToolArgument> command = {MARBETE_SOURCE_DIR "/tests/dbase/dbf_tool.py"};
    command.insert(command.end(), args.begin(), args.end());
    return toolOutput("/usr/bin/python3", command);
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The format the engine reads an index file in: its extension tells, a .cdx (any letter case)
// being FoxPro's and any other dBASE IV's.
inline IndexFormat indexFormatOf(const std::filesystem::path& index) {
    std::string extension = index.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".cdx" ? IndexFormat::FoxProCdx : IndexFormat::DBase4Mdx;
}

inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A number as Python's repr prints a float: shortest round trip, at least one decimal.
inline std::string pythonFloat(double d) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, d);
    std::string out(text, end);
    if (out.find_first_of(".en") == std::string::npos) {
        out += ".0";
    }
    return out;
}

// One value in dbf_tool.py's dump format.
inline std::string dumpLine(const Value& value) {
    struct Printer {
        std::string operator()(const NoValue&) const { return "null"; }
        std::string operator()(const std::string& s) const { return "s " + hex(s); }
        std::string operator()(std::int64_t n) const { return "n " + std::to_string(n); }
        std::string operator()(double d) const { return "n " + pythonFloat(d); }
        std::string operator()(const Currency& c) const { return "n " + pythonFloat(c.toDouble()); }
        std::string operator()(bool b) const { return b ? "b 1" : "b 0"; }
        std::string operator()(const Date& d) const {
            char text[32];
            std::snprintf(text, sizeof text, "d %04d-%02d-%02d", d.year, d.month, d.day);
            return text;
        }
        std::string operator()(const DateTime& t) const {
            char text[64];
            std::snprintf(text, sizeof text, "dt %04d-%02d-%02dT%02d:%02d:%02d.%06d", t.date.year,
                          t.date.month, t.date.day, t.hour, t.minute, t.second,
                          t.millisecond * 1000);
            return text;
        }
    };
    return std::visit(Printer{}, value);
}

struct DumpedRecord {
    bool deleted = false;
    std::vector<std::string> values;
};

inline std::vector<DumpedRecord> parseDump(const std::string& dump) {
    std::vector<DumpedRecord> records;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("R ", 0) == 0) {
            records.push_back({line == "R 1", {}});
        } else if (!records.empty()) {
            records.back().values.push_back(line);
        }
    }
    return records;
}

// Every visible record of `table` in dump format.
inline std::vector<std::vector<std::string>> engineRows(const Table& table) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 0; r < table.recordCount(); ++r) {
        rows.emplace_back();
        for (std::size_t f = 0; f < table.fields().size(); ++f) {
            rows.back().push_back(dumpLine(table.value(r, f)));
        }
    }
    return rows;
}

// The records python3-dbf reads that are not deleted, in dump format.
inline std::vector<std::vector<std::string>> pythonRows(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    for (auto& record : parseDump(dbfTool({"dump", path}))) {
        if (!record.deleted) {
            rows.push_back(record.values);
        }
    }
    return rows;
}

} // namespace marbete::dbase::testing
