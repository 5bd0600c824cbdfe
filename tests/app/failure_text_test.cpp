#include "app/application_title.h"
#include "app/code_location.h"
#include "app/failure_text.h"
#include "core/error.h"

#include <QFileInfo>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace marbete;

namespace {

// ---- error box text

struct ErrorTextCase {
    const char* name;
    const char* message; // UTF-8
    const char* text;
};
void PrintTo(const ErrorTextCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorBoxTexts : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorBoxTexts, AppendAPeriodAfterCharactersAboveIt) {
    EXPECT_EQ(errorBoxText(GetParam().message).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTexts,
    ::testing::Values(ErrorTextCase{"Letter", "Table1: Field 'nombre' not found",
                                    "Table1: Field 'nombre' not found."},
                      ErrorTextCase{"Quote", "'12a' is not a valid integer value",
                                    "'12a' is not a valid integer value."},
                      ErrorTextCase{"Digit", "Error 42", "Error 42."},
                      ErrorTextCase{"Colon", "Field:", "Field:."},
                      ErrorTextCase{"Slash", "a/", "a/."},
                      ErrorTextCase{"AccentedLetter", "Año", "Año."},
                      ErrorTextCase{"Period", "Printing in progress.", "Printing in progress."},
                      ErrorTextCase{"Blank", "Ends with a blank ", "Ends with a blank "},
                      ErrorTextCase{"Parenthesis", "Cannot open (locked)", "Cannot open (locked)"},
                      ErrorTextCase{"Comma", "a,", "a,"}, ErrorTextCase{"Hyphen", "a-", "a-"},
                      ErrorTextCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

// ---- fatal error box text

struct FatalTextCase {
    const char* name;
    const char* className;
    std::uintptr_t offset;
    const char* message;
    const char* text;
};
void PrintTo(const FatalTextCase& c, std::ostream* out) {
    *out << c.name;
}

class FatalBoxTexts : public ::testing::TestWithParam<FatalTextCase> {};

TEST_P(FatalBoxTexts, NameClassModuleOffsetAndMessage) {
    const auto& c = GetParam();
    EXPECT_EQ(fatalBoxText(c.className, "marbete", c.offset, c.message).toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FatalBoxTexts,
    ::testing::Values(
        FatalTextCase{"TableMissing", "EDBEngineError", 0x1A2B, "Table does not exist",
                      "Exception EDBEngineError in module marbete at 00001A2B.\n"
                      "Table does not exist."},
        FatalTextCase{"MessageWithPeriod", "EDBEngineError", 0xABCDEF, "Gone.",
                      "Exception EDBEngineError in module marbete at 00ABCDEF.\nGone."},
        // The fatal box appends its period after a blank or a parenthesis too.
        FatalTextCase{"Parenthesis", "EDatabaseError", 0x10, "Cannot open (locked)",
                      "Exception EDatabaseError in module marbete at 00000010.\n"
                      "Cannot open (locked)."},
        FatalTextCase{"Blank", "EDatabaseError", 0x10, "x ",
                      "Exception EDatabaseError in module marbete at 00000010.\nx ."},
        FatalTextCase{"EmptyMessage", "EAbort", 0, "",
                      "Exception EAbort in module marbete at 00000000.\n"},
        FatalTextCase{"OffsetBeyondEightDigits", "EOutOfMemory", 0x123456789ABull, "Out of memory",
                      "Exception EOutOfMemory in module marbete at 123456789AB.\n"
                      "Out of memory."}),
    [](const auto& info) { return info.param.name; });

// ---- what a failure is called

struct DescriptionCase {
    const char* name;
    std::function<void()> raise;
    const char* className;
    const char* message;
    bool silent;
};
void PrintTo(const DescriptionCase& c, std::ostream* out) {
    *out << c.name;
}

class FailureDescriptions : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(FailureDescriptions, NameTheClassAndMessage) {
    const auto& c = GetParam();
    std::exception_ptr failure;
    try {
        c.raise();
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const FailureDescription described = describeFailure(failure);
    EXPECT_EQ(described.className, c.className);
    EXPECT_EQ(described.message, c.message);
    EXPECT_EQ(described.silent, c.silent);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureDescriptions,
    ::testing::Values(
        DescriptionCase{"TableEngine", [] { throw EDBEngineError("Table does not exist"); },
                        "EDBEngineError", "Table does not exist", false},
        DescriptionCase{"Conversion",
                        [] { throw EConvertError("'x' is not a valid integer value"); },
                        "EConvertError", "'x' is not a valid integer value", false},
        DescriptionCase{"SilentAbort", [] { throw EAbort("Operation aborted"); }, "EAbort",
                        "Operation aborted", true},
        DescriptionCase{"AllocationFailure", [] { throw std::bad_alloc(); }, "EOutOfMemory",
                        "Out of memory", false},
        DescriptionCase{"StandardLibrary", [] { throw std::out_of_range("vector index"); },
                        "Exception", "vector index", false},
        DescriptionCase{"NotAnException", [] { throw 42; }, "Exception", "Unknown exception",
                        false}),
    [](const auto& info) { return info.param.name; });

// ---- where the failing code lives

[[gnu::noinline]] const void* raiseSite() {
    try {
        throw EDBEngineError("raised here");
    } catch (const Error& e) {
        return e.raisedAt();
    }
}

TEST(CodeLocation, PlacesOurCodeInTheExecutableRelativeToItsLoadAddress) {
    const void* raised = raiseSite();
    const void* function = reinterpret_cast<const void*>(&raiseSite);
    const CodeLocation atRaise = locateCode(raised);
    const CodeLocation atFunction = locateCode(function);

    EXPECT_EQ(atRaise.moduleFileName, QFileInfo(executablePath()).fileName());
    // "app_failure_text_test", or "app_failure_text_test.exe" on Windows.
    EXPECT_TRUE(atRaise.moduleFileName.startsWith("app_failure_text_test")) << qPrintable(atRaise.moduleFileName);
    // Offsets measure from one load address: their differences are the addresses' differences,
    // the load address lies on a page boundary, and the raise site is inside its function.
    const auto distance =
        reinterpret_cast<std::uintptr_t>(raised) - reinterpret_cast<std::uintptr_t>(function);
    EXPECT_EQ(atRaise.offset - atFunction.offset, distance);
    EXPECT_LT(distance, 4096u);
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(raised) - atRaise.offset) % 4096, 0u);
    EXPECT_GT(atRaise.offset, 0u);
    EXPECT_LT(atRaise.offset, static_cast<std::uintptr_t>(QFileInfo(executablePath()).size()));
}

TEST(CodeLocation, NamesTheSharedLibraryThatHoldsTheCode) {
    // Qt's own code, reached through the loader's import of it.
    const void* inQtCore = reinterpret_cast<const void*>(&qVersion);
    const CodeLocation where = locateCode(inQtCore);
    // "libQt6Core.so.6", or "Qt6Core.dll" on Windows.
    EXPECT_TRUE(where.moduleFileName.contains("Qt6Core")) << qPrintable(where.moduleFileName);
    EXPECT_NE(where.moduleFileName, QFileInfo(executablePath()).fileName());
    EXPECT_GT(where.offset, 0u);
}

TEST(CodeLocation, UnknownCodeIsPlacedAtTheStartOfTheExecutable) {
    const CodeLocation where = locateCode(nullptr);
    EXPECT_EQ(where.moduleFileName, QFileInfo(executablePath()).fileName());
    EXPECT_EQ(where.offset, 0u);
}

} // namespace
