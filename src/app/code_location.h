#pragma once
// Where a piece of code lives: the file of the module (executable or shared library) that holds
// it and its offset from the module's load address, as the fatal error box names them.

#include <QString>

#include <cstdint>

namespace marbete {

struct CodeLocation {
    QString moduleFileName; // without directory
    std::uintptr_t offset = 0;
};

// An address the loader does not know (or none) is placed in the executable at offset 0.
CodeLocation locateCode(const void* address);

} // namespace marbete
