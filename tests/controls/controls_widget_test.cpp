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
        first->OnChange = [this] { ++changes; };
        button->OnClick = [this] { ++clicks; };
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
    w.first->SetText("ABC");
    w.first->SetText("ABC");
    EXPECT_EQ(w.changes, 1);
    w.first->SetText("");
    EXPECT_EQ(w.changes, 2);
}

TEST(TextFieldTest, TypedCharactersWithout1252FormBecomeQuestionMarks) {
    Window w;
    w.show();
    w.first->SetFocus();
    typeText(w.first, QString::fromUtf8("Año Ж€"));
    EXPECT_EQ(w.first->Text(), "A\xF1o ?\x80");
    EXPECT_EQ(w.first->text(), QString::fromUtf8("Año ?€"));
}

TEST(TextFieldTest, UpperCaseFieldCapitalisesTypedAndPastedLetters) {
    Window w;
    w.first->SetUpperCaseOnly(true);
    w.show();
    w.first->SetFocus();
    typeText(w.first, QString::fromUtf8("gómez"));
    EXPECT_EQ(w.first->text(), QString::fromUtf8("GÓMEZ"));
    QApplication::clipboard()->setText(QString::fromUtf8(" ñandú straße"));
    w.first->end(false);
    w.first->paste();
    EXPECT_EQ(w.first->text(), QString::fromUtf8("GÓMEZ ÑANDÚ STRAßE"));
}

TEST(TextFieldTest, FocusByCommandSelectsAllButAMouseClickOnlyPlacesTheCaret) {
    Window w;
    w.first->SetText("HECHO EN CHINA");
    w.second->SetText("PEDIMENTO");
    w.show();
    w.first->SetFocus();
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
        w.first->SetFocus();
        FAIL() << "focusing a field of a hidden window succeeded";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.message(), "Cannot focus a disabled or invisible window");
    }
    w.show();
    w.first->setEnabled(false);
    EXPECT_THROW(w.first->SetFocus(), EInvalidOperation);
}

TEST(TextFieldTest, ColourChangesOnlyWhenDifferent) {
    Window w;
    const QColor window = w.first->Color();
    w.first->SetColor(Qt::red);
    EXPECT_EQ(w.first->Color(), QColor(Qt::red));
    w.first->SetColor(window);
    EXPECT_EQ(w.first->Color(), window);
}

TEST(ButtonTest, ClickFromACommandLetsTheFailureReachTheCaller) {
    Window w;
    w.button->OnClick = [] { throw EConvertError("bad"); };
    EXPECT_THROW(w.button->Click(), EConvertError);
}

TEST(ButtonTest, AFailureOfAMouseClickGoesToTheReporter) {
    RecordingReporter reporter;
    Window w;
    w.button->OnClick = [] { throw EConvertError("'x' is not a valid integer value"); };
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
    w.first->SetFocus();
    QTest::keyClick(w.first, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_TRUE(w.first->hasFocus());
}

TEST(ButtonTest, EnterInATextFieldClicksNothing) {
    Window w;
    w.show();
    w.first->SetFocus();
    QTest::keyClick(w.first, Qt::Key_Return);
    QTest::keyClick(w.first, Qt::Key_L);
    EXPECT_EQ(w.clicks, 0);
    EXPECT_EQ(w.first->text(), "l");
}
