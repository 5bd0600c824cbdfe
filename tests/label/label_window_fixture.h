/*
 * Wires a LabelWindow to a recorder through its printer callback, so a test can operate the window
 * and then read each printer operation back as a string in printed. Call show() first when a test
 * needs keyboard focus; the query helpers number lines from 1 to 8 and also work while the window
 * is hidden.
 */
#pragma once
// A label window printing to a recording label printer, with what the tests need to look at it.

#include "label/label_window.h"
#include "recording_label_printer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

namespace marbete::testing {

struct LabelWindowFixture {
    // Members are built in this order and destroyed in reverse, so recorder and its list outlive
    // the window that prints to them.
    std::vector<std::string> printed;
    RecordingLabelPrinter recorder{printed};
    LabelWindow window{[this]() -> LabelPrinter& { return recorder; }};

    void show() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    std::vector<std::string> lineTexts() const {
        std::vector<std::string> texts;
        for (int line = 1; line <= 8; ++line) {
            texts.push_back(window.lineText(line));
        }
        return texts;
    }
    // Lines whose background shows the length warning.
    std::vector<int> redLines() const {
        std::vector<int> red;
        for (int line = 1; line <= 8; ++line) {
            if (window.lineField(line)->color() == QColor(255, 0, 0)) {
                red.push_back(line);
            }
        }
        return red;
    }
    std::vector<int> linesInWindowColour() const {
        std::vector<int> plain;
        for (int line = 1; line <= 8; ++line) {
            if (window.lineField(line)->color() ==
                QGuiApplication::palette().color(QPalette::Base)) {
                plain.push_back(line);
            }
        }
        return plain;
    }
};

inline const std::vector<int> kAllLines = {1, 2, 3, 4, 5, 6, 7, 8};

} // namespace marbete::testing
