// The main of the test programs without widgets: a child process started by a test plays its
// role (test_system.h) and ends; any other start runs GoogleTest.
#include "support/test_system.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (const auto exitCode = marbete::testing::playRoleIfAsked(argc, argv)) {
        return *exitCode;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
