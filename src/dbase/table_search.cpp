// Searches in stored order. They compare the key field's bytes in the mapped file and build no
// object per record: a character key is converted once to the table's code page. A record
// matches when it is visible both in the file now and in the current count, so that the
// position returned names it.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/table_state.h"

#include <cstring>

namespace marbete::dbase {
namespace {

template <typename Matches>
std::optional<std::size_t> firstMatch(Table::State& s, Matches matches) {
    return s.read([&]() -> std::optional<std::size_t> {
        const detail::VisibleRows& rows = s.visible();
        const detail::RecordArea area = s.area();
        const unsigned char* record = area.first;
        for (std::size_t i = 0; i < area.count; ++i, record += area.recordLength) {
            if (*record != '*' && matches(record) && rows.isVisible(i)) {
                return rows.rowOf(i);
            }
        }
        return std::nullopt;
    });
}

void requireType(const Table::State& s, const Field& field, bool ok, const char* what) {
    if (!ok) {
        throw EDBEngineError("Table " + s.fileName + ", field " + field.name + " is not " + what +
                             " field.");
    }
}

} // namespace

std::optional<std::size_t> Table::findPrefix(std::size_t field, std::string_view prefix) const {
    const Field& f = s_->fieldAt(field);
    requireType(*s_, f, f.isCharacter(), "a character");
    auto key = s_->codePage->fromCp1252(prefix);
    if (!key || key->size() > static_cast<std::size_t>(f.length)) {
        return std::nullopt; // no stored text can begin with it
    }
    const unsigned char* k = reinterpret_cast<const unsigned char*>(key->data());
    const std::size_t n = key->size();
    const std::size_t offset = static_cast<std::size_t>(f.offset);
    if (n == 0) {
        return firstMatch(*s_, [](const unsigned char*) { return true; });
    }
    if (f.nullable) {
        return firstMatch(*s_, [&](const unsigned char* record) {
            return std::memcmp(record + offset, k, n) == 0 &&
                   !isNoValue(detail::decodeValue(f, record, s_->context()));
        });
    }
    const unsigned char first = k[0];
    return firstMatch(*s_, [&](const unsigned char* record) {
        return record[offset] == first && std::memcmp(record + offset, k, n) == 0;
    });
}

std::optional<std::size_t> Table::findNumber(std::size_t field, std::int64_t number) const {
    const Field& f = s_->fieldAt(field);
    requireType(*s_, f, f.numberKind() != NumberKind::NotNumeric, "a numeric");
    return firstMatch(*s_, [&](const unsigned char* record) {
        return detail::numberEquals(f, record, s_->layout, number);
    });
}

std::optional<std::size_t> Table::findNumber(std::size_t field, double number) const {
    const Field& f = s_->fieldAt(field);
    requireType(*s_, f, f.numberKind() != NumberKind::NotNumeric, "a numeric");
    return firstMatch(*s_, [&](const unsigned char* record) {
        return detail::numberEquals(f, record, s_->layout, number);
    });
}

} // namespace marbete::dbase
