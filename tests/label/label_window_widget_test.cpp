#include "controls/desktop_centring.h"
#include "controls/recording_reporter.h"
#include "label/exit_button_picture.h"
#include "label/hover_hint.h"
#include "label/label_templates.h"
#include "label_window_fixture.h"
#include "support/type_text.h"

#include <gmock/gmock.h>
#include <map>
#include <QClipboard>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QToolButton>
#include <set>

using namespace marbete;
using marbete::testing::kAllLines;
using marbete::testing::LabelWindowFixture;
using marbete::testing::RecordingReporter;
using marbete::testing::typeText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const QColor kBackground(75, 175, 180);
const QColor kRed(255, 0, 0);

// Asks the palette at each call because the normal field colour depends on the desktop theme. A
// namespace constant would be evaluated before main() had created the application.
QColor windowColour() {
    return QGuiApplication::palette().color(QPalette::Base);
}

// Builds code page 1252 text, where one byte is one character: repeated('\xD1', 40) is forty Ñ.
// count must not be negative, since the cast would turn it into a huge size.
std::string repeated(char ch, int count) {
    return std::string(static_cast<std::size_t>(count), ch);
}

} // namespace

TEST(LabelWindowTest, FrameIsAFixedDialogWithTheProgramsCaption) {
    LabelWindowFixture w;
    EXPECT_EQ(w.window.windowTitle(),
              QString::fromUtf8("Impresión de etiquetas de 5 X 10 cm.  sin código de barras."));
    EXPECT_EQ(w.window.size(), QSize(505, 335));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w.window.minimumSize(), QSize(505, 335));
    EXPECT_EQ(w.window.maximumSize(), QSize(505, 335));
    const Qt::WindowFlags flags = w.window.windowFlags();
    EXPECT_TRUE(w.window.isWindow());
    // CustomizeWindowHint switches off the default title bar hints, so the window shows just the
    // parts asked for by name, and minimise and maximise have to stay out of that list.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.window.palette().color(QPalette::Window), kBackground);
}

TEST(LabelWindowTest, EveryControlStandsWhereTheLayoutPutsItWithItsText) {
    // name is the widget's objectName, by which it is looked up, and place is x, y, width and
    // height relative to its parent. A renamed widget therefore fails here even if it looks the
    // same.
    struct Placed {
        const char* name;
        QRect place;
        const char* text; // UTF-8
    };
    const Placed controls[] = {
        {"quantityCaption", {16, 16, 91, 13}, "Cantidad a imprimir:"},
        {"quantityField", {112, 16, 57, 21}, "1"},
        {"printTemplateButton", {184, 16, 121, 25}, "&Imprimir Plantilla"},
        {"clearButton", {328, 16, 131, 25}, "&Limpiar Plantilla"},
        {"exitButton", {464, 16, 23, 22}, ""},
        {"lineCaption1", {56, 52, 52, 13}, "Renglón 1:"},
        {"lineField1", {112, 48, 345, 21}, "IMPORTADO POR:"},
        {"lineCaption2", {56, 76, 52, 13}, "Renglón 2:"},
        {"lineField2", {112, 72, 345, 21}, "DISTRIBUIDORA ALZOR, S.A. DE C.V."},
        {"lineCaption3", {56, 100, 52, 13}, "Renglón 3:"},
        {"lineField3", {112, 96, 345, 21}, "RIO TALMEZ No. 5819, COL. EL MIRADOR"},
        {"lineCaption4", {56, 124, 52, 13}, "Renglón 4:"},
        {"lineField4", {112, 120, 345, 21}, "PUERTOVERDE, LAGUNAS, MEXICO."},
        {"lineCaption5", {56, 148, 52, 13}, "Renglón 5:"},
        {"lineField5", {112, 144, 345, 21}, "RFC: ALZ9503016K7   C.P. 51627"},
        {"lineCaption6", {56, 172, 52, 13}, "Renglón 6:"},
        {"lineField6", {112, 168, 345, 21}, "HECHO EN CHINA"},
        {"lineCaption7", {56, 196, 52, 13}, "Renglón 7:"},
        {"lineField7", {112, 192, 345, 21}, "PEDIMENTO No."},
        {"lineCaption8", {56, 220, 52, 13}, "Renglón 8:"},
        {"lineField8", {112, 216, 345, 21}, "CONTENIDO: 1 PIEZA"},
        {"distributionTemplateButton", {16, 248, 137, 25}, "Plantilla de Distribución"},
        {"importTemplateButton", {176, 248, 137, 25}, "Plantilla de Importación"},
        {"findCustomerButton", {336, 248, 137, 25}, "Buscar Cliente"},
        {"printFragileButton", {16, 288, 137, 25}, "Imprimir Frágil"},
        {"printInvoiceCopyButton", {176, 288, 297, 25}, "Imprimir Copia de Factura"},
    };
    LabelWindowFixture w;
    for (const Placed& c : controls) {
        SCOPED_TRACE(c.name);
        auto* control = w.window.findChild<QWidget*>(c.name);
        // Stops the test at a missing widget, since the next line dereferences the pointer.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), c.place);
        QString text;
        // QLabel, QLineEdit and QAbstractButton have no common base with text(), so the cast
        // chooses the accessor. A widget of another class leaves text empty and can match only a
        // row that expects no text.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            text = edit->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            text = button->text();
        }
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

// The substitute faces are wider than MS Sans Serif: a caption that does not fit is cut short
// or runs under the field beside it.
TEST(LabelWindowTest, CaptionsFitTheirWidthsInTheWindowFont) {
    LabelWindowFixture w;
    // family() gives the family that was asked for, not the substitute the system chose; the
    // metrics below measure the face really used.
    EXPECT_EQ(w.window.font().family(), "MS Sans Serif");
    EXPECT_EQ(w.window.font().pixelSize(), 11);
    for (QLabel* caption : w.window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(caption->objectName().toStdString());
        EXPECT_EQ(caption->font(), w.window.font());
        EXPECT_LE(QFontMetrics(caption->font()).horizontalAdvance(caption->text()),
                  caption->width());
    }
    for (QPushButton* button : w.window.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The ampersand only marks the access letter and takes up no width on the button, so it is
        // removed before measuring.
        const QString shown = QString(button->text()).remove('&');
        // Keeps more than 8 pixels for the button's edges: on a button 137 pixels wide the text
        // may take at most 128.
        EXPECT_LT(QFontMetrics(button->font()).horizontalAdvance(shown), button->width() - 8);
    }
}

TEST(LabelWindowTest, OpensWithTheQuantitySelectedAndNoLineWarned) {
    LabelWindowFixture w;
    w.show();
    // hasFocus() is true only in the active window, so this check depends on show() having waited
    // for activation.
    EXPECT_TRUE(w.window.quantityField->hasFocus());
    EXPECT_EQ(w.window.quantityField->selectedText(), "1");
    EXPECT_EQ(w.linesInWindowColour(), kAllLines);
    const LabelTexts initial = initialLabelTexts();
    EXPECT_EQ(w.lineTexts(), std::vector<std::string>(initial.begin(), initial.end()));
}

TEST(LabelWindowTest, ColoursAsDrawn) {
    LabelWindowFixture w;
    w.window.setLineText(4, repeated(' ', 41)); // blanks: nothing drawn over the colour
    w.show();
    // Widget coordinates are used below directly as image pixels, which holds at a device pixel
    // ratio of 1.
    const QImage image = w.window.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), kBackground) << "client area";
    EXPECT_EQ(image.pixelColor(w.window.quantityCaption->geometry().topLeft()), kBackground)
        << "a caption stands on the window colour";
    const QRect line4 = w.window.lineFields[3]->geometry();
    // Samples inside the frame near the right edge. The field covers x 112 to 456 and y 120 to
    // 140, so the point is (452, 130).
    EXPECT_EQ(image.pixelColor(line4.right() - 4, line4.center().y()), kRed);
    const QRect line3 = w.window.lineFields[2]->geometry();
    EXPECT_EQ(image.pixelColor(line3.right() - 4, line3.center().y()), windowColour());
}

TEST(LabelWindowTest, CentringOffsetOnTheDesktop) {
    struct Case {
        const char* name;
        QSize desktop;
        QSize outer;
        QPoint offset;
    };
    // The offset is half the free space, rounded down and never negative: (1920 - 511) / 2 gives
    // 704, while 400 - 511 is below zero and gives 0. With two screens the whole desktop counts,
    // so a window at x 1664 lies across the boundary at 1920.
    const Case cases[] = {
        {"full HD", {1920, 1080}, {511, 364}, {704, 358}},
        {"odd remainders round down", {1025, 768}, {510, 363}, {257, 202}},
        {"two screens side by side", {3840, 1080}, {511, 364}, {1664, 358}},
        {"desktop smaller than the window", {400, 300}, {511, 364}, {0, 0}},
        {"exactly the window", {511, 364}, {511, 364}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopCentredOffset(c.desktop, c.outer), c.offset) << c.name;
    }
}

// Under an X window manager the frame arrives after the window is mapped, and the window is
// placed again by its outer size then; elsewhere the first placement is the final one.
TEST(LabelWindowTest, CentredOnceWhenFirstShown) {
    LabelWindowFixture w;
    w.show();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Recomputed at each poll, because the frame size can still change after the window is mapped.
    // The starting point is the primary screen's corner, but the size is that of the whole virtual
    // desktop.
    const auto centred = [&] {
        return primary->geometry().topLeft() +
               desktopCentredOffset(primary->virtualGeometry().size(),
                                    w.window.frameGeometry().size());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.frameGeometry().topLeft() == centred(); }))
        << "at " << w.window.frameGeometry().x() << "," << w.window.frameGeometry().y();

    // A position chosen after the first show has to survive hiding and showing again, so centring
    // may not run a second time. The shift of 30 and 20 pixels makes the two places
    // distinguishable.
    const QPoint moved = centred() + QPoint(30, 20);
    w.window.move(moved);
    w.window.hide();
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.frameGeometry().topLeft() == moved; }))
        << "at " << w.window.frameGeometry().x() << "," << w.window.frameGeometry().y();
}

TEST(LabelWindowTest, LengthWarningFollowsTypingAt40And41Characters) {
    LabelWindowFixture w;
    w.show();
    TextField* line = w.window.lineFields[1];
    line->takeFocus();
    QTest::keyClicks(line, QString(40, 'A')); // replaces the selected text
    // Also confirms that the initial text is gone; had it stayed, the count would not start from
    // zero and the limit would be tested at the wrong length.
    EXPECT_EQ(line->cp1252Text(), repeated('A', 40));
    EXPECT_EQ(line->color(), windowColour());
    QTest::keyClicks(line, " ");
    EXPECT_EQ(line->color(), kRed) << "the 41st character, a blank, warns at once";
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(line->color(), windowColour());
}

// Characters count, not the bytes of their UTF-8 form: 40 accented letters are not too long.
TEST(LabelWindowTest, AccentedLettersCountAsOneCharacterEach) {
    LabelWindowFixture w;
    w.show();
    TextField* line = w.window.lineFields[5];
    line->takeFocus();
    typeText(line, QString(40, QChar(u'Ñ')));
    // Ñ is the single byte D1 in code page 1252 but two bytes in UTF-8. A limit counted in UTF-8
    // bytes would already warn at the 21st letter, with 42 bytes.
    EXPECT_EQ(line->cp1252Text(), repeated('\xD1', 40));
    EXPECT_EQ(line->color(), windowColour());
    typeText(line, QString::fromUtf8("é"));
    EXPECT_EQ(line->color(), kRed);
}

TEST(LabelWindowTest, PastingALongTextWarnsAndKeepsItWhole) {
    LabelWindowFixture w;
    w.show();
    // Sixty characters, well over the limit of 40. The limit only colours the field; a maximum
    // length on the field would cut the paste and fail the text comparison.
    const QString pasted = QString("0123456789").repeated(6);
    QApplication::clipboard()->setText(pasted);
    TextField* line = w.window.lineFields[6];
    line->takeFocus();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line->text(), pasted);
    EXPECT_EQ(line->color(), kRed);
    EXPECT_THAT(w.redLines(), ElementsAre(7));
}

// Each line's change handler looks at its own line only.
TEST(LabelWindowTest, ACommandSettingALineWarnsThatLineAlone) {
    // The longest initial text has 36 characters, so no line starts out red and a red one can only
    // come from the texts set here.
    for (int n : kAllLines) {
        SCOPED_TRACE(n);
        LabelWindowFixture w;
        w.window.setLineText(n, repeated('X', 41));
        EXPECT_THAT(w.redLines(), ElementsAre(n));
        w.window.setLineText(n, repeated('X', 40));
        EXPECT_THAT(w.redLines(), IsEmpty());
        // Goes from too long straight to empty, so the warning must also be lifted when a line is
        // emptied and not just shortened.
        w.window.setLineText(n, repeated('X', 60));
        w.window.setLineText(n, "");
        EXPECT_THAT(w.redLines(), IsEmpty());
    }
}

TEST(LabelWindowTest, ACharacterWithout1252FormIsTypedAsAQuestionMark) {
    LabelWindowFixture w;
    w.show();
    TextField* line = w.window.lineFields[0];
    line->takeFocus();
    typeText(line, QString::fromUtf8("Año 2€ Ж"));
    // In code page 1252 ñ is F1 and € is 80, while the Cyrillic letter has no code and becomes a
    // question mark. The hex escapes end where they should because neither 'o' nor the blank is a
    // hex digit.
    EXPECT_EQ(line->cp1252Text(), "A\xF1o 2\x80 ?");
}

TEST(LabelWindowTest, TabRunsThroughTheControlsInTheirOrderAndBack) {
    LabelWindowFixture w;
    w.show();
    const std::vector<QWidget*> order = {
        w.window.quantityField,        w.window.lineFields[0],
        w.window.lineFields[1],        w.window.lineFields[2],
        w.window.lineFields[3],        w.window.lineFields[4],
        w.window.lineFields[5],        w.window.printTemplateButton,
        w.window.clearButton,          w.window.lineFields[6],
        w.window.lineFields[7],        w.window.distributionTemplateButton,
        w.window.importTemplateButton, w.window.findCustomerButton,
        w.window.printFragileButton,   w.window.printInvoiceCopyButton,
        w.window.quantityField};
    // Keys are sent to whatever widget has the focus, so the walk is meaningful only from a known
    // start.
    ASSERT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i])
            << "Tab " << i << " reached "
            << QApplication::focusWidget()->objectName().toStdString();
    }
    // Tests i before decreasing it, which lets an unsigned index run down to 0. With 17 entries
    // the focus starts on entry 16 and the first Shift+Tab must reach entry 15, the invoice copy
    // button.
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        // Qt reports Shift+Tab as its own key, Key_Backtab, so a plain Key_Tab with Shift would
        // not be the event a keyboard produces.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[i])
            << "Shift+Tab reached " << QApplication::focusWidget()->objectName().toStdString();
    }
}

TEST(LabelWindowTest, TabSelectsTheWholeTextButAMouseClickOnlyPlacesTheCaret) {
    LabelWindowFixture w;
    w.show();
    QTest::keyClick(w.window.quantityField, Qt::Key_Tab);
    EXPECT_EQ(w.window.lineFields[0]->selectedText(), "IMPORTADO POR:");

    TextField* line = w.window.lineFields[2];
    // Aims the click inside the text, a few letters in, using the width in the field's own font.
    // The exact caret position depends on the font, so the checks below only require it to lie
    // strictly between the two ends.
    const int x = QFontMetrics(line->font()).horizontalAdvance("RIO TAL") + 4;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    EXPECT_TRUE(line->hasFocus());
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_GT(line->cursorPosition(), 0);
    EXPECT_LT(line->cursorPosition(), static_cast<int>(line->text().size()));
}

TEST(LabelWindowTest, NoButtonIsTheDefaultOrCancelButton) {
    LabelWindowFixture w;
    w.show();
    // In a QDialog, Return pressed in a field clicks the default button, and auto-default buttons
    // can become it. Both flags have to be off for Return to do nothing.
    for (QPushButton* button : w.window.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    // A button clicked by mistake would show up as changed lines or recorded printing, and Escape
    // closing the window as lost visibility; the three checks at the end cover these.
    const auto before = w.lineTexts();
    for (TextField* field :
         {w.window.quantityField, w.window.lineFields[0], w.window.lineFields[7]}) {
        field->takeFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        QTest::keyClick(field, Qt::Key_Escape);
    }
    EXPECT_EQ(w.lineTexts(), before);
    EXPECT_THAT(w.printed, IsEmpty());
    EXPECT_TRUE(w.window.isVisible());
}

TEST(LabelWindowTest, KeysClickTheFocusedButton) {
    struct Case {
        const char* name;
        Qt::Key key;
    };
    // The letter works here without Alt because a button has the focus.
    const Case cases[] = {{"Return", Qt::Key_Return},
                          {"keypad Enter", Qt::Key_Enter},
                          {"space", Qt::Key_Space},
                          {"its access letter", Qt::Key_L}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelWindowFixture w;
        w.show();
        w.window.clearButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.window.clearButton, c.key);
        EXPECT_EQ(w.lineTexts(), std::vector<std::string>(8));
        EXPECT_TRUE(w.window.lineFields[0]->hasFocus());
    }
}

TEST(LabelWindowTest, AltAndTheAccessLetterClickFromAnyField) {
    LabelWindowFixture w;
    w.show();
    // Any value other than 1 will do: it must appear as the number of copies, and its return to 1
    // shows that a successful print resets the field.
    w.window.quantityField->setCp1252Text("2");
    w.window.lineFields[4]->takeFocus();
    QTest::keyClick(w.window.lineFields[4], Qt::Key_I, Qt::AltModifier);
    EXPECT_THAT(w.printed, ::testing::Contains("NumCopies 2"));
    EXPECT_THAT(w.printed, ::testing::Contains("TextOut 50 60 'IMPORTADO POR:'"));
    EXPECT_EQ(w.window.quantityField->cp1252Text(), "1");
    EXPECT_EQ(w.window.lineFields[4]->text(), "RFC: ALZ9503016K7   C.P. 51627")
        << "the letter is not typed into the field";
}

// An access letter clicks the button that owns it: alone while any button has the focus, with
// Alt (Shift or not) from anywhere; in a text field the letter alone is typed.
enum class Expected { PrintTemplate, Clear, Nothing };

// focus is only the name shown in a failure message. The widget itself comes from the function
// focused, because the table is built before the row's window exists.
struct AccessKeyCase {
    const char* focus;
    QWidget* (*focused)(LabelWindow&);
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Expected command;
};

// This and the getters after it give widgets of different classes one common signature. A pointer
// to member could not do the same for lineFields[4], which is an element and not a member.
QWidget* distributionButton(LabelWindow& w) {
    return w.distributionTemplateButton;
}
QWidget* invoiceCopyButton(LabelWindow& w) {
    return w.printInvoiceCopyButton;
}
QWidget* fragileButton(LabelWindow& w) {
    return w.printFragileButton;
}
QWidget* clearButtonOf(LabelWindow& w) {
    return w.clearButton;
}
QWidget* printTemplateButtonOf(LabelWindow& w) {
    return w.printTemplateButton;
}
QWidget* lineFive(LabelWindow& w) {
    return w.lineFields[4];
}
QWidget* quantity(LabelWindow& w) {
    return w.quantityField;
}

TEST(LabelWindowTest, AccessKeysClickTheButtonThatOwnsTheLetter) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    const AccessKeyCase cases[] = {
        {"distribution button", distributionButton, Qt::Key_I, none, Expected::PrintTemplate},
        {"distribution button", distributionButton, Qt::Key_L, none, Expected::Clear},
        {"invoice copy button", invoiceCopyButton, Qt::Key_I, shift, Expected::PrintTemplate},
        {"clear button", clearButtonOf, Qt::Key_I, none, Expected::PrintTemplate},
        {"print template button", printTemplateButtonOf, Qt::Key_L, none, Expected::Clear},
        {"fragile button", fragileButton, Qt::Key_L, altShift, Expected::Clear},
        {"fragile button", fragileButton, Qt::Key_I, alt, Expected::PrintTemplate},
        {"distribution button", distributionButton, Qt::Key_X, none, Expected::Nothing},
        {"line 5", lineFive, Qt::Key_I, altShift, Expected::PrintTemplate},
        {"line 5", lineFive, Qt::Key_L, altShift, Expected::Clear},
        {"line 5", lineFive, Qt::Key_L, alt, Expected::Clear},
        {"quantity", quantity, Qt::Key_I, alt, Expected::PrintTemplate},
        {"quantity", quantity, Qt::Key_L, altShift, Expected::Clear},
        {"line 5", lineFive, Qt::Key_I, none, Expected::Nothing},
        {"line 5", lineFive, Qt::Key_L, shift, Expected::Nothing},
    };
    for (const AccessKeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + ", " +
                     QKeySequence(c.key | c.modifiers).toString().toStdString());
        LabelWindowFixture w;
        w.show();
        QWidget* focus = c.focused(w.window);
        focus->setFocus(Qt::TabFocusReason);
        const auto before = w.lineTexts();
        QTest::keyClick(focus, c.key, c.modifiers);

        // Exactly one finished document is required, so a key press handled twice, once as a
        // shortcut and once as a key, would count 2 and fail.
        const bool printed = std::count(w.printed.begin(), w.printed.end(), "EndDoc") == 1;
        // The lines start with text, so eight empty strings can only result from a clear. A letter
        // typed after it would leave one line filled and fail as well.
        const bool cleared = w.lineTexts() == std::vector<std::string>(8);
        switch (c.command) {
        case Expected::PrintTemplate:
            EXPECT_TRUE(printed);
            EXPECT_THAT(w.printed, ::testing::Contains("TextOut 50 60 'IMPORTADO POR:'"));
            EXPECT_EQ(w.lineTexts(), before) << "nothing is typed into a field";
            break;
        case Expected::Clear:
            EXPECT_TRUE(cleared);
            EXPECT_THAT(w.printed, IsEmpty());
            break;
        case Expected::Nothing:
            EXPECT_THAT(w.printed, IsEmpty());
            EXPECT_FALSE(cleared);
            break;
        }
    }
}

TEST(LabelWindowTest, PrintButtonsPrintTheirLabelsWithTheQuantity) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name a button before any window exists; it is bound
        // to the row's window at the click.
        Button* LabelWindow::*button;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"print the lines",
         &LabelWindow::printTemplateButton,
         {"TextOut 50 60 'IMPORTADO POR:'", "TextOut 50 95 'DISTRIBUIDORA ALZOR, S.A. DE C.V.'",
          "TextOut 50 130 'RIO TALMEZ No. 5819, COL. EL MIRADOR'",
          "TextOut 50 165 'PUERTOVERDE, LAGUNAS, MEXICO.'",
          "TextOut 50 200 'RFC: ALZ9503016K7   C.P. 51627'", "TextOut 50 235 'HECHO EN CHINA'",
          "TextOut 50 270 'PEDIMENTO No.'", "TextOut 50 305 'CONTENIDO: 1 PIEZA'"}},
        {"fragile", &LabelWindow::printFragileButton, {"TextOut 50 60 'FRAGIL'"}},
        {"invoice copy",
         &LabelWindow::printInvoiceCopyButton,
         {"TextOut 50 60 'COPIA DE'", "TextOut 50 200 'FACTURA'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelWindowFixture w;
        w.show();
        w.window.quantityField->setCp1252Text("3");
        QTest::mouseClick(w.window.*c.button, Qt::LeftButton);
        // Keeps only the text operations, in the order printed. Comparing the whole list then
        // catches missing, extra and swapped lines, while other printer calls do not matter.
        std::vector<std::string> texts;
        for (const std::string& operation : w.printed) {
            if (operation.starts_with("TextOut")) {
                texts.push_back(operation);
            }
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_THAT(w.printed, ::testing::Contains("NumCopies 3"));
        EXPECT_EQ(w.window.quantityField->cp1252Text(), "1");
    }
}

TEST(LabelWindowTest, AFailedPrintIsReportedAndKeepsTheQuantity) {
    // Nothing passes the reporter to the window, so it has to be alive when the failure happens.
    // Being declared first, it also outlives the window.
    RecordingReporter reporter;
    LabelWindowFixture w;
    w.show();
    // Not a number, so the conversion fails before the first printer operation. The field keeps
    // the text for the operator to correct, unlike after a successful print.
    w.window.quantityField->setCp1252Text("dos");
    QTest::mouseClick(w.window.printFragileButton, Qt::LeftButton);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_THAT(reporter.reports[0], ::testing::StartsWith("EConvertError: "));
    EXPECT_EQ(w.window.quantityField->cp1252Text(), "dos");
    EXPECT_THAT(w.printed, IsEmpty());
}

TEST(ExitButtonTest, IsAnUnfocusableToolButtonThatClosesTheWindow) {
    LabelWindowFixture w;
    w.show();
    QToolButton* exit = w.window.exitButton;
    // NoFocus keeps the button out of the Tab ring and leaves the focus in the field being edited
    // when the button is clicked.
    EXPECT_EQ(exit->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(exit->autoRaise());
    EXPECT_TRUE(exit->text().isEmpty());
    EXPECT_EQ(exit->iconSize(), QSize(16, 16));
    w.window.lineFields[1]->takeFocus();
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(w.window.isVisible());
}

TEST(ExitButtonTest, PictureHoldsTheNormalAndTheDisabledDoorSideBySide) {
    const QImage bitmap = exitButtonBitmap();
    ASSERT_EQ(bitmap.size(), QSize(32, 16));
    EXPECT_EQ(bitmap.pixel(0, 15), qRgb(128, 128, 0)) << "the transparent colour";

    // Comparing sets of colours catches a stray or missing colour in either half, but not a pixel
    // in the wrong place. The disabled picture starts at x = 16.
    std::set<QRgb> normal, disabled;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            normal.insert(bitmap.pixel(x, y));
            disabled.insert(bitmap.pixel(16 + x, y));
        }
    }
    EXPECT_EQ(normal, (std::set<QRgb>{qRgb(128, 128, 0), qRgb(0, 0, 0), qRgb(255, 255, 0),
                                      qRgb(128, 0, 0), qRgb(0, 255, 255)}));
    EXPECT_EQ(disabled,
              (std::set<QRgb>{qRgb(128, 128, 0), qRgb(128, 128, 128), qRgb(255, 255, 255)}));

    const QIcon icon = exitButtonIcon();
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // A ratio of 1.0 gives one image pixel for each bitmap pixel; on a display scaled by 2 the
        // image would otherwise be 32 by 32.
        const QImage image = icon.pixmap(QSize(16, 16), 1.0, mode).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb drawn = bitmap.pixel((mode == QIcon::Disabled ? 16 : 0) + x, y);
                const bool olive = drawn == qRgb(128, 128, 0);
                // Checks transparency only: olive must become fully clear and every other colour
                // fully opaque, with nothing in between. The disabled mode is compared with the
                // right half.
                EXPECT_EQ(qAlpha(image.pixel(x, y)), olive ? 0 : 255) << x << "," << y;
            }
        }
    }
}

TEST(ExitButtonTest, HintShowsSalirAfterRestingAndHidesAgain) {
    LabelWindowFixture w;
    w.show();
    QToolButton* exit = w.window.exitButton;
    const HoverHint& hint = w.window.exitButtonHint();
    // The hint hands out its timers as const, while invokeMethod needs a mutable object. Firing
    // them by hand spares the test the waits of 500 and 2500 milliseconds.
    auto* restTimer = const_cast<QTimer*>(&hint.restTimer());
    auto* displayTimer = const_cast<QTimer*>(&hint.displayTimer());
    EXPECT_EQ(restTimer->interval(), 500);
    EXPECT_TRUE(restTimer->isSingleShot());
    EXPECT_EQ(displayTimer->interval(), 2500);
    EXPECT_TRUE(displayTimer->isSingleShot());

    // Sends the event straight to the button, so the steps below do not depend on where the real
    // pointer is.
    const auto enter = [&] {
        QEnterEvent event(QPointF(5, 5), exit->mapToGlobal(QPointF(5, 5)),
                          exit->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(exit, &event);
    };
    // timeout is a private signal that outside code cannot emit directly, so it is invoked by
    // name. This runs the connected slots but does not itself stop the timer.
    const auto timeout = [](QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); };

    enter();
    EXPECT_TRUE(restTimer->isActive());
    EXPECT_FALSE(hint.hintWindow().isVisible());
    timeout(restTimer);
    EXPECT_TRUE(hint.hintWindow().isVisible());
    EXPECT_EQ(hint.hintWindow().text(), "Salir");
    EXPECT_TRUE(displayTimer->isActive());
    timeout(displayTimer);
    EXPECT_FALSE(hint.hintWindow().isVisible()) << "hidden when its time is up";

    // Second round: the mouse leaves while the hint is showing. Both timers must stop too, as a
    // rest timer left running could bring the hint back with no mouse over the button.
    enter();
    timeout(restTimer);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(exit, &leave);
    EXPECT_FALSE(hint.hintWindow().isVisible()) << "hidden when the mouse leaves";
    EXPECT_FALSE(restTimer->isActive());
    EXPECT_FALSE(displayTimer->isActive());

    enter();
    QApplication::sendEvent(exit, &leave);
    EXPECT_FALSE(restTimer->isActive()) << "leaving before the rest is up shows nothing";
}

TEST(ExitButtonTest, HintWaitsForTheMouseToRest) {
    LabelWindowFixture w;
    w.show();
    // Uses a simulated mouse move and the real rest timer, so the whole path is covered. The 500
    // milliseconds fit well within the default 5 seconds of qWaitFor.
    QTest::mouseMove(w.window.exitButton, QPoint(10, 10));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.window.exitButtonHint().hintWindow().isVisible(); }));
}

TEST(ExitButtonTest, NoOtherControlHasAHint) {
    LabelWindowFixture w;
    // Qt pops up its own tip for a widget whose toolTip is set, so text here would add a second
    // hint beside the one the exit button draws itself.
    for (QWidget* control : w.window.findChildren<QWidget*>()) {
        EXPECT_TRUE(control->toolTip().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(w.window.exitButton->toolTip().isEmpty()) << "its hint is not Qt's tool tip";
}

namespace {

// The search dialog as the window sees it: the operator's answer and the current record.
struct PickedCustomer : CustomerPicker {
    // What showModal() returns: with 1 the window takes over the customer, with 2 it leaves its
    // lines alone.
    int answer = 1;
    std::map<std::string, FieldValue> record = {{"nombre", std::string("FERRETERIA LA PAZ")},
                                                {"direccion", std::string("AV. JUAREZ 120")},
                                                {"colonia", std::string("CENTRO")},
                                                {"poblacion", std::string("PUEBLA, PUE.")},
                                                {"codpos", std::string("72000")}};
    int showModal() override { return answer; }
    // at() throws for a name that is not in the record, so a misspelt field name cannot pass as an
    // empty value.
    FieldValue fieldValue(const std::string& fieldName) override { return record.at(fieldName); }
};

} // namespace

TEST(FindCustomerTest, AcceptedCustomerFillsTheFirstFiveLinesAfterAClear) {
    LabelWindowFixture w;
    PickedCustomer customer;
    // The window receives a pointer to a local object, so the test keeps ownership and the window
    // must not delete it.
    w.window.setCustomerPicker(&customer);
    w.show();
    w.window.quantityField->setCp1252Text("6");
    QTest::mouseClick(w.window.findCustomerButton, Qt::LeftButton);
    EXPECT_EQ(w.lineTexts(),
              (std::vector<std::string>{"FERRETERIA LA PAZ", "AV. JUAREZ 120", "CENTRO",
                                        "PUEBLA, PUE.", "C.P. 72000", "", "", ""}));
    EXPECT_TRUE(w.window.lineFields[0]->hasFocus());
    // Unlike printing, picking a customer leaves the number of copies as the operator set it.
    EXPECT_EQ(w.window.quantityField->cp1252Text(), "6");
}

TEST(FindCustomerTest, ClosingTheDialogWithoutAcceptingChangesNothing) {
    LabelWindowFixture w;
    PickedCustomer customer;
    customer.answer = 2;
    w.window.setCustomerPicker(&customer);
    // An overlong line makes the starting state distinctive: a clear or refill on the way would
    // change the text, the red warning or both.
    w.window.setLineText(2, std::string(41, 'L'));
    w.show();
    const auto before = w.lineTexts();
    QTest::mouseClick(w.window.findCustomerButton, Qt::LeftButton);
    EXPECT_EQ(w.lineTexts(), before);
    EXPECT_THAT(w.redLines(), ElementsAre(2));
}
