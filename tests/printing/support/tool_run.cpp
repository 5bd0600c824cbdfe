/*
 * Runs a program to its end with QProcess and collects its exit code and both output streams. A
 * program that does not start or finish in time keeps the exit code -1 and gets an explanation in
 * the error text.
 */
#include "support/tool_run.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>

namespace marbete::test {

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input) {
    QStringList args;
    for (const std::string& argument : arguments) {
        args << QString::fromStdString(argument);
    }
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(QString::fromStdString(program), args);
    ToolResult result;
    if (!process.waitForStarted(10000)) {
        result.err = program + " did not start";
        return result;
    }
    if (!input.empty()) {
        process.write(input.data(), static_cast<qint64>(input.size()));
    }
    // Signals end of input, without which a tool that reads standard input to its end would wait
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.err = program + " did not finish within a minute";
        return result;
    }
    // A crashed program has no meaningful exit code, so it is reported as -1 too.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

std::string runToolOrFail(const std::string& program, const std::vector<std::string>& arguments) {
    const ToolResult result = runTool(program, arguments);
    std::string command = program;
    for (const std::string& argument : arguments) {
        command += " " + argument;
    }
    // EXPECT_EQ lets the test continue, so the caller receives the output even after a failure.
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.out << result.err;
    return result.out;
}

} // namespace marbete::test
