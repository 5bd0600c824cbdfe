#pragma once
// The proof of an index after a write: our own checker, then Perl's XBase::Index, which walks
// every tag in key order and looks each entry up again by its key. Both must find every record
// the tag takes (deleted ones included, as FoxPro keeps them), in key order, exactly once.

#include "dbase/checker/index_checker.h"
#include "dbase/index/index_file_reader.h"
#include "dbase/index/index_key.h"
#include "dbase/index/production_index_writer.h"
#include "dbase/index/tag_key.h"
#include "dbase/table.h"
#include "table_test_support.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace marbete::dbase::testing {

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) {
        all += line + "\n";
    }
    return all;
}

// The records of the table file as they stand, raw (deletion flag first), record 1 first.
inline std::vector<std::string> rawRecords(const std::filesystem::path& dbf) {
    const std::string bytes = readBytes(dbf);
    auto word = [&](std::size_t at, int size) {
        std::size_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    const std::size_t count = word(4, 4), header = word(8, 2), length = word(10, 2);
    std::vector<std::string> records;
    for (std::size_t r = 0; r < count; ++r) {
        records.push_back(bytes.substr(header + r * length, length));
    }
    return records;
}

// What differs from the records; empty when our checker and XBase::Index both agree with them.
inline std::string verifyIndex(const std::filesystem::path& index, IndexFormat format,
                               const std::vector<Field>& fields, int codePage,
                               const std::vector<std::string>& records) {
    const auto scripts = std::filesystem::path(MARBETE_SOURCE_DIR) / "tests" / "dbase";
    std::string failures =
        joinedLines(checkProductionIndex(index, format, fields, codePage, records));
    std::map<std::string, std::vector<std::string>> perl;
    std::istringstream out(toolOutput("/usr/bin/perl", {scripts / "xbase_index_keys.pl", index}));
    for (std::string line; std::getline(out, line);) {
        std::istringstream words(line);
        std::string tag;
        std::string rest;
        words >> tag;
        std::getline(words, rest);
        perl[tag].push_back(rest.substr(rest.empty() ? 0 : 1));
    }
    for (const IndexTag& tag : detail::readIndexTags(index, format, fields)) {
        TagKeyBuilder keys(format, tag, fields, codePage);
        std::vector<std::pair<std::string, std::uint32_t>> expected;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (auto key = keys.keyFor(records[r])) {
                expected.emplace_back(*key, static_cast<std::uint32_t>(r + 1));
            }
        }
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            const int c = compareKeys(keys.encoding(), a.first, b.first);
            return c != 0 ? c < 0 : a.second < b.second;
        });
        std::vector<std::string> lines;
        for (const auto& [key, record] : expected) {
            std::string shown = key;
            if (format == IndexFormat::FoxProCdx) {
                // XBase::Index drops the bytes a .cdx leaf compresses away.
                const std::size_t end = shown.find_last_not_of(keys.fill());
                shown.erase(end == std::string::npos ? 0 : end + 1);
            }
            lines.push_back(std::to_string(record) + " " + hex(shown) + " 1");
        }
        lines.push_back("end");
        const std::string want = joinedLines(lines);
        const std::string got = joinedLines(perl[tag.name]);
        if (want != got) {
            failures += "XBase::Index on tag " + tag.name + ":\n" + got + "expected:\n" + want;
        }
    }
    return failures;
}

// The same for an open table's production index, against its file as it now stands.
inline std::string verifyTableIndex(const Table& table) {
    const auto index = table.productionIndexFile();
    if (!index) {
        return "no index";
    }
    return verifyIndex(*index, indexFormatOf(*index), table.fields(), table.codePage(),
                       rawRecords(table.path()));
}

} // namespace marbete::dbase::testing
