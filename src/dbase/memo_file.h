#pragma once
// The memo file beside a table, mapped read-only; its blocks are read as the file stands now
// (see format/memo_blocks.h).

#include "dbase/format/memo_blocks.h"
#include "dbase/storage/mapped_file.h"

namespace marbete::dbase::detail {

class MemoFile {
public:
    using Kind = MemoBlocks::Kind;
    MemoFile(MappedFile file, Kind kind) : file_(std::move(file)), kind_(kind) {}

    MemoBlocks blocks() const { return MemoBlocks(file_.data(), file_.size(), kind_); }

    const MappedFile& file() const { return file_; }
    MappedFile& file() { return file_; }

private:
    MappedFile file_;
    Kind kind_;
};

} // namespace marbete::dbase::detail
