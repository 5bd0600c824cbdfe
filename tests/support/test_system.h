#pragma once
// What the tests ask of the operating system: a scratch folder, the environment, the independent
// tools that read and write tables beside the engine, and this same test program run again as a
// child process that plays a role. One implementation per system, chosen by the build
// (posix/test_system.cpp, win32/test_system.cpp); the tests themselves make no system call.
//
// The independent tools (python3-dbf, Perl's XBase, shapelib's dbfdump, glibc's localedef) are
// programs of the Debian machine the tests run on. A Windows test program runs under Wine there
// and starts them as they are; on a Windows without Wine there are none, and the tests that need
// them are skipped (MARBETE_SKIP_WITHOUT_TOOLS).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marbete::testing {

// A new empty folder under the system's temporary folder; it goes, with everything in it
// (read-only files too), when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The process's environment, which the C library reads (the user's locale, LOCPATH).
void setEnvironment(const std::string& name, const std::string& value);
void unsetEnvironment(const std::string& name);

int processId();

// Whether this process writes a file whose permissions forbid writing.
bool writesReadOnlyFiles();

// Bytes copied to the end of readable memory: the page after their last byte can be neither
// read nor written, so that a read past their end faults at once instead of reading a
// neighbour's bytes unseen.
class BytesBeforeAGap {
public:
    explicit BytesBeforeAGap(const std::string& bytes);
    ~BytesBeforeAGap();
    BytesBeforeAGap(const BytesBeforeAGap&) = delete;
    BytesBeforeAGap& operator=(const BytesBeforeAGap&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    // The system's part (posix/, win32/): the page size; `readable` bytes (whole pages) that can
    // be written, then a page that cannot be touched; their release.
    static std::size_t pageSize();
    static unsigned char* reserveBeforeAGap(std::size_t readable);
    static void release(unsigned char* region, std::size_t readable);

    unsigned char* region_ = nullptr;
    std::size_t readable_ = 0;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file held by this process alone, as a FoxPro-compatible program holds a table it opened
// exclusively (USE ... EXCLUSIVE, before a PACK or a REINDEX): flock(LOCK_EX) on POSIX systems, an
// opening that shares nothing on Windows. `holdsIt()` is false when another program's use kept
// it from being taken (nothing is then held).
class ExclusiveUse {
public:
    explicit ExclusiveUse(const std::filesystem::path& file);
    ~ExclusiveUse();
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

    bool holdsIt() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};

// --- the independent tools

// An argument of a tool: a text as it is, or a path of ours, given to the tool in the tool's own
// form (under Wine the tools see the Unix path, not Z:\... or C:\...).
class ToolArgument {
public:
    ToolArgument(std::string text) : text_(std::move(text)) {}
    ToolArgument(const char* text) : text_(text) {}
    ToolArgument(const std::filesystem::path& path);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output and standard error, as the tool wrote them
};

// Why the tools cannot run here; nothing when they can.
std::optional<std::string> whyToolsCannotRun();

// Runs `program` (an absolute path on the machine that has the tools) with `arguments`, no
// shell in between, and waits for it.
ToolRun runTool(const std::string& program, const std::vector<ToolArgument>& arguments);

// The same, for a tool that must succeed: the test fails, showing what the tool said, when it
// does not exit with 0.
std::string toolOutput(const std::string& program, const std::vector<ToolArgument>& arguments);

// In a test's body or SetUp: skips the test where the tools cannot run.
#define MARBETE_SKIP_WITHOUT_TOOLS()                                                               \
    if (const auto marbeteWhyNoTools = ::marbete::testing::whyToolsCannotRun()) {                  \
        GTEST_SKIP() << *marbeteWhyNoTools;                                                        \
    }

// --- this test program as a child process playing a role

// What a child does: given the arguments its parent started it with, it returns its exit code.
using RoleBody = int (*)(const std::vector<std::string>& arguments);

// A role a test's child process can play, declared beside the test as an object at namespace
// scope, e.g. `const ChildRole kWriter("writer", appendRecords);`. Names are unique in a program.
class ChildRole {
public:
    ChildRole(const char* name, RoleBody body);
};

// In a child: sends one line (without a line break) to the parent, at once; false when the
// parent no longer listens.
bool reportToParent(const std::string& line);

// For the test program's main, before GoogleTest: the exit code of the role the command line
// asks this process to play, or nothing when it asks none (a test run).
std::optional<int> playRoleIfAsked(int argc, char** argv);

// A child process of the running test, playing a role; it is killed, if still running, when the
// object goes.
class ChildProcess {
public:
    ChildProcess(const std::string& role, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's next report, waiting for it; nothing once the child has ended and every whole
    // line it sent has been read (a line cut off by its end is dropped).
    std::optional<std::string> nextReport();
    // Waits for the child to end: its exit code.
    int wait();
    // Kills the child at once, without its doing anything more (SIGKILL, TerminateProcess), and
    // waits for it: true when it was killed, false when it had already ended by itself.
    bool kill();

private:
    // The system's part (posix/, win32/).
    void start(const std::vector<std::string>& commandLine);
    std::size_t readReports(char* into, std::size_t size); // 0 at the end
    int waitForEnd();
    bool killNow();
    void release(); // what the parent holds of the child

    std::intptr_t process_ = -1;
    std::intptr_t reports_ = -1;
    std::optional<int> exitCode_;
    std::string unread_;
    bool reportsEnded_ = false;
};

} // namespace marbete::testing
