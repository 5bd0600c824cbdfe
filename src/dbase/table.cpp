/*
 * Opens a dBASE or FoxPro table, finds the files beside it and answers questions about its fields,
 * visible records and values. open() maps the file, reads its structure, checks the record count
 * and then looks for companions, which depend on the dialect, fields and code page just read.
 * Where the file's bytes are needed, the accessors work inside State::read(): recordAt() turns a
 * visible position into a record index, and decodeValue() turns that record's bytes into a value.
 * They share rows, the count of visible records, which may cover only the front of the file until
 * visible() completes it. Record indexes are 0-based inside; the record numbers handed out are
 * 1-based.
 */
#include "dbase/table.h"

#include "core/error.h"
#include "dbase/files.h"
#include "dbase/storage/file_stamp.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/storage/mapped_read_guard.h"
#include "dbase/storage/record_lock.h"
#include "dbase/table_state.h"
#include "dbase/table_sync_seam.h"

#include <algorithm>
#include <fstream>

namespace marbete::dbase {
namespace {

// Type B is the one letter that depends on the dialect: Visual FoxPro stores a double in the
// record itself, while elsewhere it refers to a memo file.
bool hasMemoFields(const detail::Layout& layout) {
    return std::any_of(layout.fields.begin(), layout.fields.end(), [&](const Field& f) {
        return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' ||
               (f.type == 'B' && layout.dialect != Dialect::VisualFoxPro);
    });
}

std::optional<std::filesystem::path> firstCompanion(const std::filesystem::path& table,
                                                    std::initializer_list<const char*> exts) {
    // The order of the extensions is the order of preference: the first one found wins, even when
    // files with the others exist too.
    for (const char* ext : exts) {
        if (auto found = companionFile(table, ext)) {
            return found;
        }
    }
    return std::nullopt;
}

// GDAL, QGIS and ArcGIS declare a table's code page in a .cpg file beside it rather than in the
// header's language driver byte.
std::optional<int> codePageOfCpgFile(const std::filesystem::path& table) {
    auto cpg = companionFile(table, ".cpg");
    if (!cpg) {
        return std::nullopt;
    }
    std::ifstream in(*cpg, std::ios::binary);
    std::string text(64, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A .cpg file is usually shorter than the 64 bytes asked for; cutting the text to what was
    // read keeps the padding zeros out of it. An empty file gives an empty text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return CodePage::numberForCpgText(text);
}

} // namespace

void Table::State::readStructure() {
    // The version byte 0x03 is shared by dBASE III+ and FoxPro 2.x, so a .fpt or .cdx beside the
    // table helps readLayout() to settle the dialect. A table in memory has no folder to look in.
    const bool foxProCompanion =
        !fromMemory() && (companionFile(path, ".fpt") || companionFile(path, ".cdx"));
    layout = detail::readLayout(file.data(), file.size(), fileName, foxProCompanion);
    int number = CodePage::numberForLanguageDriver(layout.languageDriver);
    // The .cpg file counts only when the driver byte is 0. When it is absent or its text names no
    // known code page, the number found for driver 0 stays.
    if (layout.languageDriver == 0 && !fromMemory()) {
        number = codePageOfCpgFile(path).value_or(number);
    }
    codePage = &CodePage::get(number);
    stored = detail::recordsHeld(layout, layout.headerRecordCount, file.size());
}

// Needs layout and codePage, so it runs after readStructure(). The old memo and index are dropped
// first, so a repeated call keeps nothing of an earlier file.
void Table::State::findCompanions() {
    const bool fox = isFoxPro(layout.dialect);
    memo.reset();
    memoPath.reset();
    std::optional<std::filesystem::path> indexPath;
    if (!fromMemory()) {
        indexPath =
            fox ? firstCompanion(path, {".cdx", ".mdx"}) : firstCompanion(path, {".mdx", ".cdx"});
    }
    // The header declares an index that was not found beside the table. Its expected name is kept
    // all the same, so the table still counts as having a production index: customer.dbf gives
    // customer.cdx for FoxPro and customer.mdx otherwise.
    if (!indexPath && layout.declaresProductionIndex()) {
        auto name = path.stem();
        name += fox ? ".cdx" : ".mdx";
        indexPath = path.parent_path() / name;
    }
    index.reset();
    if (indexPath) {
        // The extension tells the format: a dBASE table with a .cdx beside it reads as FoxPro.
        const bool cdx = equalIgnoringAsciiCase(indexPath->extension().string(), ".cdx");
        index.emplace(*indexPath, cdx ? IndexFormat::FoxProCdx : IndexFormat::DBase4Mdx,
                      layout.fields, codePage->number(), fileName);
    }
    if (fromMemory() || !hasMemoFields(layout)) {
        return;
    }
    memoPath = firstCompanion(path, {fox ? ".fpt" : ".dbt"});
    if (!memoPath) {
        return; // memo fields then read as no value
    }
    auto kind = fox                                 ? detail::MemoFile::Kind::FoxPro
                : layout.dialect == Dialect::DBase4 ? detail::MemoFile::Kind::DBase4
                                                    : detail::MemoFile::Kind::DBase3;
    try {
        memo.emplace(detail::MappedFile::open(*memoPath, true, memoPath->string()), kind);
    } catch (const EDBEngineError&) {
        memo.reset(); // an unreadable memo file only hides the memo texts
    }
}

Table::Table(std::unique_ptr<State> state) : s_(std::move(state)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::open(const std::filesystem::path& path, OpenMode mode) {
    std::string fileName = path.string();
    auto file = detail::MappedFile::open(path, mode == OpenMode::ReadOnly, fileName);
    auto s = std::make_unique<State>(path, fileName, std::move(file));
    s->readOnlyAsked = mode == OpenMode::ReadOnly;
    {
        // One use spans the header reading and the count check, so the file is not closed and
        // looked for again between them. It ends before the companions are searched.
        const detail::MappedFile::Use inUse(s->file);
        if (detail::syncStepHook != nullptr) {
            detail::syncStepHook(detail::SyncStep::Opened, path);
        }
        {
            // Another program may be cutting the file shorter while we read its header.
            detail::MappedReadGuard guard(s->file, nullptr);
            s->readStructure();
            // A fault met while reading the mapped header is turned into an error here, before
            // anything relies on the layout.
            s->throwIfFaulted(guard);
        }
        // Only here: a file that shrinks once open is another program at work, taken in as it
        // goes.
        s->requireRecordsPromised();
    }
    s->findCompanions();
    return Table(std::move(s));
}

// The file's length was taken when it was mapped, its header's count after: another program
// appending in between (the record first, then the count) makes the header promise a record the
// map does not hold. The length is taken again after the count, and, when the header still
// promises more, both again under the header lock, where no append is half-way.
void Table::State::requireRecordsPromised() {
    // Each call takes the file's length again and recounts the records it holds. If the header
    // promises 101 and there is room for 100, the result is false and the header lock is tried;
    // with room for 101 the check ends at once.
    auto settle = [&] {
        file.followGrowth(fileName);
        stored = detail::recordsHeld(layout, layout.headerRecordCount, file.size());
        return stored >= layout.headerRecordCount;
    };
    if (settle()) {
        return;
    }
    try {
        const detail::RecordLock header(file, layout.dialect, detail::RecordLock::kHeader, fileName,
                                        detail::LockKind::Shared);
        unsigned char prefix[detail::kHeaderPrefixLength];
        // The count is read again while the lock is held, and settle() then takes the length
        // again, so both belong to the same moment. The rest of the layout stays as first read.
        file.readAt(0, prefix, sizeof prefix, fileName);
        layout.headerRecordCount = detail::headerRecordCount(layout, prefix);
        settle();
    } catch (const detail::LockRefused&) {
        // Another program kept the header: the counts as read are judged.
    }
    detail::requireRecordsPromised(layout, file.size(), fileName);
}

Table Table::openFromMemory(const void* data, std::size_t size, std::string name) {
    auto s = std::make_unique<State>(std::filesystem::path(name), name,
                                     detail::MappedFile::fromMemory(data, size));
    // No requireRecordsPromised() here: stored is simply the number of records the bytes hold, and
    // a header promising more is no error.
    s->readStructure();
    s->findCompanions();
    return Table(std::move(s));
}

const std::filesystem::path& Table::path() const {
    return s_->path;
}
std::string Table::fileName() const {
    return s_->fileName;
}
bool Table::isReadOnly() const {
    return !s_->file.isWritable();
}
std::optional<TableStamp> Table::stampNow() const {
    // Bytes in memory have no file to ask about, so each call gives the same default stamp and two
    // of them compare equal.
    if (s_->fromMemory()) {
        return TableStamp{};
    }
    const auto stamp = detail::stampOf(s_->path);
    if (!stamp) {
        return std::nullopt;
    }
    return TableStamp{stamp->device, stamp->file, stamp->size, stamp->modifiedNanoseconds};
}

Dialect Table::dialect() const {
    return s_->layout.dialect;
}
std::uint8_t Table::languageDriver() const {
    return s_->layout.languageDriver;
}
int Table::codePage() const {
    return s_->codePage->number();
}
std::optional<Date> Table::lastUpdate() const {
    return s_->layout.lastUpdate;
}

bool Table::hasProductionIndex() const {
    return s_->index.has_value();
}
std::optional<std::filesystem::path> Table::productionIndexFile() const {
    return s_->index ? std::optional(s_->index->path()) : std::nullopt;
}
std::optional<std::filesystem::path> Table::memoFile() const {
    return s_->memoPath;
}

const std::vector<Field>& Table::fields() const {
    return s_->layout.fields;
}

std::optional<std::size_t> Table::fieldIndex(std::string_view name) const {
    const auto& fields = s_->layout.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (equalIgnoringAsciiCase(fields[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

const Field* Table::findField(std::string_view name) const {
    auto index = fieldIndex(name);
    return index ? &s_->layout.fields[*index] : nullptr;
}

std::size_t Table::recordCount() const {
    if (s_->countIsWhole()) {
        return s_->rows.count(); // the count kept; reading it touches no file
    }
    return s_->read([&] { return s_->visible().count(); });
}

bool Table::countSome(std::size_t records) {
    if (s_->countIsWhole()) {
        return false;
    }
    return s_->read([&] {
        detail::RecordArea part = s_->area();
        const std::size_t from = s_->rows.isBuilt() ? s_->rows.counted() : 0;
        // The step is limited to what remains before it is added, so a very large `records` cannot
        // overflow the sum. With 1000 records in the area, 300 counted and 200 asked for,
        // part.count becomes 500; with 900 asked for it becomes 1000.
        part.count = std::min(part.count, from + std::min(records, part.count - from));
        if (s_->rows.isBuilt()) {
            s_->rows.extend(part);
        } else {
            s_->rows.build(part);
        }
        return !s_->countIsWhole();
    });
}

std::size_t Table::countedRecordCount() const {
    return s_->rows.isBuilt() ? s_->rows.count() : 0;
}

bool Table::countHoldsAt(std::size_t firstRow, std::size_t rows) const {
    return s_->read([&] {
        const detail::VisibleRows& counted = s_->rows;
        if (!counted.isBuilt() || rows == 0 || firstRow >= counted.count()) {
            return true; // nothing counted there: whatever reads it counts the file as it is
        }
        // The range is cut to the rows counted: firstRow 10 and rows 5 with 12 counted give
        // lastRow 11. The checks above make the count at least 1, so the subtraction cannot wrap.
        const std::size_t lastRow = std::min(firstRow + rows, counted.count()) - 1;
        const detail::RecordArea area = s_->area();
        const std::size_t last = counted.recordAt(lastRow);
        // Goes by record, not by row, so the hidden records between the rows are compared too and
        // one that was undeleted is noticed. A flag agrees with the count when exactly one of
        // deleted and visible is true; equal values mean it changed.
        for (std::size_t record = counted.recordAt(firstRow); record <= last; ++record) {
            if (area.isDeleted(record) == counted.isVisible(record)) {
                return false;
            }
        }
        return true;
    });
}
std::size_t Table::storedRecordCount() const {
    return s_->stored;
}

Value Table::value(std::size_t row, std::size_t field) const {
    // The field is checked before any file access. fieldAt() returns a copy, which the reference
    // keeps alive, so f does not depend on layout.fields staying as it is during the read.
    const Field& f = s_->fieldAt(field);
    return s_->read([&] {
        std::size_t record = s_->recordAt(row);
        ++s_->decoded;
        return detail::decodeValue(f, s_->area().record(record), s_->context());
    });
}

std::size_t Table::recordNumber(std::size_t row) const {
    if (s_->rows.isBuilt() && row < s_->rows.count()) {
        return s_->recordAt(row) + 1; // from the count kept; no file read
    }
    return s_->read([&] { return s_->recordAt(row) + 1; });
}

std::optional<std::size_t> Table::rowOfRecord(std::size_t recordNumber) const {
    return s_->read([&]() -> std::optional<std::size_t> {
        const bool counted =
            s_->rows.isBuilt() && recordNumber > 0 && recordNumber - 1 < s_->rows.counted();
        // A record inside the part already counted is answered from that part; for others
        // visible() completes the count first. Number 0 is tested before 1 is subtracted, as the
        // unsigned result would wrap to a huge index.
        const auto& rows = counted ? s_->rows : s_->visible();
        if (recordNumber == 0 || !rows.isVisible(recordNumber - 1)) {
            return std::nullopt;
        }
        return rows.rowOf(recordNumber - 1);
    });
}

RecordIdentity Table::identify(std::size_t row, std::optional<std::size_t> keyField) const {
    if (keyField) {
        // Called only for its exception: a field number out of range is refused here, so the
        // lambda can index layout.fields directly.
        s_->fieldAt(*keyField);
    }
    return s_->read([&] {
        RecordIdentity identity;
        std::size_t record = s_->recordAt(row);
        identity.number = record + 1;
        if (keyField) {
            identity.keyField = keyField;
            identity.keyValue = detail::decodeValue(s_->layout.fields[*keyField],
                                                    s_->area().record(record), s_->context());
        }
        return identity;
    });
}

std::uint64_t Table::decodedValues() const {
    return s_->decoded;
}

std::uint64_t Table::resyncs() const {
    return s_->resyncs;
}

std::size_t Table::State::recordAt(std::size_t row) {
    // A position in the part counted so far needs no more of the count.
    const auto& counted = rows.isBuilt() && row < rows.count() ? rows : visible();
    std::size_t record = counted.recordAt(row);
    if (record == detail::VisibleRows::kNone) {
        throw EDBEngineError("Table " + fileName + " has no record at position " +
                             std::to_string(row + 1) + "; it holds " +
                             std::to_string(counted.count()) + ".");
    }
    return record;
}

Field Table::State::fieldAt(std::size_t index) const {
    // Field numbers are 0-based, so with 5 fields index 5 is the first refused, and the message
    // calls it field number 6.
    if (index >= layout.fields.size()) {
        throw EDBEngineError("Table " + fileName + " has no field number " +
                             std::to_string(index + 1) + ".");
    }
    return layout.fields[index];
}

} // namespace marbete::dbase
