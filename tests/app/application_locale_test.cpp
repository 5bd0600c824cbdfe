// The application object and the user's locale: what Qt's start-up does to the C library's
// locale, and the regional values the program reads, overwrites and reads again when the desktop
// announces a change. The application object is one per process, so this program creates it once,
// for a German user, with the locales pinned from glibc's definitions.
#include "app/application.h"
#include "app/program_formats.h"
#include "core/pinned_locale.h"
#include "application_environment.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

using namespace marbete;
namespace pin = marbete::testing;

namespace {

// The C library's locale right after the application object came up for a German user.
std::string timeLocaleAtStart, numericLocaleAtStart;

class GermanUserEnvironment : public pin::ApplicationEnvironment {
public:
    GermanUserEnvironment() : ApplicationEnvironment("app_application_locale_test") {}
    void SetUp() override {
        pin::PinnedLocale german(pin::kGerman);
        ASSERT_TRUE(german.pinned());
        ApplicationEnvironment::SetUp();
        timeLocaleAtStart = std::setlocale(LC_TIME, nullptr);
        numericLocaleAtStart = std::setlocale(LC_NUMERIC, nullptr);
    }
};
GermanUserEnvironment& environment = pin::registerEnvironment(new GermanUserEnvironment);

class ApplicationTest : public ::testing::Test {
protected:
    void TearDown() override { currentFormatSettings() = FormatSettings{}; }
};

TEST_F(ApplicationTest, LeavesTheCLibrarysNumbersInTheCLocale) {
    // Qt's constructor took the whole locale from the environment; numbers were put back.
    EXPECT_EQ(timeLocaleAtStart, "de_DE.UTF-8");
    EXPECT_EQ(numericLocaleAtStart, "C");
}


// ---- the regional values

TEST_F(ApplicationTest, ProgramFormatsOverwriteFourRegionalValues) {
    pin::PinnedLocale german(pin::kGerman);
    ASSERT_TRUE(german.pinned());
    readUserRegionalSettings();
    FormatSettings expected = currentFormatSettings();
    ASSERT_EQ(expected.decimalSeparator, ',');
    expected.thousandSeparator = ',';
    expected.decimalSeparator = '.';
    expected.currencyDecimals = 2;
    expected.longTimeFormat = "hh:mm:ss";

    applyProgramFormats(currentFormatSettings());
    EXPECT_EQ(currentFormatSettings(), expected);
    EXPECT_EQ(currentFormatSettings().dateSeparator, '.') << "the user's date format stays";
}

TEST_F(ApplicationTest, ALocaleChangeBringsBackTheRegionalValues) {
    pin::PinnedLocale unitedStates(pin::kUnitedStates);
    ASSERT_TRUE(unitedStates.pinned());
    readUserRegionalSettings();
    applyProgramFormats(currentFormatSettings());
    EXPECT_EQ(currentFormatSettings().longTimeFormat, "hh:mm:ss");

    // The user switches to German formats; the desktop announces the change.
    pin::PinnedLocale german(pin::kGerman);
    ASSERT_TRUE(german.pinned());
    std::setlocale(LC_ALL, "C"); // the process's locale is taken from the user's again
    QEvent announcement(QEvent::LocaleChange);
    QApplication::sendEvent(environment.application.get(), &announcement);

    EXPECT_EQ(currentFormatSettings().decimalSeparator, ',');
    EXPECT_EQ(currentFormatSettings().thousandSeparator, '.');
    EXPECT_EQ(floatToText(1234.5, currentFormatSettings()), "1234,5");
    EXPECT_EQ(currentFormatSettings().longTimeFormat, "hh:mm:ss");
    EXPECT_EQ(currentFormatSettings().shortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(currentFormatSettings().dateSeparator, '.');
}

TEST_F(ApplicationTest, TheCLibraryWritesNumbersWithAPointWhateverTheUserLocale) {
    pin::PinnedLocale german(pin::kGerman);
    ASSERT_TRUE(german.pinned());
    auto printed = [] {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 1.5);
        return std::string(text);
    };

    readUserRegionalSettings();
    EXPECT_EQ(currentFormatSettings().decimalSeparator, ',');
    EXPECT_EQ(printed(), "1.50");

    std::setlocale(LC_ALL, "");
    QEvent announcement(QEvent::LocaleChange);
    QApplication::sendEvent(environment.application.get(), &announcement);
    EXPECT_EQ(currentFormatSettings().decimalSeparator, ',');
    EXPECT_EQ(printed(), "1.50");
}

} // namespace
