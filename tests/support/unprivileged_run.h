#pragma once
// Runs a piece of a test without the administrator's power to write any file, so that a file
// whose permissions forbid writing really cannot be written. One implementation per system:
// POSIX runs it in a child process as "nobody" when the tests run as root; Windows refuses to
// write a read-only file to administrators too, so there it runs as it is.

#include <functional>
#include <string>

namespace marbete::testing {

// What `body` returned, or a description of how it failed.
std::string runUnprivileged(const std::function<std::string()>& body);

} // namespace marbete::testing
