#pragma once
// dBASE IV multiple index (.mdx).
//
// The file header gives the page size (offset 22, a multiple of 512) and the tag table: from
// offset 544, one entry per tag (length at offset 26, count in use at offset 28) with the tag
// header's block number (blocks of 512 bytes) and the tag's name. A tag header gives the root
// page's block, the key format (0x08 descending, 0x40 unique), the key type (C, N, D), the key
// length, the length of one entry, the unique flag (offset 23), the key expression (offset 24)
// and, when the byte at offset 245 is set, a FOR filter. A page holds its entry count, then
// entries of a 4-byte block or record number and the key; a branch page has one block number more
// than keys, for the keys above its last one, while a leaf's slot after its last entry is zero.
//
// Keys compare letter case: dBASE IV has no collating sequence in its index.

#include "dbase/index/index_file_reader.h"

namespace marbete::dbase::detail {

// The key's type comes from the tag header, so the table's fields are not needed.
std::unique_ptr<IndexFileReader> openMdx(std::shared_ptr<IndexPages> source);

} // namespace marbete::dbase::detail
