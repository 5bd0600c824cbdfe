// Runs GoogleTest inside a QApplication: the printer object draws with Qt's fonts and keeps the
// application's events flowing while a document is sent, and the label window can be shown. Given
// MARBETE_TEST_CUPS_DIR, the CUPS clients of the process and of the tools it runs speak to the
// private scheduler there and read no configuration of the machine's or the user's own.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <string>

namespace {

void pointClientsAtPrivateScheduler() {
    const char* folder = std::getenv("MARBETE_TEST_CUPS_DIR");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    const std::string root(folder);
    ::setenv("CUPS_SERVER", (root + "/cups.sock").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (root + "/etc").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    pointClientsAtPrivateScheduler();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
