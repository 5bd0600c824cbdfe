#pragma once
// What each system's side of the tests' seam (posix/test_system.cpp, win32/test_system.cpp) gives
// the part written once (test_system.cpp), besides the members of the classes in test_system.h.

#include <string>
#include <vector>

namespace marbete::testing::detail {

// The program's command-line arguments after its name, in UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);

} // namespace marbete::testing::detail
