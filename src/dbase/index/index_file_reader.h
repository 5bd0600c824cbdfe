#pragma once
// What the .cdx and .mdx readers have in common: the tags read from the file's header, the pages
// of each tag's tree, and a seek in one of them.

#include "dbase/field.h"
#include "dbase/index/index_cursor.h"
#include "dbase/index/index_pages.h"
#include "dbase/index/index_tag.h"
#include "dbase/index/tree_pages.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

class IndexFileReader {
public:
    virtual ~IndexFileReader() = default;
    virtual IndexFormat format() const = 0;
    virtual const std::vector<IndexTag>& tags() const = 0;
    // The pages of `tag`'s tree, its keys laid out and ordered as `keys` says.
    virtual std::unique_ptr<TreePages> treePages(const IndexTag& tag,
                                                 const PageKeys& keys) const = 0;
    // Cursor at the first entry of `tag` whose key sorts at or after `target`, from the root the
    // tag's header gave when the file was read; keys as the header describes them. With no
    // target, at the tag's first entry.
    std::unique_ptr<IndexCursor> seek(const IndexTag& tag, std::optional<std::string> target) const;
    // Every entry of `tag`, a leaf at a time, from the same root.
    std::unique_ptr<IndexWalk> walk(const IndexTag& tag) const;

private:
    // The pages of `tag`'s tree, keys as the tag's header describes them.
    std::unique_ptr<TreePages> pagesOf(const IndexTag& tag) const;
};

// Reads the tags of the index in `pages`. `fields` are the table's fields, which give a .cdx
// tag's key type.
std::unique_ptr<IndexFileReader> openIndexFileReader(std::shared_ptr<IndexPages> pages,
                                                     IndexFormat format,
                                                     const std::vector<Field>& fields);

// The tags as the file's header at `path` lists them now.
std::vector<IndexTag> readIndexTags(const std::filesystem::path& path, IndexFormat format,
                                    const std::vector<Field>& fields);

// The key's type letter of a tag on plain fields: the field's type mapped to C, N, I or D; '?'
// for expressions and other types.
char keyTypeFromFields(const std::string& keyExpression, const std::vector<Field>& fields);

} // namespace marbete::dbase::detail
