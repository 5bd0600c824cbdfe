#pragma once
// The production index of an open table, as the table's searches and changes use it.
//
// Nothing is read when the table opens: the index is opened on the first search or change that
// needs it, so that opening a table costs the same with an index as without. Other programs
// update and rebuild the index while the table is open, so the reader is opened again whenever
// the file at the index's path changed (another file, another size or another modification
// time), and the writer whenever the path names another file; neither keeps a page from one
// call to the next.
//
// An index that cannot be read never takes the table down: the search runs in stored order
// instead, the problem is kept to be reported once (takeProblem()), and changes are refused
// while it lasts, since they could not be made in the index too. A rebuilt index (the file
// changed) is tried again.

#include "dbase/field.h"
#include "dbase/index/index_tag.h"
#include "dbase/index/production_index.h"
#include "dbase/index/production_index_writer.h"
#include "dbase/storage/file_stamp.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

class TableIndex {
public:
    TableIndex(std::filesystem::path path, IndexFormat format, std::vector<Field> fields,
               int codePage, std::string tableFileName);

    const std::filesystem::path& path() const { return path_; }

    // The reader, opened or opened again as the file now stands; nothing when the index cannot
    // be read (the problem is then kept).
    const ProductionIndex* reader();
    // The same, with the index's lock held shared in `lock` and the file found, under the lock,
    // to be the one the reader read (another program may change it between the two). Throws
    // LockRefused when another program keeps the index locked for changing.
    const ProductionIndex* lockedReader(std::optional<ProductionIndex::ReadLock>& lock);
    // Bytes the readers read from the file so far, those opened before included.
    std::uint64_t bytesRead() const;
    // A search found the index damaged: searches run in stored order and changes are refused
    // until the file changes.
    void noteDamage(const std::string& message);
    // The problem found since the last call, once; nothing when there is none or it was told.
    std::optional<std::string> takeProblem();

    // The writer for a change, opened or opened again as the file now stands. Throws
    // EDBEngineError when the index cannot be read (naming the file and what is wrong) or
    // holds a tag this program cannot maintain (naming the tag and its expression).
    ProductionIndexWriter& writer();
    // The index does not list a record as the record's own bytes say (`what`: which tag and
    // record): another program changed the table without updating the index, or a writer
    // stopped half-way. Searches run in stored order and changes are refused until the index
    // file changes (rebuilt or updated, it is tried again). Returns the message for the
    // operator; `told` when the caller shows it now (a refused change), so that
    // takeProblem() does not tell it again.
    std::string noteMismatch(const std::string& what, bool told);
    // The index could not take a change, found out before the table's record was written (a page
    // damaged, or unreadable): nothing was written, searches run in stored order and changes are
    // refused until the file changes. Returns the message for the operator, which counts as told.
    std::string noteChangeRefused(const std::string& message);
    // A change to the table's record could not be made in the index: the index no longer
    // matches the table, so further changes are refused while the table is open. Returns the
    // message for the operator, which counts as told.
    std::string noteUpdateFailed(const std::string& message);

private:
    std::optional<FileStamp> stampNow() const;
    void dropReader();
    // Forgets a problem of a file that has since changed.
    void forgetOutdatedProblem(const std::optional<FileStamp>& now);
    [[noreturn]] void refuseChanges(const std::string& why) const;

    std::filesystem::path path_;
    IndexFormat format_;
    std::vector<Field> fields_;
    int codePage_;
    std::string tableFileName_;

    std::optional<ProductionIndex> reader_;
    std::optional<FileStamp> readerStamp_;
    std::uint64_t bytesReadBefore_ = 0; // by the readers dropped
    std::optional<ProductionIndexWriter> writer_;
    std::optional<FileStamp> writerStamp_;

    std::optional<std::string> problem_;    // what is wrong with the index, while it lasts
    std::optional<FileStamp> problemStamp_; // the file it was found in
    bool problemLasts_ = false;             // a failed update: the file changing mends nothing
    bool mismatch_ = false;                 // the problem is an index that does not match
    std::string lastTold_; // the same damage, found again after others wrote, is told once
};

} // namespace marbete::dbase::detail
