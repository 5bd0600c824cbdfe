// The table shared with FoxPro-compatible programs, which take FoxPro's locks: the index's own lock
// (byte 0x7FFFFFFE of the .cdx: shared to read, exclusive to change), record locks, the header's
// lock for an append, and the table's use mark (every program that has the table open marks it
// shared; one that wants it alone, to PACK or REINDEX, marks it exclusive). The other program here
// is a child process of ours that takes those locks in a FoxPro-compatible program's order: it
// writes the record under the record's lock, then changes the index under the index's lock, and
// never takes the header's lock for a change.

#include "core/error.h"
#include "customer_file.h"
#include "dbase/index/production_index_writer.h"
#include "dbase/storage/mapped_file.h"
#include "dbase/storage/record_lock.h"
#include "dbase/table_sync_seam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace marbete::dbase {
namespace {

namespace fs = std::filesystem;
using marbete::testing::ChildProcess;
using marbete::testing::ChildRole;
using marbete::testing::reportToParent;
using testing::code;
using testing::customerFile;
using testing::kCustomers;
using testing::searchCode;

constexpr std::size_t kCodeOffset = 1;
constexpr std::size_t kNameOffset = 11;
constexpr std::size_t kNameLength = 30;

std::string withName(std::string record, const std::string& name) {
    record.replace(kNameOffset, kNameLength, name + std::string(kNameLength - name.size(), ' '));
    return record;
}

std::string appendedCodeOf(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "B%09d", n);
    return text;
}

void waitForFile(const fs::path& file) {
    while (!fs::exists(file)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A FoxPro-compatible program's side of the table: the file marked in shared use for as long as
// it is open, records written under their lock, appends under the header's lock, and every index
// change under the index's lock (ProductionIndexWriter::recordChanged takes it).
class FoxProProgram {
public:
    explicit FoxProProgram(const fs::path& dbf)
        : dbf_(dbf), file_(detail::MappedFile::open(dbf, false, dbf.string())), inUse_(file_),
          index_(ProductionIndexWriter::open(fs::path(dbf).replace_extension(".cdx"),
                                             IndexFormat::FoxProCdx, fieldsOf(dbf), 1252,
                                             dbf.string())) {
        std::string header(12, '\0');
        file_.readAt(0, header.data(), header.size(), dbf.string());
        headerLength_ = le(header, 8, 2);
        recordLength_ = le(header, 10, 2);
    }

    std::string record(std::uint32_t number) const {
        std::string bytes(recordLength_, '\0');
        file_.readAt(offsetOf(number), bytes.data(), bytes.size(), dbf_.string());
        return bytes;
    }

    // `beforeIndex` runs between the record's write and the index's change.
    void change(std::uint32_t number, const std::function<std::string(std::string)>& edit,
                const std::function<void()>& beforeIndex = {}) {
        const detail::RecordLock lock(file_, Dialect::VisualFoxPro, number, dbf_.string());
        const std::string before = record(number);
        const std::string after = edit(before);
        file_.writeAt(offsetOf(number), after.data(), after.size(), dbf_.string());
        if (beforeIndex) {
            beforeIndex();
        }
        index_.recordChanged(number, &before, after);
    }

    std::uint32_t append(const std::string& bytes) {
        std::uint32_t number = 0;
        {
            const detail::RecordLock header(file_, Dialect::VisualFoxPro,
                                            detail::RecordLock::kHeader, dbf_.string());
            unsigned char count[4];
            file_.readAt(4, count, 4, dbf_.string());
            number = 1 + (count[0] | count[1] << 8 | count[2] << 16 |
                          static_cast<std::uint32_t>(count[3]) << 24);
            const std::string withEnd = bytes + '\x1A';
            file_.writeAt(offsetOf(number), withEnd.data(), withEnd.size(), dbf_.string());
            const unsigned char newCount[4] = {
                static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
            file_.writeAt(4, newCount, 4, dbf_.string());
        }
        const detail::RecordLock lock(file_, Dialect::VisualFoxPro, number, dbf_.string());
        index_.recordChanged(number, nullptr, bytes);
        return number;
    }

private:
    static std::vector<Field> fieldsOf(const fs::path& dbf) {
        return Table::open(dbf, OpenMode::ReadOnly).fields();
    }
    static std::size_t le(const std::string& bytes, std::size_t at, int size) {
        std::size_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    }
    std::uint64_t offsetOf(std::uint32_t number) const {
        return headerLength_ + static_cast<std::uint64_t>(number - 1) * recordLength_;
    }

    fs::path dbf_;
    detail::MappedFile file_;
    detail::MappedFile::Use inUse_;
    ProductionIndexWriter index_;
    std::size_t headerLength_ = 0;
    std::size_t recordLength_ = 0;
};

// Child: once `go` exists, changes the code of record `number` to `newCode`, saying "index" once
// the record is written and the index's change is next.
int changeCode(const std::vector<std::string>& arguments) {
    try {
        FoxProProgram program(arguments.at(0));
        const auto number = static_cast<std::uint32_t>(std::stoul(arguments.at(1)));
        const std::string newCode = arguments.at(2);
        reportToParent("ready");
        waitForFile(arguments.at(3));
        program.change(
            number, [&](std::string bytes) { return bytes.replace(kCodeOffset, 10, newCode); },
            [] { reportToParent("index"); });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "foxpro-change: %s\n", e.what());
        return 1;
    }
}

const ChildRole kChangeCode("foxpro-change", changeCode);

// Child: holds the table for itself until `release` exists, having said "held", or says "refused"
// when another program's use kept it from taking the table.
int useExclusively(const std::vector<std::string>& arguments) {
    marbete::testing::ExclusiveUse use(arguments.at(0));
    if (!use.holdsIt()) {
        reportToParent("refused");
        return 0;
    }
    reportToParent("held");
    waitForFile(arguments.at(1));
    return 0;
}

const ChildRole kExclusiveUser("exclusive-user", useExclusively);

class Sharing : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { MARBETE_SKIP_WITHOUT_TOOLS(); }
    void TearDown() override {
        detail::indexPageWriteHook = nullptr;
        detail::syncStepHook = nullptr;
    }
};

// What the hooks below do, set by the test that runs them (a hook is a plain function).
struct Interleaving {
    std::function<void()> act;
    int calls = 0;
    int at = 0; // the call to act at
};
Interleaving* interleaving = nullptr;

void actAtTheChosenPageWrite(const fs::path&, std::uint64_t) {
    if (interleaving != nullptr && ++interleaving->calls == interleaving->at) {
        interleaving->act();
    }
}

// Our writer stopped between two page writes of its change while the other program changes the
// neighbouring customer's code: the other waits for the index's lock (or, without it, rewrites the
// tree under our half-made change), then both changes are in the table and in every tag.
TEST_P(Sharing, IndexChangesExcludeEachOther) {
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, GetParam());
    Table table = Table::open(dbf);
    const std::size_t cliente = *table.fieldIndex("CLIENTE");
    const fs::path go = dir / "go";
    std::optional<ChildProcess> other;
    other.emplace("foxpro-change",
                  std::vector<std::string>{dbf.string(), "92", "N000000092", go.string()});
    ASSERT_EQ(other->nextReport(), "ready");
    Interleaving stop;
    stop.at = 2;
    stop.act = [&] {
        testing::writeBytes(go, "");
        ASSERT_EQ(other->nextReport(), "index");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    interleaving = &stop;
    detail::indexPageWriteHook = actAtTheChosenPageWrite;
    table.setValue(table.identify(*table.rowOfRecord(90), cliente), cliente,
                   std::string("N000000090"));
    detail::indexPageWriteHook = nullptr;
    interleaving = nullptr;
    EXPECT_EQ(stop.calls >= stop.at, true) << "our change wrote fewer pages than expected";
    EXPECT_EQ(other->wait(), 0);

    const auto records = testing::rawRecords(dbf);
    EXPECT_EQ(records[89].substr(kCodeOffset, 10), "N000000090");
    EXPECT_EQ(records[91].substr(kCodeOffset, 10), "N000000092");
    EXPECT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(searchCode(table, "N000000090"), 90u);
    EXPECT_EQ(searchCode(table, "N000000092"), 92u);
    EXPECT_EQ(searchCode(table, code(92)), 0u);
    EXPECT_FALSE(table.takeIndexProblem());
}

// Another program has the table for itself: a change, a search and an opening wait a short while,
// then say so, and nothing is written; once it lets go, the same change is made. While our change
// is under way, the other program cannot have the table for itself.
TEST_P(Sharing, ExclusiveUseIsHonouredBothWays) {
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, GetParam());
    Table table = Table::open(dbf);
    const std::size_t nombre = *table.fieldIndex("NOMBRE");
    const RecordIdentity fifth = table.identify(4, *table.fieldIndex("CLIENTE"));
    const std::string tableBefore = testing::readBytes(dbf);
    const std::string indexBefore = testing::readBytes(dir / "CLIENTES.cdx");
    const fs::path release = dir / "release";
    {
        ChildProcess other("exclusive-user", {dbf.string(), release.string()});
        ASSERT_EQ(other.nextReport(), "held");
        auto refusalOf = [](const std::function<void()>& act) {
            try {
                act();
            } catch (const EDBEngineError& refusal) {
                return refusal.message();
            }
            return std::string("done");
        };
        const std::string exclusively = "is in use by another program exclusively";
        EXPECT_NE(refusalOf([&] {
                      table.setValue(fifth, nombre, std::string("CAMBIADO"));
                  }).find(exclusively),
                  std::string::npos);
        EXPECT_NE(refusalOf([&] { table.findPrefix(nombre, "NOMBRE 3"); }).find(exclusively),
                  std::string::npos);
        EXPECT_NE(refusalOf([&] { Table::open(dbf); }).find(exclusively), std::string::npos);
        testing::writeBytes(release, "");
        EXPECT_EQ(other.wait(), 0);
    }
    // Read once the other program let go: on Windows nobody reads a file held so.
    EXPECT_EQ(testing::readBytes(dbf), tableBefore);
    EXPECT_EQ(testing::readBytes(dir / "CLIENTES.cdx"), indexBefore);
    fs::remove(release);
    table.setValue(fifth, nombre, std::string("CAMBIADO"));
    EXPECT_EQ(testing::rawRecords(dbf)[4].substr(kNameOffset, 8), "CAMBIADO");

    std::string answer;
    Interleaving during;
    during.at = 1;
    during.act = [&] {
        testing::writeBytes(release, "");
        ChildProcess other("exclusive-user", {dbf.string(), release.string()});
        answer = other.nextReport().value_or("ended");
        other.wait();
    };
    interleaving = &during;
    detail::indexPageWriteHook = actAtTheChosenPageWrite;
    table.setValue(fifth, nombre, std::string("OTRA VEZ"));
    interleaving = nullptr;
    EXPECT_EQ(answer, "refused");
    EXPECT_EQ(testing::verifyTableIndex(table), "");
}

// A change the index cannot take (here a tag's root page is damaged, which only the insertion of
// the new record's key reads) writes neither file, and says that nothing was written.
TEST_P(Sharing, AChangeTheIndexCannotTakeWritesNeitherFile) {
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, GetParam());
    const fs::path cdx = dir / "CLIENTES.cdx";
    Table table = Table::open(dbf);
    std::string index = testing::readBytes(cdx);
    for (const IndexTag& tag : detail::readIndexTags(cdx, IndexFormat::FoxProCdx, table.fields())) {
        if (tag.name == "NOMBRE") {
            // The root's entry count, far more than a page holds.
            index[static_cast<std::size_t>(tag.rootOffset) + 2] = '\xFF';
            index[static_cast<std::size_t>(tag.rootOffset) + 3] = '\x7F';
        }
    }
    testing::writeBytes(cdx, index);
    const std::string tableBefore = testing::readBytes(dbf);
    try {
        table.appendRecord({std::string("N000000401"), std::string("NUEVO")});
        ADD_FAILURE() << "the record was added";
    } catch (const EDBEngineError& refusal) {
        EXPECT_NE(refusal.message().find("nothing was written"), std::string::npos)
            << refusal.message();
    }
    EXPECT_EQ(testing::readBytes(dbf), tableBefore);
    EXPECT_EQ(testing::readBytes(cdx), index);
    // Until the index is mended, changes are refused before anything is written.
    EXPECT_TRUE(table.changeRefusal());
    EXPECT_THROW(
        table.setValue(table.identify(0), *table.fieldIndex("NOMBRE"), std::string("CAMBIADO")),
        EDBEngineError);
    EXPECT_EQ(testing::readBytes(dbf), tableBefore);
}

// Another program appends between the moment the table's file is mapped and the moment its
// header is read (the record first, then the header's count, as every writer does): the table
// opens with the new record, never as a file cut short.
TEST_P(Sharing, OpeningBesideAnAppenderSeesEveryRecord) {
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, GetParam());
    static fs::path appendTo;
    appendTo = dbf;
    detail::syncStepHook = [](detail::SyncStep step, const fs::path&) {
        if (step != detail::SyncStep::Opened) {
            return;
        }
        detail::syncStepHook = nullptr;
        FoxProProgram other(appendTo);
        other.append(withName(other.record(1), "NUEVO"));
    };
    Table table = Table::open(dbf);
    detail::syncStepHook = nullptr;
    EXPECT_EQ(table.recordCount(), kCustomers + 1);
    EXPECT_EQ(std::get<std::string>(table.value(kCustomers, *table.fieldIndex("NOMBRE"))), "NUEVO");
}

// Child: appends customers, as a FoxPro-compatible program does, until `stop` exists.
int appendUntilStopped(const std::vector<std::string>& arguments) {
    try {
        FoxProProgram program(arguments.at(0));
        const std::string model = withName(program.record(1), "AGREGADO");
        reportToParent("appending");
        for (int n = 0; !fs::exists(arguments.at(1)); ++n) {
            std::string bytes = model;
            program.append(bytes.replace(kCodeOffset, 10, appendedCodeOf(n)));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "foxpro-appender: %s\n", e.what());
        return 1;
    }
}

const ChildRole kAppender("foxpro-appender", appendUntilStopped);

// Opening the table over and over while another program appends: none is refused as cut short.
TEST_P(Sharing, OpensBesideAnAppenderAreNeverRefused) {
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, GetParam());
    const fs::path stop = dir / "stop";
    ChildProcess appender("foxpro-appender", {dbf.string(), stop.string()});
    ASSERT_EQ(appender.nextReport(), "appending");
    const char* asked = std::getenv("MARBETE_SHARING_OPENS");
    const int opens = asked != nullptr ? std::atoi(asked) : 1000;
    int refused = 0;
    std::size_t last = 0;
    for (int i = 0; i < opens; ++i) {
        try {
            last = Table::open(dbf).storedRecordCount();
        } catch (const EDBEngineError& refusal) {
            if (++refused <= 3) {
                ADD_FAILURE() << refusal.message();
            }
        }
    }
    testing::writeBytes(stop, "");
    EXPECT_EQ(appender.wait(), 0);
    EXPECT_EQ(refused, 0);
    EXPECT_GT(last, kCustomers) << "the other program appended nothing meanwhile";
}

INSTANTIATE_TEST_SUITE_P(Dialects, Sharing, ::testing::Values("fp", "vfp"), [](const auto& info) {
    return std::string(info.param) == "fp" ? "FoxPro2" : "VisualFoxPro";
});

// --- many writers at once

// Each writer owns the customers whose record number leaves `owner` modulo kWriters, and the
// customers it appends: it renames, deletes (about one change in ten) and appends (as often), and
// at the end reports, for every record it touched, what that record must hold. Two of them take
// FoxPro's locks as a FoxPro-compatible program does, two are our engine.
constexpr std::uint32_t kWriters = 4;

double sharingSeconds() {
    const char* asked = std::getenv("MARBETE_SHARING_SECONDS");
    return asked != nullptr ? std::atof(asked) : 4.0;
}

std::string appendedCode(std::uint32_t owner, int step) {
    char text[16];
    std::snprintf(text, sizeof text, "A%u%08d", owner, step);
    return text;
}

// The report of one record: "<record> <deleted 0|1> <code> <name>".
void reportRecord(std::uint32_t number, bool deleted, const std::string& codeText,
                  const std::string& name) {
    reportToParent(std::to_string(number) + " " + (deleted ? "1" : "0") + " " + codeText + " " +
                   name);
}

template <typename Change, typename Delete, typename Append>
int writeAsOwner(const std::vector<std::string>& arguments, const char* mark, Change change,
                 Delete remove, Append append) {
    const auto owner = static_cast<std::uint32_t>(std::stoul(arguments.at(1)));
    const fs::path go = arguments.at(2);
    std::mt19937 random(owner + 7);
    struct Held {
        std::string code;
        std::string name;
        bool deleted = false;
    };
    std::map<std::uint32_t, Held> mine;
    for (std::uint32_t n = 1; n <= kCustomers; ++n) {
        if (n % kWriters == owner) {
            mine[n] = {code(n), "NOMBRE " + std::to_string(n)};
        }
    }
    reportToParent("ready");
    waitForFile(go);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(sharingSeconds() * 1000));
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
        const int dice = static_cast<int>(random() % 10);
        if (dice == 0) {
            const std::string name =
                std::string(mark) + std::to_string(owner) + " NUEVO " + std::to_string(step);
            const std::uint32_t number = append(appendedCode(owner, step), name);
            mine[number] = {appendedCode(owner, step), name};
            continue;
        }
        auto pick = mine.begin();
        std::advance(pick, static_cast<long>(random() % mine.size()));
        if (pick->second.deleted) {
            continue;
        }
        if (dice == 1) {
            remove(pick->first, pick->second.code);
            pick->second.deleted = true;
        } else {
            const std::string name =
                std::string(mark) + std::to_string(owner) + " PASO " + std::to_string(step);
            change(pick->first, pick->second.code, name);
            pick->second.name = name;
        }
    }
    for (const auto& [number, held] : mine) {
        reportRecord(number, held.deleted, held.code, held.name);
    }
    return 0;
}

int foxProWriter(const std::vector<std::string>& arguments) {
    try {
        FoxProProgram program(arguments.at(0));
        return writeAsOwner(
            arguments, "F",
            [&](std::uint32_t number, const std::string&, const std::string& name) {
                program.change(number, [&](std::string bytes) { return withName(bytes, name); });
            },
            [&](std::uint32_t number, const std::string&) {
                program.change(number, [](std::string bytes) { return bytes.replace(0, 1, "*"); });
            },
            [&](const std::string& newCode, const std::string& name) {
                std::string bytes = withName(program.record(1), name);
                bytes[0] = ' ';
                return program.append(bytes.replace(kCodeOffset, 10, newCode));
            });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "foxpro-writer: %s\n", e.what());
        return 1;
    }
}

int engineWriter(const std::vector<std::string>& arguments) {
    try {
        Table table = Table::open(arguments.at(0));
        const std::size_t cliente = *table.fieldIndex("CLIENTE");
        const std::size_t nombre = *table.fieldIndex("NOMBRE");
        auto identity = [&](std::uint32_t number, const std::string& codeText) {
            return RecordIdentity{number, cliente, codeText};
        };
        return writeAsOwner(
            arguments, "E",
            [&](std::uint32_t number, const std::string& codeText, const std::string& name) {
                table.setValue(identity(number, codeText), nombre, name);
            },
            [&](std::uint32_t number, const std::string& codeText) {
                table.deleteRecord(identity(number, codeText));
            },
            [&](const std::string& newCode, const std::string& name) {
                return static_cast<std::uint32_t>(table.appendRecord({newCode, name}));
            });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine-writer: %s\n", e.what());
        return 1;
    }
}

const ChildRole kFoxProWriter("foxpro-writer", foxProWriter);
const ChildRole kEngineWriter("engine-writer", engineWriter);

// Every record holds what its writer last wrote to it (none lost, none on another record), and
// every tag lists exactly what a fresh rebuild from the records would (our checker and
// XBase::Index); no writer dies.
TEST(SharingWithWriters, FoxProProgramsAndOurEngineWritingAtOnceLoseNothing) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    const fs::path dbf = customerFile(dir, "vfp");
    const fs::path go = dir / "go";
    std::deque<ChildProcess> writers;
    for (std::uint32_t owner = 0; owner < kWriters; ++owner) {
        writers.emplace_back(
            owner < 2 ? "foxpro-writer" : "engine-writer",
            std::vector<std::string>{dbf.string(), std::to_string(owner), go.string()});
    }
    for (auto& writer : writers) {
        ASSERT_EQ(writer.nextReport(), "ready");
    }
    testing::writeBytes(go, "");
    std::map<std::uint32_t, std::string> expected;
    for (auto& writer : writers) {
        while (auto line = writer.nextReport()) {
            const auto space = line->find(' ');
            expected[static_cast<std::uint32_t>(std::stoul(line->substr(0, space)))] =
                line->substr(space + 1);
        }
        EXPECT_EQ(writer.wait(), 0);
    }

    const auto records = testing::rawRecords(dbf);
    ASSERT_EQ(records.size(), expected.size()) << "records added or lost";
    std::size_t wrong = 0;
    for (const auto& [number, want] : expected) {
        const std::string& bytes = records.at(number - 1);
        std::string name = bytes.substr(kNameOffset, kNameLength);
        name.erase(name.find_last_not_of(' ') + 1);
        const std::string got = std::string(bytes[0] == '*' ? "1" : "0") + " " +
                                bytes.substr(kCodeOffset, 10) + " " + name;
        if (got != want && ++wrong <= 10) {
            ADD_FAILURE() << "record " << number << " holds \"" << got << "\", not \"" << want
                          << "\"";
        }
    }
    EXPECT_EQ(wrong, 0u);
    Table table = Table::open(dbf);
    EXPECT_EQ(testing::verifyTableIndex(table), "");
}

} // namespace
} // namespace marbete::dbase
