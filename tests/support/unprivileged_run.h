#pragma once
// Runs a piece of a test without the administrator's power to write any file, so that a file
// whose permissions forbid writing really cannot be written. One implementation per system:
// POSIX runs it in a child process as "nobody" when the tests run as root; Windows refuses to
// write a read-only file to administrators too, so there it runs as it is (Wine run by root does
// not: it leaves the question to the Unix permissions, which root passes).

#include <functional>
#include <string>

namespace marbete::testing {

// What `body` returned, or a description of how it failed.
std::string runUnprivileged(const std::function<std::string()>& body);

// Whether a body run by runUnprivileged still writes a file whose permissions forbid writing, so
// that a test of the refusal has nothing to show.
bool unprivilegedRunWritesReadOnlyFiles();

} // namespace marbete::testing
