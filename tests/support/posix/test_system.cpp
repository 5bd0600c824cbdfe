// The tests' seam on POSIX systems: mkdtemp, setenv, mmap and mprotect, posix_spawn with pipes,
// waitpid and SIGKILL. The tools are programs of this same system: their paths are ours.

#include "support/test_system.h"

#include "support/system_side.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace marbete::testing {
namespace {

[[noreturn]] void failed(const std::string& doing) {
    throw std::runtime_error("cannot " + doing + ": " + std::strerror(errno));
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            failed("wait for a child process");
        }
    }
    return status;
}

// Starts `program` with `arguments`, its standard output (and error, when `withErrors`) going to
// a new pipe; returns the pid and the pipe's end to read.
pid_t spawnWithPipe(const std::string& program, const std::vector<std::string>& arguments,
                    bool withErrors, int& readEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        failed("make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (withErrors) {
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        errno = error;
        failed("start " + program);
    }
    readEnd = ends[0];
    return pid;
}

std::size_t readSome(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

} // namespace

namespace detail {

std::vector<std::string> programArguments(int argc, char** argv) {
    return {argv + std::min(argc, 1), argv + argc};
}

} // namespace detail

ScratchDir::ScratchDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "marbete-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        failed("make a scratch folder");
    }
    path_ = pattern;
}

std::size_t BytesBeforeAGap::pageSize() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

unsigned char* BytesBeforeAGap::reserveBeforeAGap(std::size_t readable) {
    void* region = ::mmap(nullptr, readable + pageSize(), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        failed("map memory");
    }
    auto* bytes = static_cast<unsigned char*>(region);
    if (::mprotect(bytes + readable, pageSize(), PROT_NONE) != 0) {
        ::munmap(region, readable + pageSize());
        failed("protect a page");
    }
    return bytes;
}

void BytesBeforeAGap::release(unsigned char* region, std::size_t readable) {
    ::munmap(region, readable + pageSize());
}

void setEnvironment(const std::string& name, const std::string& value) {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
        failed("set " + name);
    }
}

void unsetEnvironment(const std::string& name) {
    ::unsetenv(name.c_str());
}

int processId() {
    return static_cast<int>(::getpid());
}

ToolArgument::ToolArgument(const std::filesystem::path& path) : text_(path.string()) {}

std::optional<std::string> whyToolsCannotRun() {
    return std::nullopt;
}

ToolRun runTool(const std::string& program, const std::vector<ToolArgument>& arguments) {
    std::vector<std::string> texts;
    for (const ToolArgument& argument : arguments) {
        texts.push_back(argument.text());
    }
    int output = -1;
    const pid_t pid = spawnWithPipe(program, texts, true, output);
    ToolRun run;
    char buffer[4096];
    while (const std::size_t n = readSome(output, buffer, sizeof buffer)) {
        run.output.append(buffer, n);
    }
    ::close(output);
    run.exitCode = exitCodeOf(waitFor(pid));
    return run;
}

bool reportToParent(const std::string& line) {
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The child is this program itself, as the system has it now (/proc/self/exe).
void ChildProcess::start(const std::vector<std::string>& commandLine) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    int reports = -1;
    process_ = spawnWithPipe(program, commandLine, false, reports);
    reports_ = reports;
}

std::size_t ChildProcess::readReports(char* into, std::size_t size) {
    return readSome(static_cast<int>(reports_), into, size);
}

int ChildProcess::waitForEnd() {
    return exitCodeOf(waitFor(static_cast<pid_t>(process_)));
}

bool ChildProcess::killNow() {
    if (process_ <= 0) {
        return false; // never started: kill(-1) would reach every process we may signal
    }
    // A child that ended by itself is still there, unwaited for: the signal does nothing to it.
    ::kill(static_cast<pid_t>(process_), SIGKILL);
    const int status = waitFor(static_cast<pid_t>(process_));
    exitCode_ = exitCodeOf(status);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void ChildProcess::release() {
    if (reports_ >= 0) {
        ::close(static_cast<int>(reports_));
        reports_ = -1;
    }
}

ExclusiveUse::ExclusiveUse(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        failed("open " + file.string());
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

ExclusiveUse::~ExclusiveUse() {
    if (handle_ != -1) {
        ::close(static_cast<int>(handle_));
    }
}

} // namespace marbete::testing
