#include "app/code_location.h"

#include "app/program_file.h"

#include <QFileInfo>

namespace marbete {

CodeLocation locateCode(const void* address) {
    const QString executable = QFileInfo(executablePath()).fileName();
    const auto module = moduleAt(address);
    if (!module) {
        return {executable, 0};
    }
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - module->base;
    // The executable's own file is the one that counts, as for the title, whatever name the
    // loader started it by.
    if (module->isExecutable || module->path.isEmpty()) {
        return {executable, offset};
    }
    return {QFileInfo(module->path).fileName(), offset};
}

} // namespace marbete
