#include "dbase/files.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace marbete::dbase {
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

// The folder is listed even when the name opens as it is: where names ignore letter case
// (Windows, shared folders) that name opens a file whose own name may differ, and messages name
// a file as its folder lists it. A folder that cannot be listed still opens a name as it is.
std::optional<std::filesystem::path> findIgnoringCase(const std::filesystem::path& dir,
                                                      std::string_view name) {
    namespace fs = std::filesystem;
    const fs::path where = dir.empty() ? fs::path(".") : dir;
    std::error_code error;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
        std::string candidate = it->path().filename().string();
        if (candidate == name) {
            return dir / fs::path(candidate);
        }
        if (equalIgnoringAsciiCase(candidate, name)) {
            matches.push_back(std::move(candidate));
        }
    }
    if (!matches.empty()) {
        std::sort(matches.begin(), matches.end());
        return dir / fs::path(matches.front());
    }
    if (fs::exists(where / fs::path(std::string(name)), error)) {
        return dir / fs::path(std::string(name));
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> companionFile(const std::filesystem::path& table,
                                                   std::string_view extension) {
    std::string name = table.stem().string();
    name += extension;
    return findIgnoringCase(table.parent_path(), name);
}

} // namespace marbete::dbase
