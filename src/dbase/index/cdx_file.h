#pragma once
// FoxPro 2.x / Visual FoxPro compact compound index (.cdx).
//
// The file starts with a tag directory: a compact index whose keys are the tag names and whose
// record numbers are the offsets of the tags' headers. Each tag header (1024 bytes) gives the
// root page, the key length, the options (unique 0x01, candidate 0x04, FOR 0x08, compact 0x20),
// the order (offset 502, 1 = descending), the collating sequence's name where Visual FoxPro
// writes one (offsets 480..499; none for MACHINE), and the key and FOR expressions (offset 512,
// each ending with a zero byte). Pages are 512 bytes: branch pages hold uncompressed keys, each
// with a big-endian record number and child offset; leaf pages hold compressed entries (record
// number, bytes shared with the previous key, trailing blanks dropped) packed into bit fields,
// with the keys' remaining bytes stacked from the page's end.
//
// Tags are listed in the order of their headers in the file, which is the order they were made.

#include "dbase/index/index_file_reader.h"

namespace marbete::dbase::detail {

std::unique_ptr<IndexFileReader> openCdx(std::shared_ptr<IndexPages> source,
                                         const std::vector<Field>& fields);

} // namespace marbete::dbase::detail
