// The tests' seam on Windows: VirtualAlloc, CreateProcessW, pipes, TerminateProcess, the process's
// environment.
//
// The tools are programs of the Linux machine that Wine runs this program on. Wine starts such a
// program when CreateProcessW names it, and gives it what the path of ours names in its own
// terms (wine_get_unix_file_name), but it hands back no process to wait for, and a pipe's
// reading end sees nothing of what it writes. So a tool is started through /bin/sh, which sends
// both its outputs into a file and adds, once the tool has ended, a last line of our own with its
// exit code; the file is read until that line is there.

#include "support/test_system.h"

#include "support/system_side.h"

#include <windows.h>

#include <shellapi.h>

#include <stdexcept>

namespace marbete::testing {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a killed child ends with, as 128 + SIGKILL on POSIX systems.
constexpr UINT kKilledExitCode = 137;
// Long enough for python3-dbf to pack a table of thousands of records on a slow machine.
constexpr ULONGLONG kToolTimeLimitMs = 300'000;

[[noreturn]] void failed(const std::string& doing) {
    throw std::runtime_error("cannot " + doing + ": system error " +
                             std::to_string(::GetLastError()));
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// One argument as the command line carries it, so that the child's C runtime (or Wine, for a
// Linux program) splits out the same text: quotes around it, and backslashes doubled where a
// quote follows them.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        out.push_back(c);
        backslashes = 0;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Wine's own call, from its kernel32; null on a Windows without Wine. The path it returns is the
// caller's to free from the process heap.
using UnixFileName = char*(__cdecl*)(const wchar_t*);

UnixFileName unixFileNameCall() {
    static const auto call = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return call;
}

HANDLE inheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

HANDLE openNothingToRead() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(L"NUL", GENERIC_READ, kShareAll, &inherit, OPEN_EXISTING, 0, nullptr);
}

void closeIfOpen(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
}

std::wstring ownExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            failed("find this program's file");
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

int exitCodeOf(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) {
        failed("read a child process's exit code");
    }
    return static_cast<int>(code);
}

// The file the tool's outputs go to: a new one in the temporary folder.
std::wstring newOutputFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 ||
        ::GetTempFileNameW(folder, L"mto", 0, name) == 0) {
        failed("make a file for a tool's output");
    }
    return name;
}

// What the file holds past what `into` already has.
void readNew(HANDLE file, std::string& into) {
    char buffer[4096];
    for (;;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(into.size() & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(into.size()) >> 32);
        DWORD read = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &read, &where) || read == 0) {
            return;
        }
        into.append(buffer, read);
    }
}

// The exit code on the last line `marker` begins, which then goes from the output; nothing
// while that line is not whole.
std::optional<int> takeExitLine(std::string& output, const std::string& marker) {
    const std::string head = "\n" + marker + " ";
    const std::size_t at = output.rfind(head);
    if (at == std::string::npos || output.back() != '\n') {
        return std::nullopt;
    }
    const std::size_t digits = at + head.size();
    if (digits + 1 >= output.size()) {
        return std::nullopt;
    }
    const int code = std::stoi(output.substr(digits, output.size() - 1 - digits));
    output.resize(at);
    return code;
}

} // namespace

namespace detail {

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        out.push_back(utf8(arguments[i]));
    }
    ::LocalFree(arguments);
    return out;
}

} // namespace detail

ScratchDir::ScratchDir() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    static unsigned made = 0;
    for (;;) {
        path_ = temporary / ("marbete-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(++made));
        if (::CreateDirectoryW(path_.c_str(), nullptr)) {
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            failed("make a scratch folder");
        }
    }
}

// Both the C runtime's copy (getenv) and the process's own (children, the system's calls).
void setEnvironment(const std::string& name, const std::string& value) {
    if (!::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str()) ||
        ::_putenv_s(name.c_str(), value.c_str()) != 0) {
        failed("set " + name);
    }
}

void unsetEnvironment(const std::string& name) {
    ::SetEnvironmentVariableW(wide(name).c_str(), nullptr);
    ::_putenv_s(name.c_str(), "");
}

std::size_t BytesBeforeAGap::pageSize() {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    return system.dwPageSize;
}

unsigned char* BytesBeforeAGap::reserveBeforeAGap(std::size_t readable) {
    void* region =
        ::VirtualAlloc(nullptr, readable + pageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (region == nullptr) {
        failed("allocate memory");
    }
    auto* bytes = static_cast<unsigned char*>(region);
    DWORD before = 0;
    if (!::VirtualProtect(bytes + readable, pageSize(), PAGE_NOACCESS, &before)) {
        ::VirtualFree(region, 0, MEM_RELEASE);
        failed("protect a page");
    }
    return bytes;
}

void BytesBeforeAGap::release(unsigned char* region, std::size_t) {
    ::VirtualFree(region, 0, MEM_RELEASE);
}

int processId() {
    return static_cast<int>(::GetCurrentProcessId());
}

ToolArgument::ToolArgument(const std::filesystem::path& path) {
    const UnixFileName unixFileName = unixFileNameCall();
    char* unixPath =
        unixFileName != nullptr ? unixFileName(std::filesystem::absolute(path).c_str()) : nullptr;
    if (unixPath == nullptr) {
        text_ = path.generic_string();
        return;
    }
    text_ = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
}

std::optional<std::string> whyToolsCannotRun() {
    if (unixFileNameCall() == nullptr) {
        return "the independent tools (python3-dbf, Perl's XBase, dbfdump) are Linux programs, "
               "run from Windows only under Wine, and this Windows has no Wine";
    }
    return std::nullopt;
}

ToolRun runTool(const std::string& program, const std::vector<ToolArgument>& arguments) {
    if (const auto why = whyToolsCannotRun()) {
        return {-1, *why};
    }
    static unsigned runs = 0;
    const std::string marker = "marbete-tool-" + std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(++runs) + "-ended";
    const std::string script = "exec 2>&1; \"$0\" \"$@\"; printf '\\n" + marker + " %d\\n' $?";
    std::wstring command = L"/bin/sh -c " + quoted(wide(script)) + L" " + quoted(wide(program));
    for (const ToolArgument& argument : arguments) {
        command += L" " + quoted(wide(argument.text()));
    }

    const std::wstring outputFile = newOutputFile();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, kShareAll, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    HANDLE input = openNothingToRead();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION started{};
    const BOOL ok = output != INVALID_HANDLE_VALUE &&
                    ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &started);
    const DWORD error = ::GetLastError();
    closeIfOpen(output);
    closeIfOpen(input);
    closeIfOpen(started.hProcess);
    closeIfOpen(started.hThread);
    ToolRun run;
    if (!ok) {
        ::DeleteFileW(outputFile.c_str());
        run.output = "cannot start " + program + ": system error " + std::to_string(error);
        return run;
    }

    HANDLE reading = ::CreateFileW(outputFile.c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    const ULONGLONG giveUpAt = ::GetTickCount64() + kToolTimeLimitMs;
    for (;;) {
        readNew(reading, run.output);
        if (const auto code = takeExitLine(run.output, marker)) {
            run.exitCode = *code;
            break;
        }
        if (::GetTickCount64() > giveUpAt) {
            run.output += "\n(" + program + " did not end within " +
                          std::to_string(kToolTimeLimitMs / 1000) + " seconds)";
            break;
        }
        ::Sleep(2);
    }
    closeIfOpen(reading);
    ::DeleteFileW(outputFile.c_str());
    return run;
}

bool reportToParent(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(),
                       static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The child's standard output is the pipe its reports come through; its errors go where ours
// go. The handles it inherits are copies made for it alone, so that a child started later
// holds no end of an earlier child's pipe.
void ChildProcess::start(const std::vector<std::string>& commandLine) {
    const std::wstring program = ownExecutable();
    std::wstring command = quoted(program);
    for (const std::string& argument : commandLine) {
        command += L" " + quoted(wide(argument));
    }
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        failed("make a pipe");
    }
    HANDLE input = openNothingToRead();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = inheritableCopy(writeEnd);
    startup.hStdError = inheritableCopy(::GetStdHandle(STD_ERROR_HANDLE));
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                     nullptr, nullptr, &startup, &started);
    const DWORD error = ::GetLastError();
    closeIfOpen(input);
    closeIfOpen(startup.hStdOutput);
    closeIfOpen(startup.hStdError);
    ::CloseHandle(writeEnd);
    if (!ok) {
        ::CloseHandle(readEnd);
        ::SetLastError(error);
        failed("start this program again as a child process");
    }
    ::CloseHandle(started.hThread);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    reports_ = reinterpret_cast<std::intptr_t>(readEnd);
}

std::size_t ChildProcess::readReports(char* into, std::size_t size) {
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(reports_), into, static_cast<DWORD>(size), &read,
                    nullptr)) {
        return 0; // ERROR_BROKEN_PIPE: the child and every copy of its end are gone
    }
    return read;
}

int ChildProcess::waitForEnd() {
    const auto process = reinterpret_cast<HANDLE>(process_);
    ::WaitForSingleObject(process, INFINITE);
    return exitCodeOf(process);
}

bool ChildProcess::killNow() {
    if (process_ == -1) {
        return false;
    }
    const auto process = reinterpret_cast<HANDLE>(process_);
    if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        exitCode_ = exitCodeOf(process);
        return false;
    }
    const bool killed = ::TerminateProcess(process, kKilledExitCode) != 0;
    ::WaitForSingleObject(process, INFINITE);
    exitCode_ = exitCodeOf(process);
    return killed;
}

void ChildProcess::release() {
    if (reports_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(reports_));
        reports_ = -1;
    }
    if (process_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(process_));
        process_ = -1;
    }
}

ExclusiveUse::ExclusiveUse(const std::filesystem::path& file) {
    HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held != INVALID_HANDLE_VALUE) {
        handle_ = reinterpret_cast<std::intptr_t>(held);
    }
}

ExclusiveUse::~ExclusiveUse() {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

} // namespace marbete::testing
