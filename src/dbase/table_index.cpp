/*
 * Decides, for each use of a table's index file, whether the cached reader or writer still fits
 * the file on disk, must be opened anew or has to be withheld. File stamps drive this: a noted
 * problem blocks searches and changes until the stamp differs, unless it is marked as lasting.
 * Searches go through reader() or lockedReader() and get a null pointer when the index cannot be
 * used, while writer() throws.
 */
#include "dbase/table_index.h"

#include "core/error.h"
#include "dbase/storage/lock_wait.h"
#include "dbase/table_sync_seam.h"

namespace marbete::dbase::detail {

TableIndex::TableIndex(std::filesystem::path path, IndexFormat format, std::vector<Field> fields,
                       int codePage, std::string tableFileName)
    : path_(std::move(path)), format_(format), fields_(std::move(fields)), codePage_(codePage),
      tableFileName_(std::move(tableFileName)) {}

std::optional<FileStamp> TableIndex::stampNow() const {
    return stampOf(path_);
}

void TableIndex::forgetOutdatedProblem(const std::optional<FileStamp>& now) {
    if (!problem_ || problemLasts_) {
        return;
    }
    // A file that was missing when the problem was noted and is there now counts as changed; one
    // missing both times does not.
    const bool changed =
        now.has_value() != problemStamp_.has_value() || (now && !now->sameContents(*problemStamp_));
    if (changed) {
        problem_.reset();
        problemStamp_.reset();
        mismatch_ = false;
    }
}

// The reader's count is saved before it goes, or bytesRead() would fall back: 300 bytes here and
// 120 through the next reader give 420.
void TableIndex::dropReader() {
    if (reader_) {
        bytesReadBefore_ += reader_->bytesRead();
    }
    reader_.reset();
    readerStamp_.reset();
}

std::uint64_t TableIndex::bytesRead() const {
    return bytesReadBefore_ + (reader_ ? reader_->bytesRead() : 0);
}

const ProductionIndex* TableIndex::reader() {
    const auto now = stampNow();
    forgetOutdatedProblem(now);
    if (problem_) {
        return nullptr;
    }
    if (reader_ && now && readerStamp_ && now->sameContents(*readerStamp_)) {
        return &*reader_;
    }
    dropReader();
    try {
        if (!now) {
            throw EDBEngineError("Index file " + path_.string() + " is missing.");
        }
        reader_.emplace(ProductionIndex::open(path_, format_, fields_));
        // This stamp was taken before the open, so a change during the open makes the reader look
        // outdated at the next check.
        readerStamp_ = now;
    } catch (const LockRefused&) {
        // A refused lock goes to the caller and is not noted as damage, which would block the
        // index until the file changes.
        throw;
    } catch (const EDBEngineError& e) {
        noteDamage(e.message());
        return nullptr;
    }
    return &*reader_;
}

const ProductionIndex* TableIndex::lockedReader(std::optional<ProductionIndex::ReadLock>& lock) {
    // A file that keeps changing between the two looks is searched in stored order this time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ProductionIndex* index = reader();
        if (index == nullptr) {
            return nullptr;
        }
        lock.emplace(*index);
        const auto now = stampNow();
        if (now && readerStamp_ && now->sameContents(*readerStamp_)) {
            return index;
        }
        // The lock was made from this reader, so it is released before the reader is destroyed.
        lock.reset();
        dropReader();
    }
    return nullptr;
}

void TableIndex::noteDamage(const std::string& message) {
    dropReader();
    // The first problem keeps its text and stamp; later damage does not replace it.
    if (!problem_) {
        problem_ = message;
        problemStamp_ = stampNow();
    }
}

std::string TableIndex::noteMismatch(const std::string& what, bool told) {
    dropReader();
    writer_.reset();
    writerStamp_.reset();
    // A mismatch replaces ordinary damage, but an earlier mismatch keeps its text and stamp.
    if (!problem_ || !mismatch_) {
        problem_ = "Index file " + path_.filename().string() + " no longer matches table " +
                   tableFileName_ + " (" + what +
                   "): another program changed the table without updating the index. Searches "
                   "run in stored order and the table cannot be changed until the index is "
                   "rebuilt; rebuild it in the program that owns it.";
        problemStamp_ = stampNow();
        mismatch_ = true;
    }
    if (told) {
        lastTold_ = *problem_;
    }
    return *problem_;
}

std::string TableIndex::noteChangeRefused(const std::string& message) {
    writer_.reset();
    writerStamp_.reset();
    noteDamage(message);
    const std::string told = "Table " + tableFileName_ + ": its index " +
                             path_.filename().string() + " cannot take the change (" + message +
                             "); nothing was written. Rebuild the index in the program that owns "
                             "it before changing the table again.";
    // The stored problem can differ from the text returned here; marking it as told stops
    // takeProblem() from reporting it as well.
    lastTold_ = *problem_;
    return told;
}

std::string TableIndex::noteUpdateFailed(const std::string& message) {
    writer_.reset();
    writerStamp_.reset();
    problem_ = "Table " + tableFileName_ +
               ": the change was written to the table but not to its index " +
               path_.filename().string() + " (" + message +
               "); rebuild the index in the program that made it before changing the table again.";
    problemStamp_ = stampNow();
    // Keeps forgetOutdatedProblem() from clearing this when the index file changes, so writer()
    // goes on refusing.
    problemLasts_ = true;
    lastTold_ = *problem_;
    return *problem_;
}

std::optional<std::string> TableIndex::takeProblem() {
    forgetOutdatedProblem(stampNow());
    // Compares texts, so a problem already told by a note function or by writer() is not handed
    // out twice in a row.
    if (!problem_ || *problem_ == lastTold_) {
        return std::nullopt;
    }
    lastTold_ = *problem_;
    return problem_;
}

void TableIndex::refuseChanges(const std::string& why) const {
    throw EDBEngineError("Table " + tableFileName_ + " has the index " + path_.filename().string() +
                         ", which " + why +
                         "; it cannot be changed here, since the index would no longer match "
                         "it.");
}

ProductionIndexWriter& TableIndex::writer() {
    const auto now = stampNow();
    forgetOutdatedProblem(now);
    if (problemLasts_) {
        throw EDBEngineError(*problem_);
    }
    // Tested before problem_, so a missing file is reported as missing even when reader() has
    // already noted it.
    if (!now) {
        refuseChanges("is missing");
    }
    if (problem_) {
        lastTold_ = *problem_; // the refusal tells it
        if (mismatch_) {
            throw EDBEngineError(*problem_);
        }
        refuseChanges("cannot be read (" + *problem_ + ")");
    }
    // Uses sameFile, not the sameContents test of reader(), because the stamp is not renewed after
    // the writer's own changes.
    if (writer_ && writerStamp_ && now->sameFile(*writerStamp_)) {
        return *writer_;
    }
    writer_.reset();
    writerStamp_.reset();
    // The reader sees what the writer would stumble on half-way: a file it cannot read at all.
    try {
        ProductionIndex::open(path_, format_, fields_);
    } catch (const LockRefused&) {
        throw;
    } catch (const EDBEngineError& e) {
        noteDamage(e.message());
        lastTold_ = *problem_;
        refuseChanges("cannot be read (" + e.message() + ")");
    }
    IndexWriterOptions options;
    // The path is captured by value, so the callback does not depend on this object; the hook is
    // looked up at each call and may be set later.
    options.beforePageWrite = [path = path_](std::uint64_t writesBefore) {
        if (indexPageWriteHook != nullptr) {
            indexPageWriteHook(path, writesBefore);
        }
    };
    writer_.emplace(ProductionIndexWriter::open(path_, format_, fields_, codePage_, tableFileName_,
                                                std::move(options)));
    writerStamp_ = now;
    return *writer_;
}

} // namespace marbete::dbase::detail
