#pragma once
// File names of a table and its companions. Tables usually come from Windows, where names ignore
// letter case, while Linux names do not: these helpers find a file whatever its letter case.

#include <filesystem>
#include <optional>
#include <string_view>

namespace marbete::dbase {

// Names of files and fields compare so: ASCII letters without regard to case, other bytes as
// they are.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

// The file in `dir` called `name`, named as the folder lists it: the exact name when it exists,
// otherwise the first (in sorted order) whose name differs only in ASCII letter case. Nothing
// when there is none.
std::optional<std::filesystem::path> findIgnoringCase(const std::filesystem::path& dir,
                                                      std::string_view name);

// The file beside `table` with the same stem and the extension `extension` (e.g. ".fpt", ".cdx",
// ".mdx"), letter case ignored in both stem and extension.
std::optional<std::filesystem::path> companionFile(const std::filesystem::path& table,
                                                   std::string_view extension);

} // namespace marbete::dbase
