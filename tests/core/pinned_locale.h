#pragma once
// Pins the process's C locale to a named locale for a test. The locales are compiled once with
// glibc's localedef into the build tree and found there through LOCPATH, so the tests need no
// locale installed on the machine (only the definitions of Debian's "locales" package).

#include "support/test_system.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace marbete::testing {

struct LocaleSource {
    const char* name;    // as LC_ALL names it, e.g. "de_DE.UTF-8"
    const char* input;   // localedef -i
    const char* charmap; // localedef -f
};

inline std::filesystem::path compiledLocalesDirectory() {
    return std::filesystem::path(MARBETE_BINARY_DIR) / "test-locales";
}

// Compiles the locale unless an earlier run did; concurrent runs each write a folder of their own
// and the first rename wins.
inline ::testing::AssertionResult compileLocale(const LocaleSource& locale) {
    namespace fs = std::filesystem;
    const fs::path directory = compiledLocalesDirectory();
    const fs::path target = directory / locale.name;
    if (fs::exists(target / "LC_CTYPE")) {
        return ::testing::AssertionSuccess();
    }
    fs::create_directories(directory);
    const fs::path scratch =
        directory / (std::string(locale.name) + ".tmp" + std::to_string(processId()));
    // localedef -c writes the locale despite warnings, and exits non-zero for them.
    runTool("/usr/bin/localedef", {"-c", "-i", locale.input, "-f", locale.charmap, scratch});
    if (!fs::exists(scratch / "LC_CTYPE")) {
        return ::testing::AssertionFailure()
               << "localedef could not compile " << locale.name
               << " (Debian package \"locales\"; scripts/install-deps installs it)";
    }
    std::error_code error;
    fs::rename(scratch, target, error);
    fs::remove_all(scratch, error);
    return ::testing::AssertionSuccess();
}

// Makes `locale` the user's locale (LC_ALL) and the process's C locale; the earlier LC_ALL and
// the C locale come back when the object goes.
class PinnedLocale {
public:
    explicit PinnedLocale(const LocaleSource& locale) {
        if (const char* previous = std::getenv("LC_ALL")) {
            previous_ = previous;
        } else {
            previous_.reset();
        }
        if (std::string(locale.name) != "C") {
            compiled_ = compileLocale(locale);
            setEnvironment("LOCPATH", compiledLocalesDirectory().string());
        }
        setEnvironment("LC_ALL", locale.name);
        pinned_ = std::setlocale(LC_ALL, "") != nullptr;
    }
    ~PinnedLocale() {
        if (previous_) {
            setEnvironment("LC_ALL", *previous_);
        } else {
            unsetEnvironment("LC_ALL");
        }
        std::setlocale(LC_ALL, "C");
    }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

    ::testing::AssertionResult pinned() const {
        if (!compiled_) {
            return compiled_;
        }
        if (!pinned_) {
            return ::testing::AssertionFailure() << "setlocale refused the compiled locale";
        }
        return ::testing::AssertionSuccess();
    }

private:
    ::testing::AssertionResult compiled_ = ::testing::AssertionSuccess();
    bool pinned_ = false;
    std::optional<std::string> previous_;
};

inline constexpr LocaleSource kGerman{"de_DE.UTF-8", "de_DE", "UTF-8"};
inline constexpr LocaleSource kUnitedStates{"en_US.UTF-8", "en_US", "UTF-8"};
inline constexpr LocaleSource kMexico{"es_MX.UTF-8", "es_MX", "UTF-8"};
inline constexpr LocaleSource kGermanLatin9{"de_DE.ISO-8859-15@euro", "de_DE@euro", "ISO-8859-15"};
inline constexpr LocaleSource kPosix{"C", "", ""};

} // namespace marbete::testing
