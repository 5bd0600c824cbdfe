// Writes into a production index made of arbitrary bytes as the table engine will: the first
// byte picks the format (even: .cdx, odd: .mdx), the rest is the file. A run of appends, edits
// and deletions, drawn from the input, goes through the index writer, and our index checker
// reads the result. A damaged index must fail with the engine's error, never crash, read or
// write out of bounds or loop for ever.

#include "core/error.h"
#include "dbase/checker/index_checker.h"
#include "dbase/index/production_index_writer.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using marbete::dbase::Field;
using marbete::dbase::IndexFormat;
using marbete::dbase::ProductionIndexWriter;

namespace {

const std::vector<Field> kFields = {{"NOMBRE", 'C', 20, 0, 1},     {"CLIENTE", 'N', 8, 0, 21},
                                    {"CONTACT_ID", 'I', 4, 0, 29}, {"KEY_NAME", 'C', 50, 0, 33},
                                    {"TEST1", 'C', 50, 0, 83},     {"TEST2", 'N', 10, 0, 133}};
constexpr std::size_t kRecordLength = 143;

std::string randomRecord(std::minstd_rand& random) {
    std::string r(kRecordLength, ' ');
    const char* const names[] = {"GARCIA", "LOPEZ", "", "test1", "0test3", "Zamora"};
    const std::string name = names[random() % 6];
    r.replace(1, name.size(), name);
    r.replace(33, name.size(), name);
    r.replace(83, name.size(), name);
    const std::string number = std::to_string(static_cast<int>(random() % 2000) - 1000);
    r.replace(21 + 8 - number.size(), number.size(), number);
    r.replace(133 + 10 - number.size(), number.size(), number);
    const std::uint32_t id = random() % 300;
    for (std::size_t i = 0; i < 4; ++i) {
        r[29 + i] = static_cast<char>(id >> (8 * i) & 0xFF);
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const IndexFormat format = data[0] % 2 == 0 ? IndexFormat::FoxProCdx : IndexFormat::DBase4Mdx;
    const int fd = ::memfd_create("fuzz-index", 0);
    if (fd < 0) {
        return 0;
    }
    if (::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::uint32_t seed = static_cast<std::uint32_t>(size);
    for (std::size_t i = 0; i < size; i += 97) {
        seed = seed * 31 + data[i];
    }
    std::minstd_rand random(seed);
    std::vector<std::string> records;
    try {
        marbete::dbase::IndexWriterOptions options;
        options.flushBetweenWrites = false;
        ProductionIndexWriter writer =
            ProductionIndexWriter::open(path, format, kFields, 1252, "FUZZ.DBF", options);
        for (int op = 0; op < 48; ++op) {
            const unsigned roll = random() % 10;
            try {
                if (records.empty() || roll < 5) {
                    records.push_back(randomRecord(random));
                    writer.recordChanged(static_cast<std::uint32_t>(records.size()), nullptr,
                                         records.back());
                } else {
                    const std::size_t at = random() % records.size();
                    std::string changed = roll < 8 ? randomRecord(random) : records[at];
                    if (roll >= 8) {
                        changed[0] = changed[0] == '*' ? ' ' : '*';
                    }
                    const std::string old = records[at];
                    records[at] = changed;
                    writer.recordChanged(static_cast<std::uint32_t>(at + 1), &old, changed);
                }
            } catch (const marbete::EDBEngineError&) {
            }
        }
    } catch (const marbete::Error&) {
    }
    marbete::dbase::checkProductionIndex(path, format, kFields, 1252, records);
    ::close(fd);
    return 0;
}
