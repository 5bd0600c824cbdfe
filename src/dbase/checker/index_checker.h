#pragma once
// Our own check of a production index against its table: for every tag, the tree's pages
// (entries in key order, records in order among equal keys in a .cdx, each branch key equal to
// (.cdx) or at least (.mdx) the highest key below it, leaves all at one depth, .cdx sibling
// links), the free page list (inside the file, no loop, no page a tree uses), and the keys: each
// record the tag's FOR filter takes is in the tag exactly once, with the key its expression
// gives, and no other record is.

#include "dbase/field.h"
#include "dbase/index/index_tag.h"

#include <filesystem>
#include <string>
#include <vector>

namespace marbete::dbase {

// `records` are the table's records as raw bytes, record 1 first. The answer lists the problems
// found, each naming its tag; empty when the index is sound.
std::vector<std::string> checkProductionIndex(const std::filesystem::path& indexPath,
                                              IndexFormat format, const std::vector<Field>& fields,
                                              int codePage,
                                              const std::vector<std::string>& records);

} // namespace marbete::dbase
