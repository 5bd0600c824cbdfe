#include "app/code_location.h"

#include "app/application_title.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace marbete {
namespace {

bool inThisExecutable(const Dl_info& info) {
    Dl_info own{};
    return dladdr(reinterpret_cast<const void*>(&locateCode), &own) != 0 &&
           own.dli_fbase == info.dli_fbase;
}

} // namespace

CodeLocation locateCode(const void* address) {
    const QString executable = QFileInfo(executablePath()).fileName();
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return {executable, 0};
    }
    const auto offset = reinterpret_cast<std::uintptr_t>(address) -
                        reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // The loader names the executable as it was started (or not at all); its own file is the one
    // that counts, as for the title.
    if (inThisExecutable(info) || info.dli_fname == nullptr || *info.dli_fname == '\0') {
        return {executable, offset};
    }
    return {QFileInfo(QFile::decodeName(info.dli_fname)).fileName(), offset};
}

} // namespace marbete
