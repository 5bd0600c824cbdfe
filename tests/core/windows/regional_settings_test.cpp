// The user's regional settings as Windows gives them (cross-built and run under Wine by make
// windows-engine-test; not part of the Linux test suite). Wine takes the user's locale from the
// environment that tests/core/CMakeLists.txt sets (LC_ALL=es_MX.UTF-8): Mexican Spanish, as the
// operators' desktops are set.

#include "core/format_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace marbete {
namespace {

TEST(CoreWindowsRegionalSettings, AreTheUsersLocalesInOurPatterns) {
    const FormatSettings settings = regionalFormatSettings();
    EXPECT_EQ(settings.decimalSeparator, '.');
    EXPECT_EQ(settings.thousandSeparator, ',');
    EXPECT_EQ(settings.dateSeparator, '/');
    // Day, month, year ("d/M/yyyy" in Wine's data, "dd/MM/yyyy" in newer Windows).
    const std::string& date = settings.shortDateFormat;
    EXPECT_TRUE(date.find('d') < date.find('M') && date.find('M') < date.find("yy") &&
                date.find('/') != std::string::npos)
        << date;
    // Windows' pictures become ours: "H:mm:ss" or "hh:mm:ss tt", never a Windows letter.
    EXPECT_NE(settings.longTimeFormat.find("mm"), std::string::npos) << settings.longTimeFormat;
    EXPECT_EQ(settings.longTimeFormat.find_first_of("Ht'"), std::string::npos)
        << settings.longTimeFormat;
    EXPECT_EQ(settings.shortTimeFormat.find("ss"), std::string::npos) << settings.shortTimeFormat;
}

} // namespace
} // namespace marbete
