#pragma once
// The production index's lock, the one FoxPro-compatible programs take on the index file itself:
// readers hold it shared for as long as they walk the index's pages (a search, a check), writers
// hold it exclusively for the whole read-modify-write of a change, so that no program reads a
// tree half-changed and no two programs change it at once.
//
// Where it lies is the index format's convention, far past any real page:
//   .cdx (FoxPro 2.x, Visual FoxPro): byte 0x7FFFFFFE of the .cdx (FoxPro's; Harbour's DBFCDX
//        takes it so, shared with F_RDLCK to read, F_WRLCK to change).
//   .mdx (dBASE IV): byte 0xEFFFFFFE of the .mdx, where dBASE IV-compatible engines (CodeBase in
//        its dBASE IV mode, Xbase64) lock a multiple index, exclusively, to change it.
// The table's locks are taken before it, never after: a record's, then the header's (see
// dbase/README.md, "Locks").

#include "dbase/storage/byte_lock.h"

#include <cstdint>

namespace marbete::dbase::detail {

inline constexpr std::uint64_t kCdxLockByte = 0x7FFFFFFE;
inline constexpr std::uint64_t kMdxLockByte = 0xEFFFFFFE;

} // namespace marbete::dbase::detail
