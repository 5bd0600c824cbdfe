#pragma once
// Runs one of the independent command-line tools the tests check against (lpstat, lpadmin,
// ipptool, pdftotext...), with the test process's environment.

#include <string>
#include <vector>

namespace marbete::test {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input = {});

// Like RunTool, but a failing tool fails the test with its output.
std::string runToolOrFail(const std::string& program, const std::vector<std::string>& arguments);

} // namespace marbete::test
