// The tests' seam with the system, the part that is the same on every system: the scratch
// folder's removal, bytes placed before a gap, the roles a test program plays, and the reading
// of a child's reports.

#include "support/test_system.h"

#include "support/system_side.h"
#include "support/unprivileged_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace marbete::testing {
namespace {

constexpr const char* kRoleOption = "--marbete-role=";

std::map<std::string, RoleBody>& roles() {
    static std::map<std::string, RoleBody> registered;
    return registered;
}

} // namespace

ScratchDir::~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // A test may have taken the write permission away from the folder, or from a file, which
    // Windows then does not remove.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

BytesBeforeAGap::BytesBeforeAGap(const std::string& bytes) : size_(bytes.size()) {
    const std::size_t page = pageSize();
    readable_ = std::max<std::size_t>((bytes.size() + page - 1) / page, 1) * page;
    region_ = reserveBeforeAGap(readable_);
    data_ = region_ + readable_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
}

BytesBeforeAGap::~BytesBeforeAGap() {
    release(region_, readable_);
}

// Tried rather than known: root writes such files on POSIX systems, and so does Wine run by root,
// whatever the read-only attribute says.
bool writesReadOnlyFiles() {
    static const bool writes = [] {
        namespace fs = std::filesystem;
        const ScratchDir dir;
        const fs::path file = dir / "read-only";
        std::ofstream(file) << "read-only";
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return std::ofstream(file, std::ios::app).is_open();
    }();
    return writes;
}

bool unprivilegedRunWritesReadOnlyFiles() {
    return runUnprivileged([] { return writesReadOnlyFiles() ? "writes" : "refuses"; }) ==
           "writes";
}

std::string toolOutput(const std::string& program, const std::vector<ToolArgument>& arguments) {
    const ToolRun run = runTool(program, arguments);
    if (run.exitCode != 0) {
        std::string command = program;
        for (const ToolArgument& argument : arguments) {
            command += " " + argument.text();
        }
        ADD_FAILURE() << command << "\nended with exit code " << run.exitCode << ":\n"
                      << run.output;
    }
    return run.output;
}

ChildRole::ChildRole(const char* name, RoleBody body) {
    roles().emplace(name, body);
}

std::optional<int> playRoleIfAsked(int argc, char** argv) {
    const std::vector<std::string> arguments = detail::programArguments(argc, argv);
    if (arguments.empty() || arguments[0].rfind(kRoleOption, 0) != 0) {
        return std::nullopt;
    }
    const std::string name = arguments[0].substr(std::string(kRoleOption).size());
    const auto role = roles().find(name);
    if (role == roles().end()) {
        std::fprintf(stderr, "this test program has no role \"%s\"\n", name.c_str());
        return 2;
    }
    return role->second({arguments.begin() + 1, arguments.end()});
}

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& arguments) {
    std::vector<std::string> commandLine = {kRoleOption + role};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    start(commandLine);
}

ChildProcess::~ChildProcess() {
    if (!exitCode_) {
        killNow();
    }
    release();
}

std::optional<std::string> ChildProcess::nextReport() {
    for (;;) {
        const std::size_t end = unread_.find('\n');
        if (end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        if (reportsEnded_) {
            return std::nullopt;
        }
        char buffer[4096];
        const std::size_t read = readReports(buffer, sizeof buffer);
        if (read == 0) {
            reportsEnded_ = true;
        }
        unread_.append(buffer, read);
    }
}

int ChildProcess::wait() {
    if (!exitCode_) {
        exitCode_ = waitForEnd();
    }
    return *exitCode_;
}

bool ChildProcess::kill() {
    return !exitCode_ && killNow();
}

} // namespace marbete::testing
