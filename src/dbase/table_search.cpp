// Searches in stored order and in the order of the production index. Those in stored order
// compare the key field's bytes in the mapped file and build no object per record: a character
// key is converted once to the table's code page. A record matches when it is visible both in
// the file now and in the current count, so that the position returned names it; the same holds
// for the records an index search meets, since the index also lists deleted records and
// records appended after our count.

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

std::optional<Table::IndexSearch> Table::findInIndexOrder(std::size_t field, std::string_view text,
                                                          const NumberFormat& numbers) const {
    State& s = *s_;
    const Field& f = s.fieldAt(field);
    if (!s.index) {
        return std::nullopt;
    }
    // Under the guard and after the file is synced: a file replaced at its path brings its own
    // index.
    return s.read([&]() -> std::optional<IndexSearch> {
        if (!s.index) {
            return std::nullopt;
        }
        const ProductionIndex* index = s.index->reader();
        const IndexTag* tag = index ? index->tagForSearch(f.name) : nullptr;
        if (tag == nullptr) {
            return std::nullopt;
        }
        std::string key(text);
        if (tag->encoding == KeyEncoding::Text) {
            auto converted = s.codePage->fromCp1252(text);
            if (!converted) {
                return IndexSearch{}; // no stored text can begin with it
            }
            key = std::move(*converted);
        }
        const detail::VisibleRows& rows = s.visible();
        const detail::RecordArea area = s.area();
        auto visible = [&](std::uint32_t number) {
            return number >= 1 && number <= area.count && !area.isDeleted(number - 1) &&
                   rows.isVisible(number - 1);
        };
        try {
            const auto found = index->findFirst(*tag, key, numbers, visible);
            return IndexSearch{found ? std::optional<std::size_t>(rows.rowOf(*found - 1))
                                     : std::nullopt};
        } catch (const EDBEngineError& damage) {
            s.index->noteDamage(damage.message());
            return std::nullopt;
        }
    });
}

std::optional<std::string> Table::takeIndexProblem() {
    return s_->index ? s_->index->takeProblem() : std::nullopt;
}

} // namespace marbete::dbase
