#include "controls/button.h"
#include "controls/text_field.h"
#include "recording_reporter.h"
#include "support/type_text.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>

using namespace marbete;
using marbete::testing::RecordingReporter;
using marbete::testing::typeText;

namespace {

struct Window {
    QWidget widget;
    TextField* first = new TextField(&widget);
    TextField* second = new TextField(&widget);
    Button* button = new Button("&Limpiar", &widget);
    int changes = 0;
    int clicks = 0;

    Window() {
        first->setGeometry(0, 0, 100, 20);
        second->setGeometry(0, 30, 100, 20);
        button->setGeometry(0, 60, 100, 25);
        first->onChange = [this] { ++changes; };
        button->onClick = [this] { ++clicks; };
    }
    void show() {
        widget.show();
        widget.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

} // namespace

TEST(TextFieldTest, ChangeEventRunsOncePerChangeAndNotForAnEqualText) {
    Window w;
    w.first->setCp1252Text("ABC");
    w.first->setCp1252Text("ABC");
    EXPECT_EQ(w.changes, 1);
    w.first->setCp1252Text("");
    EXPECT_EQ(w.changes, 2);
}

TEST(TextFieldTest, TypedCharactersWithout1252FormBecomeQuestionMarks) {
    Window w;
    w.show();
    w.first->takeFocus();
    typeText(w.first, QString::fromUtf8("Año Ж€"));
    EXPECT_EQ(w.first->cp1252Text(), "A\xF1o ?\x80");
    EXPECT_EQ(w.first->text(), QString::fromUtf8("Año ?€"));
}

TEST(TextFieldTest, UpperCaseFieldCapitalisesTypedAndPastedLetters) {
    Window w;
    w.first->setUpperCaseOnly(true);
    w.show();
    w.first->takeFocus();
    typeText(w.first, QString::fromUtf8("gómez"));
    EXPECT_EQ(w.first->text(), QString::fromUtf8("GÓMEZ"));
    QApplication::clipboard()->setText(QString::fromUtf8(" ñandú straße"));
    w.first->end(false);
    w.first->paste();
    EXPECT_EQ(w.first->text(), QString::fromUtf8("GÓMEZ ÑANDÚ STRAßE"));
}

TEST(TextFieldTest, FocusByCommandSelectsAllButAMouseClickOnlyPlacesTheCaret) {
    Window w;
    w.first->setCp1252Text("HECHO EN CHINA");
    w.second->setCp1252Text("PEDIMENTO");
    w.show();
    w.first->takeFocus();
    EXPECT_TRUE(w.first->hasFocus());
    EXPECT_EQ(w.first->selectedText(), "HECHO EN CHINA");

    QTest::mouseClick(w.second, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(w.second->hasFocus());
    EXPECT_FALSE(w.second->hasSelectedText());

    w.first->deselect();
    QTest::keyClick(w.second, Qt::Key_Backtab, Qt::ShiftModifier); // back by the keyboard
    ASSERT_TRUE(w.first->hasFocus());
    EXPECT_EQ(w.first->selectedText(), "HECHO EN CHINA");
}

TEST(TextFieldTest, FocusingAHiddenOrDisabledFieldFails) {
    Window w;
    try {
        w.first->takeFocus();
        FAIL() << "focusing a field of a hidden window succeeded";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.message(), "Cannot focus a disabled or invisible window");
    }
    w.show();
    w.first->setEnabled(false);
    EXPECT_THROW(w.first->takeFocus(), EInvalidOperation);
}

TEST(TextFieldTest, ColourChangesOnlyWhenDifferent) {
    Window w;
    const QColor window = w.first->color();
    w.first->setColor(Qt::red);
    EXPECT_EQ(w.first->color(), QColor(Qt::red));
    w.first->setColor(window);
    EXPECT_EQ(w.first->color(), window);
}

TEST(ButtonTest, ClickFromACommandLetsTheFailureReachTheCaller) {
    Window w;
    w.button->onClick = [] { throw EConvertError("bad"); };
    EXPECT_THROW(w.button->performClick(), EConvertError);
}

TEST(ButtonTest, AFailureOfAMouseClickGoesToTheReporter) {
    RecordingReporter reporter;
    Window w;
    w.button->onClick = [] { throw EConvertError("'x' is not a valid integer value"); };
    w.show();
    QTest::mouseClick(w.button, Qt::LeftButton);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0], "EConvertError: 'x' is not a valid integer value");
}

TEST(ButtonTest, KeysThatClickTheFocusedButton) {
    struct KeyCase {
        const char* name;
        Qt::Key key;
    };
    for (auto c : {KeyCase{"Return", Qt::Key_Return}, KeyCase{"Enter", Qt::Key_Enter},
                   KeyCase{"Space", Qt::Key_Space}, KeyCase{"AccessLetter", Qt::Key_L}}) {
        Window w;
        w.show();
        w.button->setFocus();
        QTest::keyClick(w.button, c.key);
        EXPECT_EQ(w.clicks, 1) << c.name;
    }
}

TEST(ButtonTest, AltAccessLetterClicksFromAFieldWithoutMovingTheFocus) {
    Window w;
    w.show();
    w.first->takeFocus();
    QTest::keyClick(w.first, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_TRUE(w.first->hasFocus());
}

TEST(ButtonTest, EnterInATextFieldClicksNothing) {
    Window w;
    w.show();
    w.first->takeFocus();
    QTest::keyClick(w.first, Qt::Key_Return);
    QTest::keyClick(w.first, Qt::Key_L);
    EXPECT_EQ(w.clicks, 0);
    EXPECT_EQ(w.first->text(), "l");
}
