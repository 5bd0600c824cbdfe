#include "app/program_file.h"

#include <QFile>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace marbete {

QString executablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::optional<LoadedModule> moduleAt(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return std::nullopt;
    }
    // The loader names the executable as it was started, or not at all, so it is told by its
    // load address.
    Dl_info own{};
    const bool isExecutable = dladdr(reinterpret_cast<const void*>(&executablePath), &own) != 0 &&
                              own.dli_fbase == info.dli_fbase;
    LoadedModule module;
    module.path = info.dli_fname != nullptr ? QFile::decodeName(info.dli_fname) : QString();
    module.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    module.isExecutable = isExecutable;
    return module;
}

} // namespace marbete
