#pragma once
// A hint for one control, shown when the mouse rests on it and hidden again after a while or as
// soon as the mouse leaves or presses. Qt's own tool tips wait 700 ms, stay 10 s and fade out
// late; the label window's exit button needs 500 ms and 2,500 ms, so the hint has its own window
// and its own two timers.

#include <QLabel>
#include <QObject>
#include <QString>
#include <QTimer>

namespace marbete {

class HoverHint : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestMs = 500;
    static constexpr int kDisplayMs = 2500;

    HoverHint(QWidget* control, const QString& text);

    // The hint's own window, in the system's tool tip colours.
    const QLabel& hintWindow() const { return window_; }
    // Started when the mouse enters the control; the hint shows when it runs out.
    const QTimer& restTimer() const { return rest_; }
    // Started when the hint shows; the hint hides when it runs out.
    const QTimer& displayTimer() const { return display_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void hide();

    QWidget* control_;
    QLabel window_;
    QTimer rest_;
    QTimer display_;
};

} // namespace marbete
