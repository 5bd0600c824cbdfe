#include "app/program_file.h"

#include <QDir>

#include <windows.h>

#include <string>

namespace marbete {
namespace {

// A module's file, however long its path: the loader cuts it to the buffer without saying so
// except through the length it returns.
QString moduleFileName(HMODULE module) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return QDir::fromNativeSeparators(QString::fromStdWString(name));
        }
        name.resize(name.size() * 2);
    }
}

} // namespace

QString executablePath() {
    return moduleFileName(nullptr);
}

std::optional<LoadedModule> moduleAt(const void* address) {
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return std::nullopt;
    }
    LoadedModule found;
    found.path = moduleFileName(module);
    found.base = reinterpret_cast<std::uintptr_t>(module);
    found.isExecutable = module == GetModuleHandleW(nullptr);
    return found;
}

} // namespace marbete
