#pragma once
// Message boxes that record what they would have shown, for the tests of the application object.

#include "app/message_boxes.h"

#include <QString>
#include <QWidget>

#include <ostream>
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

} // namespace marbete::testing
