// The production index writer against real FoxPro .cdx and dBASE IV .mdx files: records are
// changed in copies of the sample tables, the writer is told, and after every write our checker
// finds nothing wrong and Perl's XBase::Index walks every tag in key order and finds each record
// by its key, exactly once. Then thousands of random edits, appends and deletions against a
// table with several tags, and the tags the writer refuses.

#include "cdx_writer.h"
#include "core/error.h"
#include "dbase/checker/index_checker.h"
#include "dbase/index/index_key.h"
#include "dbase/index/production_index.h"
#include "dbase/index/production_index_writer.h"
#include "dbase/index/tag_key.h"
#include "dbase/table.h"
#include "index_verify.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace marbete::dbase {
namespace {

// The fixtures sit in the source tree, so the tests work on copies in a scratch folder and leave
// these files as they are.
const std::filesystem::path kFixtures =
    std::filesystem::path(MARBETE_SOURCE_DIR) / "tests" / "dbase" / "fixtures";

// Binary mode keeps every byte as stored, with no line-end translation, so two results can be
// compared byte for byte. A file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table and its index, both copies in a scratch folder; records are edited as bytes.
class IndexedTable {
public:
    // Opens the writer on an index that already exists and leaves dbf_ empty, so a table built
    // this way has its records in memory only. "TABLE.DBF" is just the table name handed to the
    // writer; no such file is created here.
    IndexedTable(std::filesystem::path index, IndexFormat format, std::vector<Field> fields,
                 int codePage, std::vector<std::string> records, IndexWriterOptions options)
        : index_(std::move(index)), format_(format), fields_(std::move(fields)),
          codePage_(codePage), records_(std::move(records)),
          writer_(ProductionIndexWriter::open(index_, format_, fields_, codePage_, "TABLE.DBF",
                                              options)) {}

    // Copies `table` and its index (same base name) from the fixtures.
    static IndexedTable copyOf(const testing::ScratchDir& dir, const std::string& table,
                               const std::string& index, IndexWriterOptions options = {},
                               const std::filesystem::path& source = kFixtures) {
        const auto from = source / table;
        // Only the file name is kept, so "foxprodb/contacts.dbf" becomes "contacts.dbf" directly
        // in the scratch folder, and the index lands beside it.
        const auto dbf = dir / from.filename().string();
        std::filesystem::copy_file(from, dbf);
        const auto idx = dir / std::filesystem::path(index).filename().string();
        std::filesystem::copy_file(source / index, idx);
        // copy_file carries the permissions over, so a read-only fixture would give a read-only
        // copy that writeToTable() could not open. `add` leaves the other permission bits alone.
        std::filesystem::permissions(dbf, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::permissions(idx, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        // Opened only to learn the dialect, fields and code page; the record bytes are cut from
        // the file directly below, because the writer takes them raw.
        Table t = Table::open(dbf, OpenMode::ReadOnly);
        const std::string bytes = readFile(dbf);
        // The count is little-endian: bytes 2C 01 give 0x2C | 1 << 8 = 300. Only its two low bytes
        // are read, so a sample must hold fewer than 65536 records. The unsigned casts stop a byte
        // of 0x80 or more from being sign-extended into the result.
        const auto count = static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) |
                                                    static_cast<unsigned char>(bytes[5]) << 8);
        const std::size_t header =
            static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        const std::size_t length =
            static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
        std::vector<std::string> records;
        // Record r + 1 starts at header + r * length: with a header of 296 bytes and records of
        // 50, record 3 is at 396. Each slice starts with the deletion flag, so field offsets count
        // from 1.
        for (std::size_t r = 0; r < count; ++r) {
            records.push_back(bytes.substr(header + r * length, length));
        }
        // Both FoxPro dialects take the .cdx format; any other dialect is treated as having an
        // .mdx.
        const IndexFormat format =
            t.dialect() == Dialect::FoxPro2 || t.dialect() == Dialect::VisualFoxPro
                ? IndexFormat::FoxProCdx
                : IndexFormat::DBase4Mdx;
        IndexedTable indexed(idx, format, t.fields(), t.codePage(), std::move(records), options);
        // Set after construction: from here on change() and append() also write to the copied
        // table, for which they need its path and header length.
        indexed.dbf_ = dbf;
        indexed.header_ = header;
        return indexed;
    }

    const std::vector<Field>& fields() const { return fields_; }
    // The name must match exactly and must exist, since the result of the search is dereferenced
    // without a test for the end.
    const Field& field(const std::string& name) const {
        return *std::find_if(fields_.begin(), fields_.end(),
                             [&](const Field& f) { return f.name == name; });
    }
    // Numbers start at 1, as in the table, while the vector starts at 0. The reference points into
    // records_, which append() may reallocate, so take a copy before changing anything.
    const std::string& record(std::uint32_t number) const { return records_[number - 1]; }
    std::size_t count() const { return records_.size(); }
    ProductionIndexWriter& writer() { return writer_; }
    const std::filesystem::path& indexPath() const { return index_; }

    // Writes the record's new bytes, as the engine will: the table first, then the index.
    void change(std::uint32_t number, std::string bytes) {
        // Asked before anything is altered: if the writer throws here, records_ and the table file
        // still hold the old bytes.
        writer_.checkChange(number, &records_[number - 1], bytes);
        // A copy, because the next line overwrites the slot it comes from and recordChanged()
        // needs both versions to tell the old keys from the new.
        const std::string old = records_[number - 1];
        records_[number - 1] = bytes;
        writeToTable(number);
        writer_.recordChanged(number, &old, bytes);
    }
    std::uint32_t append(std::string bytes) {
        const auto number = static_cast<std::uint32_t>(records_.size() + 1);
        // A null pointer in place of the old bytes says that the record did not exist before. The
        // number is worked out before push_back, so it is the position the record is about to
        // take.
        writer_.checkChange(number, nullptr, bytes);
        records_.push_back(bytes);
        writeToTable(number);
        writer_.recordChanged(number, nullptr, bytes);
        return number;
    }
    // Fits the value to the field's exact length, cutting it or padding it on the right: character
    // fields with blanks, other types with zero bytes. The replacement is thus as long as the
    // field and the rest of the record does not shift. "417" in a longer numeric field is followed
    // by zero bytes, not blanks.
    void setField(std::string& bytes, const std::string& name, const std::string& value) const {
        const Field& f = field(name);
        std::string padded = value;
        padded.resize(static_cast<std::size_t>(f.length), f.type == 'C' ? ' ' : '\0');
        bytes.replace(static_cast<std::size_t>(f.offset), padded.size(), padded);
    }
    // Little-endian, as integer fields are stored: 100 gives 64 00 00 00 and -7 gives F9 FF FF FF.
    // The shift works on the unsigned value, so the sign plays no part in it.
    static std::string int32(std::int32_t value) {
        std::string out(4, '\0');
        for (std::size_t i = 0; i < 4; ++i) {
            out[i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i) & 0xFF);
        }
        return out;
    }

    // Our checker, then XBase::Index: every record the tag takes, in key order, once, found by
    // its key. Returns what differs; empty when both agree with the records.
    std::string verify() const {
        // The comparison is with the records in memory, not with the table file, so it also works
        // for an index that has no table beside it.
        return testing::verifyIndex(index_, format_, fields_, codePage_, records_);
    }

private:
    void writeToTable(std::uint32_t number) {
        if (dbf_.empty()) {
            return;
        }
        // Opening for both input and output keeps the existing contents; output alone would
        // truncate the table.
        std::fstream file(dbf_, std::ios::in | std::ios::out | std::ios::binary);
        // All the records have the same length, and both callers have at least one in records_ by
        // now, so front() exists.
        const std::size_t length = records_.front().size();
        file.seekp(static_cast<std::streamoff>(header_ + (number - 1) * length));
        file.write(records_[number - 1].data(), static_cast<std::streamsize>(length));
        // The record count is rewritten every time; after an append it must take in the new
        // record, and after a change it is the same number again.
        file.seekp(4);
        const auto count = static_cast<std::uint32_t>(records_.size());
        const std::string bytes = int32(static_cast<std::int32_t>(count));
        file.write(bytes.data(), 4);
    }

    std::filesystem::path index_;
    IndexFormat format_;
    std::vector<Field> fields_;
    int codePage_;
    // The reference for verify(): the keys the index ought to hold are worked out from these
    // bytes.
    std::vector<std::string> records_;
    // Must stay declared after index_, format_, fields_ and codePage_: members are initialised in
    // declaration order, and open() is given those four.
    ProductionIndexWriter writer_;
    // Empty when the table was built from an index alone; writeToTable() then does nothing.
    std::filesystem::path dbf_;
    std::size_t header_ = 0;
};

// --- the sample files

TEST(IndexWriterOnSamples, FoxProContactsEditsAppendsAndDeletions) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    auto t = IndexedTable::copyOf(dir, "foxprodb/contacts.dbf", "foxprodb/contacts.CDX");
    // Checks the sample before any change, so that a later difference can be put down to the
    // writer.
    ASSERT_EQ(t.verify(), "");
    std::string r = t.record(2);
    t.setField(r, "CONTACT_ID", IndexedTable::int32(100));
    t.change(2, r);
    ASSERT_EQ(t.verify(), "");
    r = t.record(4);
    // A negative value, stored as F9 FF FF FF; in a tag on this field it has to sort below the
    // positive ones, although its raw bytes compare higher.
    t.setField(r, "CONTACT_TY", IndexedTable::int32(-7));
    t.change(4, r);
    ASSERT_EQ(t.verify(), "");
    r = t.record(1);
    // The rest of the record repeats record 1, so the new one needs an identifier of its own: the
    // CONTACT_ID tag refuses a duplicate, as the next test shows.
    t.setField(r, "CONTACT_ID", IndexedTable::int32(6));
    t.append(r);
    ASSERT_EQ(t.verify(), "");
    r = t.record(3);
    r[0] = '*'; // FoxPro keeps a deleted record in its index
    t.change(3, r);
    ASSERT_EQ(t.verify(), "");
}

TEST(IndexWriterOnSamples, ACandidateTagRefusesADuplicateAndWritesNothing) {
    testing::ScratchDir dir;
    auto t = IndexedTable::copyOf(dir, "foxprodb/contacts.dbf", "foxprodb/contacts.CDX");
    const std::string before = readFile(t.indexPath());
    std::string r = t.record(2);
    // CONTACT_ID is the first field, so its four bytes follow the deletion flag at offset 1.
    // Copying them raw gives record 2 the same key as record 1.
    t.setField(r, "CONTACT_ID", t.record(1).substr(1, 4));
    try {
        t.change(2, r);
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.message(), "Uniqueness of index CONTACT_ID is violated.");
    }
    // The whole file is compared, so even a page rewritten before the refusal would show up.
    EXPECT_EQ(readFile(t.indexPath()), before);
}

TEST(IndexWriterOnSamples, FoxProCallsGrowsItsTreesThroughSplits) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    auto t = IndexedTable::copyOf(dir, "foxprodb/calls.dbf", "foxprodb/calls.CDX");
    // The seed is fixed and the values come from % instead of a library distribution, so a failure
    // comes back with the same sequence of records.
    std::mt19937 random(12);
    for (int i = 0; i < 400; ++i) {
        std::string r = t.record(1 + random() % t.count());
        // CALL_ID takes the number the new record will get, so no two appended records share one.
        t.setField(r, "CALL_ID", IndexedTable::int32(static_cast<std::int32_t>(t.count() + 1)));
        // Values from -10 to 39: 400 appends over 50 values give long runs of equal keys, which
        // the index has to order by record number. The cast comes before the subtraction, which
        // would wrap around in unsigned arithmetic.
        t.setField(r, "CONTACT_ID",
                   IndexedTable::int32(static_cast<std::int32_t>(random() % 50) - 10));
        t.append(r);
        // Each check runs Perl over the whole index, so it is done after the first six appends,
        // where the first changes to the trees are easiest to trace, and then after every
        // hundredth.
        if (i < 6 || i % 100 == 99) {
            ASSERT_EQ(t.verify(), "") << "after append " << i;
        }
    }
    // Moves existing keys instead of adding new ones. CONTACT_ID now takes only 0 to 6, so entries
    // leave their places all over the tree and crowd into a few runs of duplicates.
    for (int i = 0; i < 300; ++i) {
        const auto number = static_cast<std::uint32_t>(1 + random() % t.count());
        std::string r = t.record(number);
        t.setField(r, "CONTACT_ID", IndexedTable::int32(static_cast<std::int32_t>(random() % 7)));
        t.change(number, r);
    }
    ASSERT_EQ(t.verify(), "");
}

TEST(IndexWriterOnSamples, FoxProSetupCharacterKeys) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    auto t = IndexedTable::copyOf(dir, "foxprodb/setup.dbf", "foxprodb/setup.CDX");
    std::string r = t.record(1);
    t.setField(r, "KEY_NAME", "AAA first now");
    t.change(1, r);
    ASSERT_EQ(t.verify(), "");
    // Appended out of order on purpose: "mid", "mid key" and "mid key 2" share a prefix and differ
    // only where the shorter ones have trailing blanks, and the empty name gives an all-blank key.
    for (const char* name : {"zeta", "mid key", "", "mid", "mid key 2"}) {
        t.setField(r, "KEY_NAME", name);
        t.append(r);
        ASSERT_EQ(t.verify(), "") << name;
    }
}

TEST(IndexWriterOnSamples, DBaseMdxEditsAppendsAndSplits) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    auto t = IndexedTable::copyOf(dir, "dbase4mdx/TEST.DBF", "dbase4mdx/TEST.MDX");
    ASSERT_EQ(t.verify(), "");
    std::string r = t.record(1);
    t.setField(r, "TEST1", "a new first");
    t.setField(r, "TEST2", "      12.5");
    t.change(1, r);
    ASSERT_EQ(t.verify(), "");
    std::mt19937 random(7);
    // With 60 appends and only 40 possible names, duplicates are certain. The checks come after
    // the first four appends and after the 20th, 40th and 60th.
    for (int i = 0; i < 60; ++i) {
        t.setField(r, "TEST1", "name " + std::to_string(random() % 40));
        t.setField(r, "TEST2", std::to_string(random() % 1000));
        t.append(r);
        if (i < 4 || i % 20 == 19) {
            ASSERT_EQ(t.verify(), "") << "after append " << i;
        }
    }
}

// --- thousands of random changes against several tags

struct TortureCase {
    // The name also becomes the suffix of the test's name, so it may hold only characters
    // GoogleTest accepts there. `operations` must be at least 10, because the test divides it by
    // ten and uses the result as a divisor.
    const char* name;
    bool foxPro;
    int operations;
};

// GoogleTest calls this to show the parameter; without it a failure would list the raw bytes of
// the struct.
void PrintTo(const TortureCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexWriterTorture : public ::testing::TestWithParam<TortureCase> {};

TEST_P(IndexWriterTorture, CheckerAndXBaseIndexAgreeAfterEachBatch) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const TortureCase& c = GetParam();
    testing::ScratchDir dir;
    IndexWriterOptions fast;
    fast.flushBetweenWrites = false;
    // Optional because the two branches below build the table in different ways and IndexedTable
    // has no default constructor.
    std::optional<IndexedTable> table;
    std::string blank;
    if (c.foxPro) {
        // NOMBRE C20, CIUDAD C15, NUMERO I, SALDO N10.2, ALTA D.
        const std::vector<Field> fields = {{"NOMBRE", 'C', 20, 0, 1},
                                           {"CIUDAD", 'C', 15, 0, 21},
                                           {"NUMERO", 'I', 4, 0, 36},
                                           {"SALDO", 'N', 10, 2, 40},
                                           {"ALTA", 'D', 8, 0, 50}};
        auto tagOf = [](std::string name, std::string expression, std::size_t length,
                        std::string filter = "") {
            testing::CdxTagToBuild tag;
            tag.name = std::move(name);
            tag.keyExpression = std::move(expression);
            tag.forExpression = std::move(filter);
            tag.keyLength = length;
            return tag;
        };
        // Each key length must fit its expression: 15 bytes of CIUDAD plus the 8 digits of DTOS()
        // make 23. VIVOS keeps six characters, so GARCIA and GARCIA LOPEZ share a key there, and
        // its filter makes deletions remove keys and recalls add them.
        const std::string file = testing::buildCdx(
            {tagOf("NOMBRE", "NOMBRE", 20), tagOf("CIUDAD", "UPPER(CIUDAD)+DTOS(ALTA)", 23),
             tagOf("NUMERO", "NUMERO", 4), tagOf("SALDO", "SALDO", 8),
             tagOf("VIVOS", "LEFT(NOMBRE,6)", 6, "!DELETED()")});
        // The unnamed stream is destroyed at the end of this statement, so the file is complete
        // and closed before the writer opens it.
        std::ofstream(dir / "CLIENTES.CDX", std::ios::binary) << file;
        // Starts with no records and no table file; the random appends fill it.
        table.emplace(dir / "CLIENTES.CDX", IndexFormat::FoxProCdx, fields, 1252,
                      std::vector<std::string>{}, fast);
        // One byte for the deletion flag plus 20 + 15 + 4 + 10 + 8 for the fields makes 58.
        blank = std::string(58, ' ');
    } else {
        // The sample's TEST2 tag gets a FOR filter on deletion, so that deletions remove keys.
        std::filesystem::create_directory(dir / "sample");
        std::filesystem::copy_file(kFixtures / "dbase4mdx/TEST.DBF", dir / "sample/TEST.DBF");
        std::string mdx = readFile(kFixtures / "dbase4mdx/TEST.MDX");
        const std::string filter = "!DELETED()";
        mdx[8 * 512 + 245] = 1;
        // Replaces as many bytes as it writes, the ten of the filter and its closing zero, so
        // nothing after them moves. The keys already in the tag are not rebuilt, so the sample
        // must have no deleted records, whose keys the filter would exclude.
        mdx.replace(8 * 512 + 246, filter.size() + 1, filter + '\0');
        std::ofstream(dir / "sample/TEST.MDX", std::ios::binary) << mdx;
        // The altered pair lies in its own subfolder, so copyOf() can place its copies in the
        // scratch folder under the same names.
        table.emplace(IndexedTable::copyOf(dir, "TEST.DBF", "TEST.MDX", fast, dir / "sample"));
        blank = table->record(1);
    }
    IndexedTable& t = *table;
    std::mt19937 random(2024);
    // Chosen for awkward keys: one name is the beginning of another, upper and lower case are
    // mixed, and the empty one gives a blank key when no number is added.
    const char* const names[] = {"GARCIA", "GARCIA LOPEZ", "Lopez",  "PEREZ", "MARTIN",
                                 "",       "Zamora",       "ALVAREZ"};
    auto randomize = [&](std::string& r) {
        const std::string name = std::string(names[random() % 8]) +
                                 (random() % 3 == 0 ? "" : std::to_string(random() % 90));
        if (c.foxPro) {
            t.setField(r, "NOMBRE", name);
            // Two cities only, so in the tag on UPPER(CIUDAD)+DTOS(ALTA) it is mostly the date
            // that decides the order.
            t.setField(r, "CIUDAD", random() % 2 ? "Madrid" : "sevilla");
            t.setField(r, "NUMERO",
                       IndexedTable::int32(static_cast<std::int32_t>(random() % 200) - 100));
            char saldo[16];
            // Amounts from -100.00 to 99.99, right-aligned to the field's ten characters: a draw
            // of 2345 gives -7655 / 100, written as "-76.55" after four blanks.
            std::snprintf(saldo, sizeof saldo, "%10.2f",
                          (static_cast<int>(random() % 20000) - 10000) / 100.0);
            t.setField(r, "SALDO", saldo);
            char alta[16];
            // Days stop at 28 so that the date exists in whatever month is drawn. About one record
            // in ten gets a blank date instead.
            std::snprintf(alta, sizeof alta, "%04d%02d%02d", static_cast<int>(1990 + random() % 30),
                          static_cast<int>(1 + random() % 12), static_cast<int>(1 + random() % 28));
            t.setField(r, "ALTA", random() % 10 == 0 ? "        " : alta);
        } else {
            t.setField(r, "TEST1", name);
            t.setField(r, "TEST2", std::to_string(random() % 5000));
        }
    };
    // Ten checks per run: with 3000 operations a batch is 300, and verify() runs after operations
    // 299, 599 and so on up to 2999.
    const int batch = c.operations / 10;
    for (int i = 0; i < c.operations; ++i) {
        // Out of 100, 0 to 34 appends, 35 to 74 edits and 75 to 99 flips the deletion flag. An
        // empty table has to append whatever the roll, since there is no record to pick and
        // random() % 0 is undefined.
        const unsigned roll = random() % 100;
        if (t.count() == 0 || roll < 35) {
            std::string r = blank;
            r[0] = ' ';
            randomize(r);
            t.append(r);
        } else if (roll < 75) {
            const auto number = static_cast<std::uint32_t>(1 + random() % t.count());
            std::string r = t.record(number);
            // Leaves the deletion flag as it was, so edits also fall on deleted records, whose
            // keys a filtered tag must go on leaving out.
            randomize(r);
            t.change(number, r);
        } else {
            const auto number = static_cast<std::uint32_t>(1 + random() % t.count());
            std::string r = t.record(number);
            r[0] = r[0] == '*' ? ' ' : '*';
            t.change(number, r);
        }
        if (i % batch == batch - 1) {
            ASSERT_EQ(t.verify(), "") << "after operation " << i;
        }
    }
    // Deleting every record empties the filtered tag: its leaves merge, its root shrinks.
    for (std::uint32_t number = 1; number <= t.count(); ++number) {
        std::string r = t.record(number);
        r[0] = '*';
        t.change(number, r);
    }
    ASSERT_EQ(t.verify(), "") << "after deleting every record";
    // Recalls the odd-numbered records, so the filtered tag has to grow again from the emptied
    // tree.
    for (std::uint32_t number = 1; number <= t.count(); number += 2) {
        std::string r = t.record(number);
        r[0] = ' ';
        t.change(number, r);
    }
    ASSERT_EQ(t.verify(), "") << "after recalling half of them";
}

INSTANTIATE_TEST_SUITE_P(Random, IndexWriterTorture,
                         ::testing::Values(TortureCase{"FoxProFiveTags", true, 3000},
                                           TortureCase{"DBaseSample", false, 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a crash part-way through a change

struct SimulatedCrash {};

// A five-tag FoxPro index grown by the writer to trees of several levels, then new keys, each
// stopped at every one of its page writes in turn: whatever was written, the tree stays whole
// and every other record is still found. Our checker finds at most the new record missing (or
// its old key still there), a parent key short of it, or neighbours whose sibling links still
// lead to a replaced page, which holds the old content.
TEST(IndexWriterCrash, AStopAtAnyPageWriteLosesAtMostTheNewKey) {
    testing::ScratchDir dir;
    const std::vector<Field> fields = {{"NOMBRE", 'C', 20, 0, 1}, {"NUMERO", 'I', 4, 0, 21}};
    testing::CdxTagToBuild nombre;
    nombre.name = "NOMBRE";
    nombre.keyExpression = "NOMBRE";
    nombre.keyLength = 20;
    // Same key and length as NOMBRE, with only a filter added: marking a record deleted takes its
    // key out of VIVOS while NOMBRE keeps it.
    testing::CdxTagToBuild vivos = nombre;
    vivos.name = "VIVOS";
    vivos.forExpression = "!DELETED()";
    testing::CdxTagToBuild numero;
    numero.name = "NUMERO";
    numero.keyExpression = "NUMERO";
    numero.keyLength = 4;
    numero.fill = '\0';
    std::ofstream(dir / "BASE.CDX", std::ios::binary) << testing::buildCdx({nombre, vivos, numero});
    IndexWriterOptions fast;
    fast.flushBetweenWrites = false;
    std::mt19937 random(5);
    auto randomRecord = [&] {
        // 25 bytes: the deletion flag, 20 for NOMBRE and 4 for NUMERO at offset 21.
        std::string r(25, ' ');
        const std::string name = "CLIENTE " + std::to_string(random() % 5000);
        r.replace(1, name.size(), name);
        r.replace(21, 4, IndexedTable::int32(static_cast<std::int32_t>(random() % 3000)));
        return r;
    };
    std::vector<std::string> records;
    {
        // Lives in its own block so that this writer is gone before BASE.CDX is read and replaced
        // below. It has no table file: the records are carried over in `records`.
        IndexedTable grown(dir / "BASE.CDX", IndexFormat::FoxProCdx, fields, 1252, {}, fast);
        for (int i = 0; i < 1500; ++i) {
            grown.append(randomRecord());
        }
        records = {grown.record(1)};
        for (std::uint32_t n = 2; n <= grown.count(); ++n) {
            records.push_back(grown.record(n));
        }
    }
    int interrupted = 0;
    for (int change = 0; change < 25; ++change) {
        // A deletion removes the record's VIVOS key (a merge now and then); the others append.
        const bool deletion = change % 5 == 4;
        // A deletion picks an existing record; an append takes the next number. With 25 changes
        // that makes 5 deletions and 20 appends.
        const auto number = deletion ? static_cast<std::uint32_t>(1 + random() % records.size())
                                     : static_cast<std::uint32_t>(records.size() + 1);
        std::string newBytes = deletion ? records[number - 1] : randomRecord();
        if (deletion) {
            newBytes[0] = '*';
        }
        // Has no upper limit because the number of page writes is not known beforehand. A change
        // that needs three is stopped at 0, 1 and 2, and completes when stopAt is 3, which ends
        // the loop.
        for (std::uint64_t stopAt = 0;; ++stopAt) {
            // Not copy_file: MinGW's C++ library refuses to overwrite with it ("File exists").
            testing::writeBytes(dir / "TRY.CDX", testing::readBytes(dir / "BASE.CDX"));
            IndexWriterOptions crashing = fast;
            // Throws before the page is written, so exactly the writes ahead of this one have
            // reached the file.
            crashing.beforePageWrite = [stopAt](std::uint64_t done) {
                if (done == stopAt) {
                    throw SimulatedCrash{};
                }
            };
            auto writer = ProductionIndexWriter::open(dir / "TRY.CDX", IndexFormat::FoxProCdx,
                                                      fields, 1252, "T.DBF", crashing);
            bool finished = true;
            try {
                writer.recordChanged(number, deletion ? &records[number - 1] : nullptr, newBytes);
            } catch (const SimulatedCrash&) {
                finished = false;
                ++interrupted;
            }
            // The checker is given the records as if the change had gone through, as the table is
            // written before the index. That is why a stopped append may show its own key as
            // missing.
            std::vector<std::string> after = records;
            if (deletion) {
                after[number - 1] = newBytes;
            } else {
                after.push_back(newBytes);
            }
            const auto problems =
                checkProductionIndex(dir / "TRY.CDX", IndexFormat::FoxProCdx, fields, 1252, after);
            for (const std::string& problem : problems) {
                // The words on both sides of the number keep record 15 from matching a message
                // about record 115.
                const bool missingNew = problem.find("record " + std::to_string(number) +
                                                     " is missing") != std::string::npos;
                const bool staleParent =
                    problem.find("does not match the highest key below it") != std::string::npos;
                // Neighbours still leading to the replaced page, whose content is the old one.
                const bool staleSibling = problem.find("wrong sibling links") != std::string::npos;
                const bool oldKeyKept =
                    deletion && problem.find("record " + std::to_string(number) +
                                             " should not be in it") != std::string::npos;
                // A completed change may leave no problem at all. A stopped one may leave only
                // these four kinds, so another record gone missing fails the test.
                EXPECT_TRUE(!finished && (missingNew || staleParent || staleSibling || oldKeyKept))
                    << "change " << change << " stopped at write " << stopAt << ": " << problem;
            }
            if (finished) {
                // Only a completed change becomes the starting point of the next one, so records
                // and BASE.CDX move forward together.
                records = std::move(after);
                testing::writeBytes(dir / "BASE.CDX", testing::readBytes(dir / "TRY.CDX"));
                break;
            }
        }
    }
    // More than two stops per change on average; with fewer, the loop would hardly have tried a
    // stop between two writes of one change.
    EXPECT_GT(interrupted, 25 * 2) << "changes took more than one page write";
}

// --- refused tags and a damaged index

TEST(IndexWriterRefuses, ATagItCannotMaintainNamingTheTagAndItsExpression) {
    testing::ScratchDir dir;
    testing::CdxTagToBuild tag;
    tag.name = "SONIDO";
    tag.keyExpression = "SOUNDEX(NOMBRE)";
    tag.keyLength = 4;
    std::ofstream(dir / "T.CDX", std::ios::binary) << testing::buildCdx({tag});
    try {
        // The refusal must come from open() itself, before any record is changed, so the result is
        // not kept. The table name in the message is the one passed here.
        ProductionIndexWriter::open(dir / "T.CDX", IndexFormat::FoxProCdx,
                                    {{"NOMBRE", 'C', 20, 0, 1}}, 1252, "T.DBF");
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.message(),
                  "Table T.DBF has the index T.CDX, whose tag SONIDO (SOUNDEX(NOMBRE)) this "
                  "program does not maintain (the function SOUNDEX()); it cannot be changed "
                  "here, since the index would no longer match it.");
    }
}

// The searches, the writer and the checker read pages through one codec per format: a damaged
// page is told to each in the same words, and the writer writes nothing.
struct PageDamageCase {
    const char* name;
    // For a 20-byte key, 12 + 20 + 4 passes the page header, the first key and its record number
    // and lands on the first child's offset. There 00 00 02 00, read big-endian, is 512, the
    // offset named in the expected message.
    std::size_t fromRoot; // where in the tag's root page (a branch) `bytes` go
    std::string bytes;
    const char* expected;
};

class DamagedPage : public ::testing::TestWithParam<PageDamageCase> {};

TEST_P(DamagedPage, IsToldAlikeToTheSearchTheWriterAndTheChecker) {
    const PageDamageCase& c = GetParam();
    testing::ScratchDir dir;
    const std::vector<Field> fields = {{"NOMBRE", 'C', 20, 0, 1}};
    testing::CdxTagToBuild tag;
    tag.name = "NOMBRE";
    tag.keyExpression = "NOMBRE";
    tag.keyLength = 20;
    std::vector<std::string> records;
    // 3000 entries are enough to need a branch above the leaves. The numbers all have six digits,
    // so the text order of the keys is also the record order and the entries are added already
    // sorted.
    for (std::uint32_t r = 1; r <= 3000; ++r) {
        std::string key = "GARCIA " + std::to_string(100000 + r);
        key.resize(20, ' ');
        tag.entries.emplace_back(key, r);
        records.push_back(" " + key);
    }
    std::string bytes = testing::buildCdx({tag});
    // Reads the tag's root offset, four little-endian bytes at 1024, from the highest down: 00 08
    // 00 00 would give 2048.
    std::size_t root = 0;
    for (std::size_t i = 4; i-- > 0;) {
        root = root << 8 | static_cast<unsigned char>(bytes[1024 + i]);
    }
    // Bit 2 of the first byte marks a leaf. The damage is placed by the layout of a branch page,
    // so on a leaf it would hit something else.
    ASSERT_EQ(bytes[root] & 2, 0) << "the root is a leaf";
    // Overwrites in place with the same number of bytes, so no other page moves.
    bytes.replace(root + c.fromRoot, c.bytes.size(), c.bytes);
    const auto path = dir / "CLIENTES.CDX";
    testing::writeBytes(path, bytes);

    try {
        ProductionIndex index = ProductionIndex::open(path, IndexFormat::FoxProCdx, fields);
        // An empty key starts at the first entry, and the walk to the end goes through the pages
        // below the damaged root. The expected error may come at any step inside the try.
        auto cursor = index.seekFirstAtLeast(index.tags().front(), "");
        while (cursor->next()) {
        }
        // Records the failure without leaving the test, so the writer and the checker are still
        // tried.
        ADD_FAILURE() << "the search found no damage";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
    }

    IndexWriterOptions options;
    options.flushBetweenWrites = false;
    // Outside the try on purpose: opening the writer has to succeed, and the damage must be
    // reported only when a change reads the page.
    auto writer = ProductionIndexWriter::open(path, IndexFormat::FoxProCdx, fields, 1252,
                                              "CLIENTES.DBF", options);
    // GARCIA followed by blanks sorts before "GARCIA 100001", since a blank is lower than a digit.
    // The insertion therefore goes down through the first child, the one whose offset the first
    // case overwrites.
    std::string first(" GARCIA");
    first.resize(21, ' ');
    try {
        writer.recordChanged(3001, nullptr, first);
        ADD_FAILURE() << "the writer found no damage";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
    }
    // The file must still be the damaged one, byte for byte: the writer may not have stored a page
    // before it met the error.
    EXPECT_EQ(readFile(path), bytes);

    // The records are intact, so what the checker finds comes from the damaged page. It may list
    // several problems; one with the expected words is enough.
    const std::string problems = testing::joinedLines(
        checkProductionIndex(path, IndexFormat::FoxProCdx, fields, 1252, records));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << problems;
}

// A branch page holds 12 bytes of header, then per child the key, its record number and the
// child's offset (big-endian).
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPage,
                         ::testing::Values(PageDamageCase{"ChildInsideTheFileHeader", 12 + 20 + 4,
                                                          std::string("\0\0\x02\0", 4),
                                                          "the page at offset 512 is not a page"},
                                           PageDamageCase{
                                               "BranchClaimingMoreKeysThanItHolds", 2,
                                               std::string("\xff\0", 2),
                                               "claims 255 keys, more than it can hold"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndexChecker, FindsAKeyThatNoLongerMatchesItsRecord) {
    testing::ScratchDir dir;
    auto t = IndexedTable::copyOf(dir, "foxprodb/setup.dbf", "foxprodb/setup.CDX");
    std::vector<std::string> records = {t.record(1), t.record(2), t.record(3)};
    // Alters only this copy of the records, in the first three bytes after the deletion flag,
    // where KEY_NAME begins. The index still has the key of the old text.
    records[1].replace(1, 3, "ZZZ"); // the table changed behind the index's back
    const auto problems =
        checkProductionIndex(t.indexPath(), IndexFormat::FoxProCdx, t.fields(), 1252, records);
    // Exactly one problem: the mismatch must not be reported a second time as a missing or surplus
    // record. It is an ASSERT because the next line reads the first element.
    ASSERT_EQ(problems.size(), 1U) << testing::joinedLines(problems);
    EXPECT_EQ(problems[0], "tag KEY_NAME: record 2 has a key that does not match the record");
}

} // namespace
} // namespace marbete::dbase
