#pragma once
// The application object for the tests that need one. It is one per process, so a test program
// creates it once, before its first test, as a GoogleTest environment, with message boxes that
// record what they would have shown.

#include "app/application.h"
#include "app/message_boxes.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace marbete::testing {

struct Shown {
    enum Kind { Error, Fatal } kind;
    QString title;
    QString text;
    friend bool operator==(const Shown&, const Shown&) = default;
};
inline void PrintTo(const Shown& s, std::ostream* out) {
    *out << (s.kind == Shown::Error ? "error box " : "fatal box ") << '"' << s.title.toStdString()
         << "\" \"" << s.text.toStdString() << '"';
}

class RecordingBoxes : public MessageBoxes {
public:
    void showError(const QString& title, const QString& text) override {
        shown.push_back({Shown::Error, title, text});
        grabberWhenShown = QWidget::mouseGrabber();
    }
    void showFatal(const QString& title, const QString& text) override {
        shown.push_back({Shown::Fatal, title, text});
    }
    std::vector<Shown> shown;
    QWidget* grabberWhenShown = nullptr;
};

class ApplicationEnvironment : public ::testing::Environment {
public:
    // The program's name stands where the program's file would in argv[0].
    explicit ApplicationEnvironment(std::string programName) : name_(std::move(programName)) {}
    ApplicationEnvironment(const ApplicationEnvironment&) = delete;
    ApplicationEnvironment& operator=(const ApplicationEnvironment&) = delete;

    void SetUp() override {
        boxes = std::make_unique<RecordingBoxes>();
        application = std::make_unique<Application>(argc_, argv_, *boxes);
    }
    void TearDown() override {
        application.reset();
        boxes.reset();
    }

    std::unique_ptr<RecordingBoxes> boxes;
    std::unique_ptr<Application> application;

private:
    // Qt keeps the arguments for as long as the application object lives.
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
};

// Hands `environment` to GoogleTest, which owns it from then on.
template <class Environment> Environment& registerEnvironment(Environment* environment) {
    ::testing::AddGlobalTestEnvironment(environment);
    return *environment;
}

} // namespace marbete::testing
