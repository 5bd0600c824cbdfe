/*
 * Opens a .cdx or .mdx index through the reader for its format and starts seeks and walks over one
 * tag's tree. seek() and walk() both get their pages from pagesOf(), so they share the tag's fill
 * byte and key order, and both start at the root offset stored in the tag.
 */
#include "dbase/index/index_file_reader.h"

#include "dbase/index/cdx_file.h"
#include "dbase/index/mdx_file.h"

namespace marbete::dbase::detail {

std::unique_ptr<TreePages> IndexFileReader::pagesOf(const IndexTag& tag) const {
    PageKeys keys;
    keys.encoding = tag.encoding;
    // Blank for text and unknown encodings, a zero byte for numbers and dates; TreeWalk sums its
    // key digests with this same byte.
    keys.fill =
        tag.encoding == KeyEncoding::Text || tag.encoding == KeyEncoding::Unknown ? ' ' : '\0';
    keys.descending = tag.descending;
    return treePages(tag, keys);
}

std::unique_ptr<IndexCursor> IndexFileReader::seek(const IndexTag& tag,
                                                   std::optional<std::string> target) const {
    return seekInTree(pagesOf(tag), tag.rootOffset, std::move(target));
}

std::unique_ptr<IndexWalk> IndexFileReader::walk(const IndexTag& tag) const {
    return walkTree(pagesOf(tag), tag.rootOffset, tag.keyLength);
}

std::unique_ptr<IndexFileReader> openIndexFileReader(std::shared_ptr<IndexPages> pages,
                                                     IndexFormat format,
                                                     const std::vector<Field>& fields) {
    // Held until return, so the open below runs under one shared lock.
    const IndexPages::Lock reading(*pages, LockKind::Shared);
    if (format == IndexFormat::FoxProCdx) {
        return openCdx(std::move(pages), fields);
    }
    return openMdx(std::move(pages));
}

std::vector<IndexTag> readIndexTags(const std::filesystem::path& path, IndexFormat format,
                                    const std::vector<Field>& fields) {
    // The tags are copied into the result before the temporary reader goes.
    return openIndexFileReader(IndexPages::openForReading(path, format), format, fields)->tags();
}

} // namespace marbete::dbase::detail
