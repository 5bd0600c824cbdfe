// The production index checked against the records, a part at a time. Every entry of a tag must
// name a record that holds the entry's key, by the tag's own expression and filter, and every
// record the tag's filter takes must be listed, once. Deleted records are checked as any other:
// FoxPro and dBASE keep them in their indexes. index_verification.h says how.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/check_worker.h"
#include "dbase/index/entry_digest.h"
#include "dbase/index/tag_key.h"
#include "dbase/index/tree_pages.h"
#include "dbase/index_verification.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/table_state.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace marbete::dbase {
namespace {

using detail::IndexVerification;
using Stage = IndexVerification::Stage;

// A part's budget counts entries and records; copying the index, one for this many bytes.
constexpr std::size_t kBytesPerUnit = 64;

std::string_view recordBytes(const detail::RecordArea& area, std::size_t index) {
    return {reinterpret_cast<const char*>(area.first + index * area.recordLength),
            area.recordLength};
}

std::string about(const IndexTag& tag, std::uint32_t record, const char* what) {
    return "tag " + tag.name + " " + what + " record " + std::to_string(record);
}

// Keys that are equal exactly when their bytes are: their digests may be summed. A dBASE number
// or date compares as the number it stands for, and a UNIQUE tag lists only the first record of
// each key: those tags are checked entry by entry.
bool summable(const IndexTag& tag) {
    return !tag.unique &&
           (tag.encoding == KeyEncoding::Text || tag.encoding == KeyEncoding::FoxProDouble ||
            tag.encoding == KeyEncoding::FoxProInteger);
}

// What one part does, under read() and the index's lock, over the copy of the index and the
// mapped records.
class Part {
public:
    Part(IndexVerification& v, const detail::RecordArea& area, const Table::State& s,
         std::size_t budget, std::optional<std::string>& mismatch)
        : v_(v), area_(area), s_(s), budget_(budget), mismatch_(mismatch) {}

    // Checks the copy's tags from where `v` stands; true while work remains. A mismatch found
    // ends the check with `mismatch` saying which tag and record.
    bool checkTags() {
        const std::vector<IndexTag>& tags = v_.copy->tags();
        while (v_.tag < tags.size()) {
            const IndexTag& tag = tags[v_.tag];
            std::optional<TagKeyBuilder> keys;
            try {
                keys.emplace(v_.copy->format(), tag, s_.layout.fields, s_.codePage->number(),
                             TagKeyBuilder::Use::Check);
            } catch (const EDBEngineError&) {
                // A key this program cannot compute: changes refuse the tag, and searches do
                // not use it.
                v_.nextTag();
                continue;
            }
            if (v_.stage == Stage::Summing && !summable(tag)) {
                v_.locate(false);
            }
            const bool tagDone = v_.stage == Stage::Summing ? sum(tag, *keys) : locate(tag, *keys);
            if (!tagDone) {
                return !mismatch_;
            }
            if (v_.stage == Stage::Summing &&
                (v_.entrySum != v_.recordSum || v_.entryCount != v_.recordCount)) {
                v_.locate(true);
                continue;
            }
            if (v_.stage == Stage::Locating && v_.sumsDiffered) {
                // Found nowhere entry by entry, yet the sums differ: say so, without a record.
                mismatch_ = "tag " + tag.name + " does not list the records under their keys";
                return false;
            }
            v_.nextTag();
        }
        return false;
    }

private:
    bool spent() { return done_++ >= budget_; }

    // The tag's leaves from where its walk stands, each to `take`, which notes a mismatch and
    // returns false. A leaf's read counts as one more than its entries. True once every leaf
    // was taken.
    template <typename Take> bool walkLeaves(const IndexTag& tag, Take take) {
        IndexWalk& leaves = walkOf(tag);
        for (;;) {
            if (done_ >= budget_) {
                return false;
            }
            const detail::LeafEntries* leaf = leaves.nextLeaf();
            if (!leaf) {
                return walkedWhole();
            }
            if (!take(*leaf)) {
                return false;
            }
            done_ += leaf->size() + 1;
        }
    }

    // The tag's walk, from where it stands.
    IndexWalk& walkOf(const IndexTag& tag) {
        if (!v_.leaves) {
            v_.leaves = v_.copy->walk(tag);
        }
        return *v_.leaves;
    }
    bool walkedWhole() {
        v_.leaves.reset();
        v_.walked = true;
        return true;
    }

    // The tag's entries and its records, side by side: the records on the check's own thread,
    // which reads only the mapped records and writes only their sums and place. True once both
    // are summed.
    bool sum(const IndexTag& tag, const TagKeyBuilder& keys) {
        std::optional<detail::CheckWorker::Job> records;
        if (v_.sweepFrom < area_.count) {
            if (!v_.worker) {
                v_.worker = std::make_unique<detail::CheckWorker>();
            }
            records.emplace(v_.worker->start([this, &keys] { return sumRecords(keys); }));
        }
        const bool walked = v_.walked || sumEntries(tag);
        const bool summed = !records || records->result();
        return walked && summed;
    }

    // The tag's entries from where its walk stands, a leaf at a time (a leaf's read counts as
    // one more), into the sums; true once every leaf was summed. An entry naming a record past
    // the table's end is passed over and remembered.
    bool sumEntries(const IndexTag& tag) {
        IndexWalk& leaves = walkOf(tag);
        const auto lastRecord = static_cast<std::uint32_t>(area_.count);
        detail::EntrySums sums;
        bool more = true;
        while (more && done_ < budget_) {
            const std::size_t before = sums.read;
            more = leaves.sumNextLeaf(lastRecord, sums);
            done_ += sums.read - before + 1;
        }
        v_.entrySum += sums.digests;
        v_.entryCount += sums.entries;
        v_.beyondTable = v_.beyondTable || sums.beyond;
        return !more && walkedWhole();
    }

    // Up to a part's budget of records, in stored order, from where the sum stands; true once
    // the last was taken.
    bool sumRecords(const TagKeyBuilder& keys) {
        // A key that is one character field is read in place: no copy of the record.
        const Field* plain = keys.plainCharacterField();
        const std::size_t offset = plain ? static_cast<std::size_t>(plain->offset) : 0;
        const std::size_t length = plain ? static_cast<std::size_t>(plain->length) : 0;
        std::size_t next = v_.sweepFrom;
        const std::size_t end = std::min(area_.count, next + std::max<std::size_t>(budget_, 1));
        std::uint64_t sum = v_.recordSum;
        std::size_t count = v_.recordCount;
        for (; next < end; ++next) {
            const auto number = static_cast<std::uint32_t>(next + 1);
            if (plain) {
                const auto* field = reinterpret_cast<const char*>(area_.record(next) + offset);
                sum += detail::entryDigest(number, std::string_view(field, length));
                ++count;
            } else if (const auto own = keys.keyFor(recordBytes(area_, next))) {
                sum += detail::entryDigest(number, *own);
                ++count;
            }
        }
        v_.sweepFrom = next;
        v_.recordSum = sum;
        v_.recordCount = count;
        return next == area_.count;
    }

    // The tag entry by entry, each against its record, then the records it did not list; true
    // once done with no mismatch.
    bool locate(const IndexTag& tag, const TagKeyBuilder& keys) {
        if (v_.listed.size() != area_.count) {
            v_.listed.assign(area_.count, false);
        }
        const auto lookUp = [&](std::uint32_t number, std::string_view key) {
            if (v_.listed[number - 1]) {
                mismatch_ = about(tag, number, "lists") + " twice";
                return false;
            }
            v_.listed[number - 1] = true;
            const auto own = keys.keyFor(recordBytes(area_, number - 1));
            if (!own || compareKeys(tag.encoding, *own, key) != 0) {
                mismatch_ = about(tag, number, "lists") + " under a key the record does not hold";
                return false;
            }
            return true;
        };
        // An entry for a record past the table's end is passed over and remembered.
        const auto lookUpLeaf = [&](const detail::LeafEntries& leaf) {
            for (std::size_t i = 0; i < leaf.size(); ++i) {
                if (leaf.records[i] > area_.count) {
                    v_.beyondTable = true;
                } else if (!lookUp(leaf.records[i], leaf.key(i))) {
                    return false;
                }
            }
            return true;
        };
        if (!v_.walked && !walkLeaves(tag, lookUpLeaf)) {
            return false;
        }
        for (; v_.sweepFrom < area_.count; ++v_.sweepFrom) {
            if (spent()) {
                return false;
            }
            // A UNIQUE tag lists only the first record of each key: the others are rightly
            // missing.
            if (tag.unique || v_.listed[v_.sweepFrom]) {
                continue;
            }
            if (keys.keyFor(recordBytes(area_, v_.sweepFrom))) {
                mismatch_ =
                    about(tag, static_cast<std::uint32_t>(v_.sweepFrom + 1), "does not list") +
                    " under the key it holds";
                return false;
            }
        }
        return true;
    }

    IndexVerification& v_;
    const detail::RecordArea& area_;
    const Table::State& s_;
    std::size_t budget_;
    std::size_t done_ = 0;
    std::optional<std::string>& mismatch_;
};

// Copies up to `budget` units of the index file into `v`; true while bytes remain. The copy is
// opened as an index once whole.
bool copySome(IndexVerification& v, const ProductionIndex& index, const Table::State& s,
              std::size_t budget) {
    const std::uint64_t size = index.fileSize();
    if (v.copied == 0) {
        v.copySize = static_cast<std::size_t>(size);
        if (v.roomSize < v.copySize) {
            v.room.reset();
            v.room = std::make_unique_for_overwrite<char[]>(v.copySize);
            v.roomSize = v.copySize;
        }
    } else if (size != v.copySize) {
        // Rewritten since the copy began, by a program that took no lock: the stamps after
        // this part say so and the check starts again; the file is not damaged.
        v.copied = 0;
        return true;
    }
    const std::size_t now =
        std::min(v.copySize - v.copied, std::max<std::size_t>(budget, 1) * kBytesPerUnit);
    index.copyBytes(v.copied, now, v.room.get() + v.copied);
    v.copied += now;
    if (v.copied < v.copySize) {
        return true;
    }
    v.copy.emplace(ProductionIndex::openFromMemory(v.room.get(), v.copySize, index.fileName(),
                                                   index.format(), s.layout.fields));
    return true;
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
    // Either file changed, or our count did (appends taken in): what was checked covered
    // fewer records.
    if (!v.startsFrom(tableBefore, indexBefore) || v.records != s.stored) {
        v.restart(tableBefore, indexBefore, s.stored);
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
            if (v.records != s.stored) {
                // The read took in appends: begin again over the records counted now.
                v.restart(v.tableStamp, v.indexStamp, s.stored);
            }
            try {
                if (!v.copy) {
                    return copySome(v, *index, s, budget);
                }
                return Part(v, s.area(), s, budget, mismatch).checkTags();
            } catch (const EDBEngineError& damage) {
                s.index->noteDamage(damage.message());
                v.finish(IndexVerification::Outcome::Mismatch);
                return false;
            }
        });
    } catch (const detail::LockRefused&) {
        return true; // another program is changing the index: the next part tries again
    }
    // Another program wrote either file meanwhile: what was read may be half of its change.
    const auto [tableAfter, indexAfter] = stampsNow();
    if (!v.startsFrom(tableAfter, indexAfter)) {
        v.restart(std::nullopt, std::nullopt, 0);
        return true;
    }
    if (mismatch && s.index) {
        s.index->noteMismatch(*mismatch, false);
        v.finish(IndexVerification::Outcome::Mismatch);
        return false;
    }
    if (asked && !more && v.outcome == IndexVerification::Outcome::Unchecked) {
        v.finish(v.beyondTable ? IndexVerification::Outcome::Inconclusive
                               : IndexVerification::Outcome::Matches);
    }
    return more;
}

bool Table::State::indexVerifiedNow() const {
    if (!index || fromMemory() || verification.outcome != IndexVerification::Outcome::Matches ||
        verification.records != stored) {
        return false;
    }
    return verification.startsFrom(detail::stampOf(path), detail::stampOf(index->path()));
}

bool Table::indexVerified() const {
    return s_->indexVerifiedNow();
}

} // namespace marbete::dbase
