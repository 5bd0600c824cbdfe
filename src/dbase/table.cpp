#include "dbase/table.h"

#include "core/error.h"
#include "dbase/files.h"
#include "dbase/table_state.h"

#include <algorithm>

namespace marbete::dbase {
namespace {

bool isFoxPro(Dialect dialect) {
    return dialect == Dialect::FoxPro2 || dialect == Dialect::VisualFoxPro;
}

bool hasMemoFields(const detail::Layout& layout) {
    return std::any_of(layout.fields.begin(), layout.fields.end(), [&](const Field& f) {
        return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' ||
               (f.type == 'B' && layout.dialect != Dialect::VisualFoxPro);
    });
}

std::optional<std::filesystem::path> firstCompanion(const std::filesystem::path& table,
                                                    std::initializer_list<const char*> exts) {
    for (const char* ext : exts) {
        if (auto found = companionFile(table, ext)) {
            return found;
        }
    }
    return std::nullopt;
}

void openMemo(Table::State& s) {
    if (!hasMemoFields(s.layout)) {
        return;
    }
    bool fox = isFoxPro(s.layout.dialect);
    s.memoPath = firstCompanion(s.path, {fox ? ".fpt" : ".dbt"});
    if (!s.memoPath) {
        return; // memo fields then read as no value
    }
    auto kind = fox                                   ? detail::MemoFile::Kind::FoxPro
                : s.layout.dialect == Dialect::DBase4 ? detail::MemoFile::Kind::DBase4
                                                      : detail::MemoFile::Kind::DBase3;
    try {
        s.memo.emplace(detail::MappedFile::open(*s.memoPath, true, s.memoPath->string()), kind);
    } catch (const EDBEngineError&) {
        s.memo.reset(); // an unreadable memo file only hides the memo texts
    }
}

void findIndex(Table::State& s) {
    bool fox = isFoxPro(s.layout.dialect);
    if (!s.fromMemory) {
        s.indexPath = fox ? firstCompanion(s.path, {".cdx", ".mdx"})
                          : firstCompanion(s.path, {".mdx", ".cdx"});
    }
    if (!s.indexPath && s.layout.declaresProductionIndex()) {
        auto name = s.path.stem();
        name += fox ? ".cdx" : ".mdx";
        s.indexPath = s.path.parent_path() / name;
    }
}

void readStructure(Table::State& s, bool foxProCompanion) {
    s.layout = detail::readLayout(s.file.data(), s.file.size(), s.fileName, foxProCompanion);
    s.codePage = &CodePage::get(CodePage::numberForLanguageDriver(s.layout.languageDriver));
    s.stored = detail::recordsHeld(s.layout, s.layout.headerRecordCount, s.file.size());
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y)) {
            return false;
        }
    }
    return true;
}

} // namespace

Table::Table(std::unique_ptr<State> state) : s_(std::move(state)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::open(const std::filesystem::path& path, OpenMode mode) {
    std::string fileName = path.string();
    auto file = detail::MappedFile::open(path, mode == OpenMode::ReadOnly, fileName);
    auto s = std::make_unique<State>(path, fileName, std::move(file));
    bool foxProCompanion = companionFile(path, ".fpt") || companionFile(path, ".cdx");
    readStructure(*s, foxProCompanion);
    openMemo(*s);
    findIndex(*s);
    return Table(std::move(s));
}

Table Table::openFromMemory(const void* data, std::size_t size, std::string name) {
    auto s = std::make_unique<State>(std::filesystem::path(name), name,
                                     detail::MappedFile::fromMemory(data, size));
    s->fromMemory = true;
    readStructure(*s, false);
    findIndex(*s);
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
Dialect Table::dialect() const {
    return s_->layout.dialect;
}
std::uint8_t Table::versionByte() const {
    return s_->layout.version;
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
    return s_->indexPath.has_value();
}
std::optional<std::filesystem::path> Table::productionIndexFile() const {
    return s_->indexPath;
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
    return s_->visible().count();
}
std::size_t Table::storedRecordCount() const {
    return s_->stored;
}

Value Table::value(std::size_t row, std::size_t field) const {
    const Field& f = s_->fieldAt(field);
    std::size_t record = s_->recordAt(row);
    ++s_->decoded;
    return detail::decodeValue(f, s_->area().record(record), s_->context());
}

std::size_t Table::recordNumber(std::size_t row) const {
    return s_->recordAt(row) + 1;
}
std::uint64_t Table::decodedValues() const {
    return s_->decoded;
}

std::size_t Table::State::recordAt(std::size_t row) const {
    const auto& rows = visible();
    std::size_t record =
        row < rows.count() ? rows.recordAt(area(), row) : detail::VisibleRows::kNone;
    if (record == detail::VisibleRows::kNone) {
        throw EDBEngineError("Table " + fileName + " has no record at position " +
                             std::to_string(row + 1) + "; it holds " +
                             std::to_string(rows.count()) + ".");
    }
    return record;
}

const Field& Table::State::fieldAt(std::size_t index) const {
    if (index >= layout.fields.size()) {
        throw EDBEngineError("Table " + fileName + " has no field number " +
                             std::to_string(index + 1) + ".");
    }
    return layout.fields[index];
}

} // namespace marbete::dbase
