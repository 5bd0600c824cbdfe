// A production index (.cdx) of 1 000 000 customer names, made beside this executable on the
// first run, and what a search in index order costs:
//   OpenIndex/<n>      open the index and read its tags
//   LocateIndexed/<n>  a name search through the index: a descent to the first key at or after
//                      the text and the prefix test; each search reads its pages from the file
//                      (the page cache), since other programs may change the index at any time
//   LocateIndexedNoMatch/<n>  the same for a text that matches nothing
//   KeyChange/<n>      the index writer on a copy of that index: one record's name corrected
//                      (old key out, new key in at a random place); the counter `pageWrites`
//                      is the page writes (tree pages and headers) per change. The generated
//                      index has full leaves, so the first key into each leaf splits it.
//   KeyAppend/<n>      a new record whose key sorts last, as numbered customers are added: a
//                      .cdx branch repeats the last key of each child, so such a key rewrites
//                      one page per level above its leaf (40-byte keys: ten to a branch page)

#include "cdx_writer.h"
#include "dbase/index/production_index.h"
#include "dbase/index/production_index_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using marbete::dbase::Field;
using marbete::dbase::IndexFormat;
using marbete::dbase::ProductionIndex;

const std::vector<Field> kFields = {{"NOMBRE", 'C', 40, 0, 1}};

std::string nameOf(std::size_t i) {
    char name[48];
    std::snprintf(name, sizeof name, "CLIENTE %07zu", i * 7919 % 10'000'000);
    std::string key = name;
    key.resize(40, ' ');
    return key;
}

std::filesystem::path indexFile(std::size_t records) {
    const auto path =
        std::filesystem::path(MARBETE_BENCH_DIR) / ("clientes_" + std::to_string(records) + ".cdx");
    if (!std::filesystem::exists(path)) {
        marbete::dbase::testing::CdxTagToBuild tag;
        tag.name = "NOMBRE";
        tag.keyExpression = "NOMBRE";
        tag.keyLength = 40;
        tag.entries.reserve(records);
        for (std::size_t i = 0; i < records; ++i) {
            tag.entries.emplace_back(nameOf(i), static_cast<std::uint32_t>(i + 1));
        }
        std::sort(tag.entries.begin(), tag.entries.end());
        std::ofstream(path, std::ios::binary) << marbete::dbase::testing::buildCdx({tag});
    }
    return path;
}

void OpenIndex(benchmark::State& state) {
    const auto path = indexFile(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ProductionIndex index = ProductionIndex::open(path, IndexFormat::FoxProCdx, kFields);
        benchmark::DoNotOptimize(index.tags().size());
    }
}

void LocateIndexed(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    ProductionIndex index =
        ProductionIndex::open(indexFile(records), IndexFormat::FoxProCdx, kFields);
    const auto* tag = index.tagForSearch("nombre");
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 1024; ++i) {
        std::string text = nameOf(random() % records);
        text.resize(12); // a prefix, as typed: "CLIENTE 1234"
        texts.push_back(text);
    }
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += index.findFirst(*tag, texts[i++ % texts.size()]).has_value();
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void LocateIndexedNoMatch(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    ProductionIndex index =
        ProductionIndex::open(indexFile(records), IndexFormat::FoxProCdx, kFields);
    const auto* tag = index.tagForSearch("NOMBRE");
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.findFirst(*tag, "CLIENTE 00000001"));
    }
}

std::string recordWith(const std::string& name) {
    return " " + name;
}

// A fresh copy of the generated index, for the writer.
std::filesystem::path workingCopy(std::size_t records) {
    const auto copy = std::filesystem::path(MARBETE_BENCH_DIR) /
                      ("clientes_" + std::to_string(records) + "_written.cdx");
    std::filesystem::copy_file(indexFile(records), copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

void KeyChange(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    auto writer = marbete::dbase::ProductionIndexWriter::open(
        workingCopy(records), IndexFormat::FoxProCdx, kFields, 1252, "CLIENTES.DBF");
    std::mt19937 random(11);
    std::vector<std::string> names(records + 1);
    std::uint64_t changes = 0;
    const std::uint64_t before = writer.pageWrites();
    for (auto _ : state) {
        const auto record = static_cast<std::uint32_t>(1 + random() % records);
        std::string& name = names[record];
        if (name.empty()) {
            name = nameOf(record - 1);
        }
        std::string corrected = nameOf(random() % 10'000'000);
        corrected[39] = 'X';
        const std::string old = recordWith(name);
        writer.recordChanged(record, &old, recordWith(corrected));
        name = corrected;
        ++changes;
    }
    state.counters["pageWrites"] =
        static_cast<double>(writer.pageWrites() - before) / static_cast<double>(changes);
}

void KeyAppend(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    auto writer = marbete::dbase::ProductionIndexWriter::open(
        workingCopy(records), IndexFormat::FoxProCdx, kFields, 1252, "CLIENTES.DBF");
    auto next = static_cast<std::uint32_t>(records);
    const std::uint64_t before = writer.pageWrites();
    std::uint64_t appends = 0;
    for (auto _ : state) {
        ++next;
        char name[48];
        std::snprintf(name, sizeof name, "ZZ %07u", next);
        std::string key = name;
        key.resize(40, ' ');
        writer.recordChanged(next, nullptr, recordWith(key));
        ++appends;
    }
    state.counters["pageWrites"] =
        static_cast<double>(writer.pageWrites() - before) / static_cast<double>(appends);
}

} // namespace

BENCHMARK(OpenIndex)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(LocateIndexed)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocateIndexedNoMatch)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyChange)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyAppend)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
