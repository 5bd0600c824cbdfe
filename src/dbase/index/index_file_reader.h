#pragma once
// What the .cdx and .mdx readers have in common: the tags read from the file's header and a
// seek in one of them.

#include "dbase/field.h"
#include "dbase/index/btree_cursor.h"
#include "dbase/index/index_pages.h"
#include "dbase/index/index_tag.h"

#include <memory>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

class IndexFileReader {
public:
    virtual ~IndexFileReader() = default;
    virtual IndexFormat format() const = 0;
    virtual const std::vector<IndexTag>& tags() const = 0;
    // Cursor at the first entry of `tag` whose key sorts at or after `target`.
    virtual std::unique_ptr<IndexCursor> seek(const IndexTag& tag, std::string target) const = 0;
};

// The key's type letter of a tag on plain fields: the field's type mapped to C, N, I or D; '?'
// for expressions and other types.
char keyTypeFromFields(const std::string& keyExpression, const std::vector<Field>& fields);

} // namespace marbete::dbase::detail
