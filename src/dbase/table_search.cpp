// Searches in stored order and in the order of the production index. Those in stored order
// compare the key field's bytes in the mapped file and build no object per record: a character
// key is converted once to the table's code page, and a prefix is looked for by PrefixScan. A
// record matches when it is visible both in the file now and in the current count, so that the
// position returned names it; the same holds for the records an index search meets, since the
// index also lists deleted records and records appended after our count.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/index/tag_key.h"
#include "dbase/prefix_scan.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/storage/record_lock.h"
#include "dbase/table_state.h"

namespace marbete::dbase {
namespace {

// The first record, in stored order, that is visible and `matches`: its index in the file.
template <typename Matches>
std::optional<std::size_t> firstMatchIn(const detail::RecordArea& area,
                                        const detail::VisibleRows& rows, Matches matches) {
    const unsigned char* record = area.first;
    for (std::size_t i = 0; i < area.count; ++i, record += area.recordLength) {
        if (*record != '*' && matches(record) && rows.isVisible(i)) {
            return i;
        }
    }
    return std::nullopt;
}

// The first record, in stored order, that is visible and whose field at `offset` begins with
// `key` (not empty) and that `accepts`: its index in the file.
template <typename Accepts>
std::optional<std::size_t> firstWithPrefixIn(const detail::RecordArea& area,
                                             const detail::VisibleRows& rows, std::size_t offset,
                                             std::string_view key, Accepts accepts) {
    const detail::PrefixScan scan(area, offset, key);
    for (auto found = scan.next(0); found; found = scan.next(*found + 1)) {
        if (rows.isVisible(*found) && accepts(area.record(*found))) {
            return found;
        }
    }
    return std::nullopt;
}

// The bytes a scan in stored order passed over, up to the record it found or to the end.
std::uint64_t passedOver(const detail::RecordArea& area, std::optional<std::size_t> found) {
    return static_cast<std::uint64_t>(found ? *found + 1 : area.count) * area.recordLength;
}

// Runs `find` (over the records and the rows: the index of a record in the file, from a scan in
// stored order) under read(): the visible position of the record found.
template <typename Find> std::optional<std::size_t> rowFound(Table::State& s, Find find) {
    return s.read([&]() -> std::optional<std::size_t> {
        const detail::VisibleRows& rows = s.visible();
        const detail::RecordArea area = s.area();
        const auto found = find(area, rows);
        s.tableBytesRead += passedOver(area, found);
        return found ? std::optional(rows.rowOf(*found)) : std::nullopt;
    });
}

template <typename Matches>
std::optional<std::size_t> firstMatch(Table::State& s, Matches matches) {
    return rowFound(s, [&](const detail::RecordArea& area, const detail::VisibleRows& rows) {
        return firstMatchIn(area, rows, matches);
    });
}

void requireType(const Table::State& s, const Field& field, bool ok, const char* what) {
    if (!ok) {
        throw EDBEngineError("Table " + s.fileName + ", field " + field.name + " is not " + what +
                             " field.");
    }
}

// What the production index answered for a search, checked against the records themselves.
// Other programs (python3-dbf, GDAL, a spreadsheet's export) change tables without touching
// their indexes, and a writer may stop half-way: the index only guides the search, and a record
// becomes the answer only when its own key, computed from its bytes, is the key the index
// lists it under. An index that finds nothing is confirmed by the records in stored order, unless
// the whole index was checked against the records since either file last changed.
struct IndexAnswer {
    enum Kind { Found, NoMatch, Mismatch };
    Kind kind = NoMatch;
    std::size_t row = 0;      // Found: the visible position
    std::uint32_t record = 0; // Mismatch: the record the index gets wrong
    std::string what;         // Mismatch: which tag and record, for the operator
};

std::string_view recordBytes(const detail::RecordArea& area, std::size_t index) {
    return {reinterpret_cast<const char*>(area.first + index * area.recordLength),
            area.recordLength};
}

// The first visible record, in stored order, whose key (by `keys`) matches `searchKey`; 0 for
// none. A key that is one character field is compared in place, as findPrefix() does.
std::uint32_t firstRecordWithKey(Table::State& s, const detail::RecordArea& area,
                                 const detail::VisibleRows& rows, const IndexTag& tag,
                                 const TagKeyBuilder& keys, const std::string& searchKey) {
    std::optional<std::size_t> found;
    if (const Field* field = keys.plainCharacterField()) {
        if (searchKey.size() > static_cast<std::size_t>(field->length)) {
            return 0;
        }
        if (searchKey.empty()) {
            found = firstMatchIn(area, rows, [](const unsigned char*) { return true; });
        } else {
            found = firstWithPrefixIn(area, rows, static_cast<std::size_t>(field->offset),
                                      searchKey, [](const unsigned char*) { return true; });
        }
    } else {
        found = firstMatchIn(area, rows, [&](const unsigned char* record) {
            const auto own = keys.keyFor(
                std::string_view(reinterpret_cast<const char*>(record), area.recordLength));
            return own && keyMatches(tag, *own, searchKey);
        });
    }
    s.tableBytesRead += passedOver(area, found);
    return found ? static_cast<std::uint32_t>(*found + 1) : 0;
}

// Runs under read(). Nothing when the search is to run in stored order: no tag for the field,
// or an index that cannot be read (noted for the operator).
std::optional<IndexAnswer> askIndex(Table::State& s, const Field& f, std::string_view text,
                                    const NumberFormat& numbers) {
    if (!s.index) {
        return std::nullopt;
    }
    // The index's lock, shared, from the tags to the last record checked: a FoxPro-compatible
    // program changing the index waits, and is waited for.
    std::optional<ProductionIndex::ReadLock> reading;
    const ProductionIndex* index = nullptr;
    try {
        index = s.index->lockedReader(reading);
    } catch (const detail::LockRefused&) {
        return std::nullopt;
    }
    const IndexTag* tag = index ? index->tagForSearch(f.name) : nullptr;
    if (tag == nullptr) {
        return std::nullopt;
    }
    std::string key(text);
    if (tag->encoding == KeyEncoding::Text) {
        auto converted = s.codePage->fromCp1252(text);
        if (!converted) {
            return IndexAnswer{}; // no stored text can begin with it
        }
        key = std::move(*converted);
    }
    const std::optional<std::string> searchKey = searchKeyFor(*tag, key, numbers);
    if (!searchKey) {
        return IndexAnswer{}; // no key can equal it
    }
    const detail::VisibleRows& rows = s.visible();
    const detail::RecordArea area = s.area();
    try {
        const TagKeyBuilder keys(index->format(), *tag, s.layout.fields, s.codePage->number(),
                                 TagKeyBuilder::Use::Check);
        // FoxPro keeps deleted records in its index; records past our count are not ours yet.
        const auto entry = index->firstMatch(*tag, *searchKey, [&](const IndexEntry& e) {
            const std::uint32_t number = e.recordNumber;
            if (number < 1 || number > area.count) {
                return false;
            }
            s.tableBytesRead += area.recordLength;
            return !area.isDeleted(number - 1) && rows.isVisible(number - 1);
        });
        if (entry) {
            const std::uint32_t number = entry->recordNumber;
            const auto own = keys.keyFor(recordBytes(area, number - 1));
            if (!own || compareKeys(tag->encoding, *own, entry->key) != 0) {
                return IndexAnswer{IndexAnswer::Mismatch, 0, number,
                                   "tag " + tag->name + " lists record " + std::to_string(number) +
                                       " under a key the record does not hold"};
            }
            return IndexAnswer{IndexAnswer::Found, rows.rowOf(number - 1), 0, {}};
        }
        // Checked whole against the records since either file last changed, the index's "no
        // match" is believed; until then the records confirm it.
        if (s.indexVerifiedNow()) {
            return IndexAnswer{};
        }
        if (const std::uint32_t number =
                firstRecordWithKey(s, area, rows, *tag, keys, *searchKey)) {
            return IndexAnswer{IndexAnswer::Mismatch, 0, number,
                               "tag " + tag->name + " does not list record " +
                                   std::to_string(number) + " under the key it holds"};
        }
        return IndexAnswer{};
    } catch (const detail::LockRefused&) {
        return std::nullopt;
    } catch (const EDBEngineError& damage) {
        s.index->noteDamage(damage.message());
        return std::nullopt;
    }
}

// Another program changes a record and then its index, under the record's lock and the
// header's: what looks like a mismatch may be such a change half-done. Asked again under both
// locks, the answer stands. A lock that cannot be had (a read-only file, another user holding
// the record) leaves the question open: this search runs in stored order, and nothing is noted.
template <typename Ask>
std::optional<IndexAnswer> confirmMismatch(Table::State& s, const IndexAnswer& suspected, Ask ask) {
    if (!s.file.isWritable()) {
        return suspected;
    }
    try {
        detail::RecordLock record(s.file, s.layout.dialect, suspected.record, s.fileName);
        detail::RecordLock header(s.file, s.layout.dialect, detail::RecordLock::kHeader,
                                  s.fileName);
        return ask();
    } catch (const EDBEngineError&) {
        return std::nullopt;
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
    if (key->empty()) {
        return firstMatch(*s_, [](const unsigned char*) { return true; });
    }
    const std::size_t offset = static_cast<std::size_t>(f.offset);
    return rowFound(*s_, [&](const detail::RecordArea& area, const detail::VisibleRows& rows) {
        return firstWithPrefixIn(area, rows, offset, *key, [&](const unsigned char* record) {
            // A null value's bytes are not its text.
            return !f.nullable || !isNoValue(detail::decodeValue(f, record, s_->context()));
        });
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
    auto ask = [&] { return s.read([&] { return askIndex(s, f, text, numbers); }); };
    std::optional<IndexAnswer> answer = ask();
    if (answer && answer->kind == IndexAnswer::Mismatch) {
        answer = confirmMismatch(s, *answer, ask);
    }
    if (!answer) {
        return std::nullopt;
    }
    switch (answer->kind) {
    case IndexAnswer::Found:
        return IndexSearch{answer->row};
    case IndexAnswer::NoMatch:
        return IndexSearch{};
    case IndexAnswer::Mismatch:
        break;
    }
    s.index->noteMismatch(answer->what, false);
    return std::nullopt;
}

Table::BytesRead Table::bytesRead() const {
    return {s_->tableBytesRead, s_->index ? s_->index->bytesRead() : 0};
}

std::optional<std::string> Table::takeIndexProblem() {
    return s_->index ? s_->index->takeProblem() : std::nullopt;
}

} // namespace marbete::dbase
