#pragma once
// Where the running program's code lives on disk, as the system's loader tells it: one
// implementation per system (posix/, win32/), chosen by the build.

#include <QString>

#include <cstdint>
#include <optional>

namespace marbete {

// The running executable's full path with '/' between folders, links resolved (empty when the
// system does not say).
QString executablePath();

// A module (the executable or a shared library) as the loader has it mapped.
struct LoadedModule {
    QString path;            // as the loader names it; empty when it does not say
    std::uintptr_t base = 0; // its load address
    bool isExecutable = false;
};

// The module that holds `address`; nothing when the loader knows no module there.
std::optional<LoadedModule> moduleAt(const void* address);

} // namespace marbete
