/*
 * Checks the fixed label texts and drives the label window's clear and template buttons, mostly
 * with real mouse clicks. A table pairs each button with the eight texts it must leave, and
 * several tests loop over it. Where the steps between matter as well as the result, a change log
 * listens to the line fields and keeps each change in order. The window must be shown before a
 * command can move the focus; one test leaves it hidden on purpose to make that step fail.
 */
#include "controls/recording_reporter.h"
#include "label/label_templates.h"
#include "label_window_fixture.h"

#include <gmock/gmock.h>
#include <utility>

using namespace marbete;
using marbete::testing::kAllLines;
using marbete::testing::LabelWindowFixture;
using marbete::testing::RecordingReporter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Lines = std::vector<std::string>;

const Lines kDistribution = {"DISTRIBUIDO POR:",
                             "DISTRIBUIDORA ALZOR, S.A. DE C.V.",
                             "RIO TALMEZ No. 5819, COL. EL MIRADOR",
                             "PUERTOVERDE, LAGUNAS, MEXICO.",
                             "RFC: ALZ9503016K7   C.P.51627",
                             "HECHO EN MEXICO",
                             "",
                             "CONTENIDO: 1 PIEZA"};
const Lines kImport = {"IMPORTADO POR:",
                       "DISTRIBUIDORA ALZOR, S.A. DE C.V.",
                       "RIO TALMEZ No. 5819, COL. EL MIRADOR",
                       "PUERTOVERDE, LAGUNAS, MEXICO.",
                       "RFC: ALZ9503016K7   C.P.51627",
                       "HECHO EN CHINA",
                       "PEDIMENTO No.",
                       "CONTENIDO: 1 PIEZA"};
// Eight empty strings, one for each line. Like the two lists above, it must stand before
// kCommands, which copies all three when it is initialized.
const Lines kEmpty(8);

Lines asLines(const LabelTexts& texts) {
    return Lines(texts.begin(), texts.end());
}

// Every change of a line's text, as (line, new text), in the order the window made them.
struct ChangeLog {
    std::vector<std::pair<int, std::string>> changes;
    // The connections capture this object's address and last as long as the fields, so the log
    // must not be copied or moved and must outlive the last change to the window's lines.
    // QLineEdit emits textChanged only when the text really differs, so writing the same text
    // again adds no entry.
    explicit ChangeLog(LabelWindow& window) {
        for (int line : kAllLines) {
            QObject::connect(
                window.lineField(line), &QLineEdit::textChanged, window.lineField(line),
                [this, line, &window] { changes.emplace_back(line, window.lineText(line)); });
        }
    }
};

struct Command {
    const char* name;
    // A pointer to the member that holds the button, so one table serves every window:
    // window.*button gives that window's own button. Calling through it needs parentheses, because
    // -> binds tighter than .*.
    Button* LabelWindow::*button;
    Lines result;
};
const Command kCommands[] = {
    {"clear", &LabelWindow::clearButton, kEmpty},
    {"distribution template", &LabelWindow::distributionTemplateButton, kDistribution},
    {"import template", &LabelWindow::importTemplateButton, kImport},
};

} // namespace

TEST(LabelTemplatesTest, TextsLineByLine) {
    EXPECT_EQ(asLines(distributionTemplateTexts()), kDistribution);
    EXPECT_EQ(asLines(importTemplateTexts()), kImport);
    Lines initial = kImport;
    initial[4] = "RFC: ALZ9503016K7   C.P. 51627";
    EXPECT_EQ(asLines(initialLabelTexts()), initial);
    EXPECT_EQ(importTemplateTexts()[4].size(), 29u);
    EXPECT_EQ(initialLabelTexts()[4].size(), 30u);
    for (const auto& texts :
         {distributionTemplateTexts(), importTemplateTexts(), initialLabelTexts()}) {
        for (const std::string& text : texts) {
            EXPECT_LE(text.size(), 40u) << text;
        }
    }
}

TEST(TemplateCommandsTest, EachCommandWritesItsTextsClearsTheWarningAndFocusesLine1) {
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        LabelWindowFixture w;
        w.show();
        for (int line : kAllLines) {
            // Long enough to turn each line red, as the assertion below confirms; without that,
            // the later check for the window's colour would prove nothing.
            w.window.setLineText(line, std::string(45, 'Z'));
        }
        ASSERT_EQ(w.redLines(), kAllLines);
        // Differs from the "1" the field starts with, so a command that reset the quantity would
        // be noticed.
        w.window.quantityField->setCp1252Text("25");

        QTest::mouseClick(w.window.*c.button, Qt::LeftButton);

        EXPECT_EQ(w.lineTexts(), c.result);
        EXPECT_EQ(w.linesInWindowColour(), kAllLines);
        EXPECT_TRUE(w.window.lineFields[0]->hasFocus());
        // Taking the focus also selects the whole text. After a clear both sides are empty.
        EXPECT_EQ(w.window.lineFields[0]->selectedText(), w.window.lineFields[0]->text());
        EXPECT_EQ(w.window.quantityField->cp1252Text(), "25")
            << "the quantity is not the templates' business";
    }
}

TEST(TemplateCommandsTest, ImportRightAfterOpeningOnlyDropsTheBlankAfterCP) {
    LabelWindowFixture w;
    w.show();
    ChangeLog log(w.window);
    QTest::mouseClick(w.window.importTemplateButton, Qt::LeftButton);
    EXPECT_EQ(w.lineTexts(), kImport);
    // The clear empties lines 1 to 8; the distribution template's own clear finds them empty;
    // the import texts go on top, and line 8 already holds its text.
    using Change = std::pair<int, std::string>;
    EXPECT_THAT(
        log.changes,
        ElementsAre(Change{1, ""}, Change{2, ""}, Change{3, ""}, Change{4, ""}, Change{5, ""},
                    Change{6, ""}, Change{7, ""}, Change{8, ""}, Change{1, "DISTRIBUIDO POR:"},
                    Change{2, "DISTRIBUIDORA ALZOR, S.A. DE C.V."},
                    Change{3, "RIO TALMEZ No. 5819, COL. EL MIRADOR"},
                    Change{4, "PUERTOVERDE, LAGUNAS, MEXICO."},
                    Change{5, "RFC: ALZ9503016K7   C.P.51627"}, Change{6, "HECHO EN MEXICO"},
                    Change{8, "CONTENIDO: 1 PIEZA"}, Change{1, "IMPORTADO POR:"},
                    Change{6, "HECHO EN CHINA"}, Change{7, "PEDIMENTO No."}));
}

TEST(TemplateCommandsTest, DistributionLeavesLine7EmptyWhateverItHeld) {
    LabelWindowFixture w;
    w.show();
    // Set before the log is attached, so only what the command itself does is recorded.
    w.window.setLineText(7, "PEDIMENTO 23 47 3456 3001234");
    ChangeLog log(w.window);
    QTest::mouseClick(w.window.distributionTemplateButton, Qt::LeftButton);
    EXPECT_EQ(w.window.lineText(7), "");
    for (const auto& [line, text] : log.changes) {
        EXPECT_FALSE(line == 7 && !text.empty()) << "line 7 was set to " << text;
    }
}

TEST(TemplateCommandsTest, ClearingEmptyLinesChangesNothingButTheFocus) {
    LabelWindowFixture w;
    w.show();
    QTest::mouseClick(w.window.clearButton, Qt::LeftButton);
    w.window.quantityField->takeFocus();
    ChangeLog log(w.window);
    QTest::mouseClick(w.window.clearButton, Qt::LeftButton);
    EXPECT_THAT(log.changes, IsEmpty());
    EXPECT_TRUE(w.window.lineFields[0]->hasFocus());
}

TEST(TemplateCommandsTest, AltLClearsFromAnyFieldAndFocusesLine1) {
    LabelWindowFixture w;
    w.show();
    for (TextField* field :
         {w.window.quantityField, w.window.lineFields[4], w.window.lineFields[7]}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Refills the lines on each round, so that every Alt+L has something to clear.
        QTest::mouseClick(w.window.importTemplateButton, Qt::LeftButton);
        field->takeFocus();
        QTest::keyClick(field, Qt::Key_L, Qt::AltModifier);
        EXPECT_EQ(w.lineTexts(), kEmpty);
        EXPECT_TRUE(w.window.lineFields[0]->hasFocus());
        // Also shows that the L was taken as a shortcut and not typed into the quantity.
        EXPECT_EQ(w.window.quantityField->cp1252Text(), "1");
    }
}

// Covers all nine ordered pairs in one window that is never reset, so each pair also starts from
// whatever the pair before it left.
TEST(TemplateCommandsTest, ResultDependsOnlyOnTheCommand) {
    LabelWindowFixture w;
    w.show();
    for (const Command& first : kCommands) {
        for (const Command& second : kCommands) {
            QTest::mouseClick(w.window.*first.button, Qt::LeftButton);
            QTest::mouseClick(w.window.*second.button, Qt::LeftButton);
            EXPECT_EQ(w.lineTexts(), second.result) << first.name << " then " << second.name;
        }
    }
}

// The focus step fails on a hidden window. Each template command reaches it first through the
// clear it clicks, so the failure ends the whole command right after the clear.
TEST(TemplateCommandsTest, AFailedFocusKeepsWhatTheCommandDidAndTheNextCommandWorks) {
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        // Created anew for each command, so the counts below belong to that command alone.
        RecordingReporter reporter;
        LabelWindowFixture w;
        // The window has not been shown yet, which is what makes the focus step fail.
        w.window.setLineText(3, std::string(50, 'Q'));
        w.window.quantityField->setCp1252Text("4");

        (w.window.*c.button)->click();

        EXPECT_THAT(reporter.reports,
                    ElementsAre("EInvalidOperation: Cannot focus a disabled or invisible window"));
        // Empty for the template buttons too: the failure in the clear they begin with stops them
        // before they write any text.
        EXPECT_EQ(w.lineTexts(), kEmpty);
        EXPECT_EQ(w.linesInWindowColour(), kAllLines);
        EXPECT_EQ(w.window.quantityField->cp1252Text(), "4");

        w.show();
        QTest::mouseClick(w.window.*c.button, Qt::LeftButton);
        EXPECT_EQ(w.lineTexts(), c.result);
        EXPECT_TRUE(w.window.lineFields[0]->hasFocus());
        // Still the one report from the hidden window: the same button, pressed once the window is
        // visible, works without a new failure.
        EXPECT_EQ(reporter.reports.size(), 1u);
    }
}
