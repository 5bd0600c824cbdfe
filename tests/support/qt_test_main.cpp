// Runs GoogleTest inside a QApplication, so widget tests can create windows; a child process
// started by a test plays its role (test_system.h) instead.
#include "support/test_system.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    if (const auto exitCode = marbete::testing::playRoleIfAsked(argc, argv)) {
        return *exitCode;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
