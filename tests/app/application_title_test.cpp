#include "app/application_title.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace marbete;

namespace {

struct TitleCase {
    const char* name;
    const char* executable; // UTF-8
    const char* title;
};
void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << c.name;
}

class TitleFromExecutable : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromExecutable, FollowsTheNamingRule) {
    EXPECT_EQ(applicationTitle(QString::fromUtf8(GetParam().executable)).toStdString(),
              GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TitleFromExecutable,
    ::testing::Values(TitleCase{"Capitals", "MARBETE", "Marbete"},
                      TitleCase{"WindowsExtension", "MARBETE.EXE", "Marbete"},
                      TitleCase{"Directory", "/usr/local/bin/marbete", "marbete"},
                      TitleCase{"TwoDotsKeepOnlyTheFirstPart", "my.label.exe", "my"},
                      TitleCase{"FirstCharacterKeptAsStored", "mArBeTe", "marbete"},
                      TitleCase{"DotsInTheDirectoryDoNotCut", "/opt/v1.2/ETIQUETA", "Etiqueta"},
                      TitleCase{"AccentedCapitals", "ÁRBOL.EXE", "Árbol"},
                      TitleCase{"AccentedFirstLetterLowerCase", "ñANDÚ", "ñandú"},
                      TitleCase{"FirstCharacterOutsideTheBasicPlane", "𝔸BC", "𝔸bc"},
                      TitleCase{"DigitsAndSigns", "LABEL_2-X", "Label_2-x"},
                      TitleCase{"NameStartingWithADot", "/home/op/.MARBETE", ""},
                      TitleCase{"NoName", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(ExecutablePath, NamesThisTestProgram) {
    const QFileInfo program(executablePath());
    EXPECT_TRUE(program.isAbsolute() && program.isFile()) << qPrintable(program.filePath());
    // "app_application_title_test", with ".exe" on Windows.
    EXPECT_EQ(program.completeBaseName(), "app_application_title_test");
}

} // namespace
