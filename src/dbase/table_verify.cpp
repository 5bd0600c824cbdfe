// The production index checked against the records, a part at a time. Every entry of a tag must
// name a record that holds the entry's key, by the tag's own expression and filter, and every
// record the tag's filter takes must be listed, once. Deleted records are checked as any other:
// FoxPro and dBASE keep them in their indexes.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/index/tag_key.h"
#include "dbase/index_verification.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/table_state.h"

namespace marbete::dbase {
namespace {

using detail::IndexVerification;

std::string_view recordBytes(const detail::RecordArea& area, std::size_t index) {
    return {reinterpret_cast<const char*>(area.first + index * area.recordLength),
            area.recordLength};
}

std::string about(const IndexTag& tag, std::uint32_t record, const char* what) {
    return "tag " + tag.name + " " + what + " record " + std::to_string(record);
}

// Checks up to `budget` entries and records from where `v` stands, under read() and the index's
// lock; true while work remains. A mismatch found ends the check with `mismatch` saying which
// tag and record.
bool checkSome(IndexVerification& v, const ProductionIndex& index, const detail::RecordArea& area,
               const Table::State& s, std::size_t budget, std::optional<std::string>& mismatch) {
    const std::vector<IndexTag>& tags = index.tags();
    std::size_t done = 0;
    while (v.tag < tags.size()) {
        const IndexTag& tag = tags[v.tag];
        std::optional<TagKeyBuilder> keys;
        try {
            keys.emplace(index.format(), tag, s.layout.fields, s.codePage->number(),
                         TagKeyBuilder::Use::Check);
        } catch (const EDBEngineError&) {
            // A key this program cannot compute: changes refuse the tag, and searches do not
            // use it.
            v.nextTag();
            continue;
        }
        if (!v.walked) {
            if (v.listed.size() != area.count) {
                v.listed.assign(area.count, false);
            }
            const bool walkBegun = v.sameKeyDone > 0;
            auto cursor = walkBegun ? index.seekFirstAtLeast(tag, v.lastKey) : index.walk(tag);
            std::size_t skip = v.sameKeyDone;
            for (;;) {
                if (done >= budget) {
                    return true;
                }
                const auto entry = cursor->next();
                if (!entry) {
                    break;
                }
                const bool sameKey =
                    v.sameKeyDone > 0 && compareKeys(tag.encoding, entry->key, v.lastKey) == 0;
                // The entries the last part did are passed over without counting: each part
                // then does at least one.
                if (skip > 0 && sameKey) {
                    --skip;
                    continue;
                }
                skip = 0;
                ++done;
                const std::uint32_t number = entry->recordNumber;
                if (number < 1 || number > area.count) {
                    mismatch = about(tag, number, "lists") + ", which the table does not hold";
                    return false;
                }
                if (v.listed[number - 1]) {
                    mismatch = about(tag, number, "lists") + " twice";
                    return false;
                }
                v.listed[number - 1] = true;
                const auto own = keys->keyFor(recordBytes(area, number - 1));
                if (!own || compareKeys(tag.encoding, *own, entry->key) != 0) {
                    mismatch =
                        about(tag, number, "lists") + " under a key the record does not hold";
                    return false;
                }
                if (sameKey) {
                    ++v.sameKeyDone;
                } else {
                    v.lastKey = entry->key;
                    v.sameKeyDone = 1;
                }
            }
            v.walked = true;
        }
        // A UNIQUE tag lists only the first record of each key: the others are rightly missing.
        for (; v.sweepFrom < area.count; ++v.sweepFrom, ++done) {
            if (done >= budget) {
                return true;
            }
            if (tag.unique || v.listed[v.sweepFrom]) {
                continue;
            }
            if (keys->keyFor(recordBytes(area, v.sweepFrom))) {
                mismatch =
                    about(tag, static_cast<std::uint32_t>(v.sweepFrom + 1), "does not list") +
                    " under the key it holds";
                return false;
            }
        }
        v.nextTag();
    }
    return false;
}

} // namespace

bool Table::verifyIndexSome(std::size_t budget) {
    State& s = *s_;
    if (!s.index || s.fromMemory()) {
        return false;
    }
    IndexVerification& v = s.verification;
    const auto stampsNow = [&s] {
        return std::pair(detail::stampOf(s.path),
                         s.index ? detail::stampOf(s.index->path()) : std::nullopt);
    };
    const auto [tableBefore, indexBefore] = stampsNow();
    if (!v.startsFrom(tableBefore, indexBefore)) {
        v = {};
        v.tableStamp = tableBefore;
        v.indexStamp = indexBefore;
    }
    if (v.outcome != IndexVerification::Outcome::Unchecked) {
        return false;
    }
    std::optional<std::string> mismatch;
    bool more = false;
    bool asked = false; // the index could be read and was compared
    try {
        // The reader is asked for once the read has followed the path: a file renamed over ours
        // comes with an index of its own.
        more = s.read([&] {
            if (!s.index) {
                return false;
            }
            std::optional<ProductionIndex::ReadLock> reading;
            const ProductionIndex* index = s.index->lockedReader(reading);
            if (index == nullptr) {
                // It cannot be read, or a search found it not to match: changes are refused
                // with that reason already, and nothing is believed.
                return false;
            }
            asked = true;
            try {
                return checkSome(v, *index, s.area(), s, budget, mismatch);
            } catch (const EDBEngineError& damage) {
                s.index->noteDamage(damage.message());
                v.outcome = IndexVerification::Outcome::Mismatch;
                return false;
            }
        });
    } catch (const detail::LockRefused&) {
        return true; // another program is changing the index: the next part tries again
    }
    // Another program wrote either file meanwhile: what was read may be half of its change.
    const auto [tableAfter, indexAfter] = stampsNow();
    if (!v.startsFrom(tableAfter, indexAfter)) {
        v = {};
        return true;
    }
    if (mismatch && s.index) {
        s.index->noteMismatch(*mismatch, false);
        v.outcome = IndexVerification::Outcome::Mismatch;
        return false;
    }
    if (asked && !more && v.outcome == IndexVerification::Outcome::Unchecked) {
        v.outcome = IndexVerification::Outcome::Matches;
        v.listed = {};
    }
    return more;
}

bool Table::State::indexVerifiedNow() const {
    if (!index || fromMemory() || verification.outcome != IndexVerification::Outcome::Matches) {
        return false;
    }
    return verification.startsFrom(detail::stampOf(path), detail::stampOf(index->path()));
}

bool Table::indexVerified() const {
    return s_->indexVerifiedNow();
}

} // namespace marbete::dbase
