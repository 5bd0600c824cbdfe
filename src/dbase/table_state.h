#pragma once
// What an open table holds, shared by the reading, searching and writing parts of Table.

#include "dbase/codepage.h"
#include "dbase/layout.h"
#include "dbase/mapped_file.h"
#include "dbase/memo_file.h"
#include "dbase/table.h"
#include "dbase/value_codec.h"
#include "dbase/visible_rows.h"

#include <filesystem>
#include <optional>
#include <string>

namespace marbete::dbase {

struct Table::State {
    std::filesystem::path path;
    std::string fileName; // as given, for messages
    detail::MappedFile file;
    detail::Layout layout;
    const CodePage* codePage = nullptr;
    std::optional<std::filesystem::path> memoPath;
    std::optional<detail::MemoFile> memo;
    std::optional<std::filesystem::path> indexPath;
    bool fromMemory = false;
    std::size_t stored = 0; // records the file holds
    mutable detail::VisibleRows rows;
    mutable std::uint64_t decoded = 0;

    State(std::filesystem::path p, std::string name, detail::MappedFile f)
        : path(std::move(p)), fileName(std::move(name)), file(std::move(f)) {}

    detail::RecordArea area() const {
        return {file.data() + layout.headerLength, layout.recordLength, stored};
    }
    const detail::VisibleRows& visible() const {
        if (!rows.isBuilt()) {
            rows.build(area());
        }
        return rows;
    }
    detail::CodecContext context() const { return {layout, *codePage, memo ? &*memo : nullptr}; }
    std::uint64_t recordOffset(std::size_t record) const {
        return layout.headerLength + static_cast<std::uint64_t>(record) * layout.recordLength;
    }
    // The record at visible position `row`; throws when there is none.
    std::size_t recordAt(std::size_t row) const;
    const Field& fieldAt(std::size_t index) const;
    void ensureWritable() const;
    // Header bytes 1..3 (and the record count when given) under the header lock held by the caller.
    void writeHeaderStamp(std::optional<std::uint32_t> recordCount) const;
};

} // namespace marbete::dbase
