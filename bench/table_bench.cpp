// Customer tables of 10 000, 100 000 and 1 000 000 records, made beside this executable on the
// first run, and what the search dialog does with them:
//   Open/<n>           open the file and read its structure
//   LocateNoMatch/<n>  a name search that matches nothing (the worst keystroke)
//   LocateMiddle/<n>   a name search that matches the record in the middle
//   RawScan/<n>        a plain loop comparing the whole key with the bytes at the NOMBRE offset
//                      of each record of the mapped file: the memory's pace. LocateNoMatch reads
//                      less of most records (the field's first byte; its first eight only when
//                      that byte is the key's) and is to stay below it
//   OpenAndCount/<n>   open, then the first count of visible records (one pass over the
//                      deletion flags), as the customer table does when it opens
//   EntryCheck/<n>     what each search and read pays before it touches the map: the file's
//                      length and identity (fstat, stat) and the guard against a file cut
//                      shorter; to be compared with LocateNoMatch
//   OpenIndexed/<n>    open the same table with a FoxPro .cdx beside it (tag NOMBRE, made here
//                      by the tests' .cdx writer) and run one name search, which opens the index
//                      and reads its tags: what opening an indexed table costs the search dialog
//   LocateIndexed/<n>  a name search in the index's order through the engine: the index file's
//                      identity checked, a descent to the first key at or after the text, the
//                      prefix test, the record's visibility and its own key checked against
//                      the index entry
//   LocateIndexedNoMatch/<n>  a name search that matches nothing, through the index: the descent
//                      finds nothing, and the records confirm it (to be compared with
//                      LocateNoMatch, the same search in stored order)
//   LocateIndexedNoMatchVerified/<n>  the same once the whole index was checked against the
//                      records: the index's "no match" is believed, the records are not read
//   VerifyIndex/<n>    the whole index checked against the records (Table::verifyIndexSome), in
//                      the steps the search dialog takes while it waits for input; the longest
//                      step is reported (longest_step_ms)
// The searches report the bytes each read (bytes_table: the records' bytes they passed over in the
// mapped file; bytes_index: the index file's reads), as Table::bytesRead() counts them.
// Open reports the heap the open table holds (heap_bytes) and per record; the mapping itself is
// the file's pages, shared with the page cache.

#include "cdx_writer.h"
#include "dbase/table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Heap bytes in use, counted by the global allocation functions below.
static std::size_t heapInUse = 0;

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    heapInUse += malloc_usable_size(p);
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p != nullptr) {
        heapInUse -= malloc_usable_size(p);
        std::free(p);
    }
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using marbete::dbase::Table;
using marbete::dbase::Value;

constexpr std::size_t kNombreOffset = 1 + 10;
const char* const kNoMatch = "GARCIA LOPEZ ZZZ";

const char* const kSurnames[] = {"GARCIA", "LOPEZ", "MARTINEZ", "SANCHEZ", "PEREZ",
                                 "GOMEZ",  "RUIZ",  "DIAZ",     "MORENO",  "MUNOZ"};
const char* const kGiven[] = {"JUAN", "MARIA", "JOSE", "ANA", "LUIS", "CARMEN", "PEDRO", "ROSA"};

std::string nombre(std::size_t i) {
    return std::string(kSurnames[i % 10]) + " " + kSurnames[(i / 10) % 10] + " " +
           kGiven[(i / 100) % 8] + " " + std::to_string(i);
}

std::filesystem::path tableFor(std::size_t records) {
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    auto path = dir / ("clientes_" + std::to_string(records) + ".dbf");
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        if (Table::open(path).storedRecordCount() == records) {
            return path;
        }
        std::filesystem::remove(path);
    }
    std::size_t i = 0;
    Table::create(path,
                  {{"CLIENTE", 'C', 10},
                   {"NOMBRE", 'C', 60},
                   {"DIRECCION", 'C', 60},
                   {"COLONIA", 'C', 40},
                   {"POBLACION", 'C', 40},
                   {"CODPOS", 'C', 5}},
                  {0x03, 850}, [&](std::vector<Value>& r) {
                      if (i == records) {
                          return false;
                      }
                      r[0] = "C" + std::to_string(100000 + i);
                      r[1] = nombre(i);
                      r[2] = "CALLE " + std::string(kSurnames[(i / 7) % 10]) + " " +
                             std::to_string(i % 500);
                      r[3] = "COLONIA CENTRO";
                      r[4] = "GUADALAJARA";
                      r[5] = std::to_string(44000 + i % 1000);
                      ++i;
                      return true;
                  });
    return path;
}

// The table of `records` linked into a folder of its own with a .cdx beside it.
std::filesystem::path indexedTableFor(std::size_t records) {
    const auto table = tableFor(records);
    const auto dir = table.parent_path() / ("indexed_" + std::to_string(records));
    const auto path = dir / "CLIENTES.dbf";
    const auto index = dir / "CLIENTES.cdx";
    std::error_code error;
    if (std::filesystem::exists(index, error) && std::filesystem::equivalent(path, table, error)) {
        return path;
    }
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    std::filesystem::create_hard_link(table, path);
    marbete::dbase::testing::CdxTagToBuild tag;
    tag.name = "NOMBRE";
    tag.keyExpression = "NOMBRE";
    tag.keyLength = 60;
    tag.entries.reserve(records);
    for (std::size_t i = 0; i < records; ++i) {
        std::string key = nombre(i);
        key.resize(60, ' ');
        tag.entries.emplace_back(std::move(key), static_cast<std::uint32_t>(i + 1));
    }
    std::sort(tag.entries.begin(), tag.entries.end());
    std::ofstream(index, std::ios::binary) << marbete::dbase::testing::buildCdx({tag});
    return path;
}

void OpenIndexed(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    const auto path = indexedTableFor(records);
    const std::string key = nombre(records / 2);
    for (auto _ : state) {
        Table table = Table::open(path);
        benchmark::DoNotOptimize(table.findInIndexOrder(1, key, {}));
    }
}

// Runs `search` once per iteration and reports what each read, on average: the table's bytes
// (bytes_table) and the index's (bytes_index).
template <typename Search>
void searchAndCountBytes(benchmark::State& state, const Table& table, Search search) {
    const Table::BytesRead before = table.bytesRead();
    for (auto _ : state) {
        benchmark::DoNotOptimize(search());
    }
    const Table::BytesRead after = table.bytesRead();
    const auto perSearch = [&](std::uint64_t bytes) {
        return benchmark::Counter(static_cast<double>(bytes) /
                                      static_cast<double>(state.iterations()),
                                  benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    };
    state.counters["bytes_table"] = perSearch(after.table - before.table);
    state.counters["bytes_index"] = perSearch(after.index - before.index);
}

void LocateIndexed(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    Table table = Table::open(indexedTableFor(records));
    const std::size_t field = *table.fieldIndex("nombre");
    const std::string key = nombre(records / 2);
    const auto found = table.findInIndexOrder(field, key, {});
    if (!found || !found->row || table.recordNumber(*found->row) != records / 2 + 1) {
        state.SkipWithError("the indexed search did not find the middle record");
        return;
    }
    searchAndCountBytes(state, table, [&] { return table.findInIndexOrder(field, key, {}); });
}

void LocateIndexedNoMatch(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    Table table = Table::open(indexedTableFor(records));
    const std::size_t field = *table.fieldIndex("nombre");
    const auto found = table.findInIndexOrder(field, kNoMatch, {});
    if (!found || found->row) {
        state.SkipWithError("the indexed search did not run in the index, or found something");
        return;
    }
    searchAndCountBytes(state, table, [&] { return table.findInIndexOrder(field, kNoMatch, {}); });
}

void LocateIndexedNoMatchVerified(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    Table table = Table::open(indexedTableFor(records));
    const std::size_t field = *table.fieldIndex("nombre");
    while (table.verifyIndexSome(std::size_t{1} << 20)) {
    }
    const auto found = table.findInIndexOrder(field, kNoMatch, {});
    if (!table.indexVerified() || !found || found->row) {
        state.SkipWithError("the index was not verified, or the search found something");
        return;
    }
    searchAndCountBytes(state, table, [&] { return table.findInIndexOrder(field, kNoMatch, {}); });
}

// The step the search dialog takes (customer_table.cpp's kIndexCheckedInAStep).
constexpr std::size_t kVerifyStep = 32768;

void VerifyIndex(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    const auto path = indexedTableFor(records);
    const auto index = path.parent_path() / "CLIENTES.cdx";
    // Open and counted, as the search dialog holds it: the map's pages are in.
    Table table = Table::open(path);
    benchmark::DoNotOptimize(table.recordCount());
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another program wrote the index: the check starts again.
        std::filesystem::last_write_time(index, std::filesystem::last_write_time(index) +
                                                    std::chrono::seconds(1));
        state.ResumeTiming();
        for (bool more = true; more;) {
            const auto start = std::chrono::steady_clock::now();
            more = table.verifyIndexSome(kVerifyStep);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
        }
        if (!table.indexVerified()) {
            state.SkipWithError("the index did not verify");
            return;
        }
    }
    state.counters["longest_step_ms"] = longest;
}

void Open(benchmark::State& state) {
    auto records = static_cast<std::size_t>(state.range(0));
    auto path = tableFor(records);
    for (auto _ : state) {
        Table table = Table::open(path);
        benchmark::DoNotOptimize(table.fields().size());
    }
    std::size_t before = heapInUse;
    Table table = Table::open(path);
    std::size_t after = heapInUse;
    state.counters["heap_bytes"] = static_cast<double>(after - before);
    state.counters["heap_bytes_per_record"] =
        static_cast<double>(after - before) / static_cast<double>(records);
}

void Locate(benchmark::State& state, const std::string& key) {
    auto path = tableFor(static_cast<std::size_t>(state.range(0)));
    Table table = Table::open(path);
    std::size_t field = *table.fieldIndex("nombre");
    searchAndCountBytes(state, table, [&] { return table.findPrefix(field, key); });
}

void LocateNoMatch(benchmark::State& state) {
    Locate(state, kNoMatch);
}
void LocateMiddle(benchmark::State& state) {
    Locate(state, nombre(static_cast<std::size_t>(state.range(0)) / 2));
}

void RawScan(benchmark::State& state) {
    auto records = static_cast<std::size_t>(state.range(0));
    auto path = tableFor(records);
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    auto size = static_cast<std::size_t>(st.st_size);
    auto* data =
        static_cast<const unsigned char*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
    const std::size_t headerLength = data[8] | data[9] << 8;
    const std::size_t recordLength = data[10] | data[11] << 8;
    const std::size_t keyLength = std::strlen(kNoMatch);
    for (auto _ : state) {
        std::size_t found = records;
        const unsigned char* at = data + headerLength + kNombreOffset;
        for (std::size_t i = 0; i < records; ++i, at += recordLength) {
            if (std::memcmp(at, kNoMatch, keyLength) == 0) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    ::munmap(const_cast<unsigned char*>(data), size);
    ::close(fd);
}

void OpenAndCount(benchmark::State& state) {
    auto path = tableFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Table table = Table::open(path);
        benchmark::DoNotOptimize(table.recordCount());
    }
}

void EntryCheck(benchmark::State& state) {
    auto path = tableFor(static_cast<std::size_t>(state.range(0)));
    Table table = Table::open(path);
    table.recordCount();
    for (auto _ : state) {
        // Nothing past the check: the count is kept, record 1 is looked up in it.
        benchmark::DoNotOptimize(table.rowOfRecord(1));
    }
}

#define MARBETE_TABLE_SIZES                                                                        \
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)

BENCHMARK(Open) MARBETE_TABLE_SIZES;
BENCHMARK(LocateNoMatch) MARBETE_TABLE_SIZES;
BENCHMARK(LocateMiddle) MARBETE_TABLE_SIZES;
BENCHMARK(RawScan) MARBETE_TABLE_SIZES;
BENCHMARK(OpenAndCount) MARBETE_TABLE_SIZES;
BENCHMARK(EntryCheck)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenIndexed)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(LocateIndexed)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocateIndexedNoMatch)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(LocateIndexedNoMatchVerified)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(VerifyIndex)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
