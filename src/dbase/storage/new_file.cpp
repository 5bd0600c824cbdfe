// What a new file does the same on every system; the system's calls are in posix/new_file.cpp
// and win32/new_file.cpp.

#include "dbase/storage/new_file.h"

#include "core/error.h"

namespace marbete::dbase::detail {

void NewFile::refuse(const std::string& why) const {
    throw EDBEngineError("Table " + fileName_ + " cannot be created: " + why + ".");
}

} // namespace marbete::dbase::detail
