#pragma once
// What the window system itself says of a window's place and frame, where Qt's own idea of them
// may lag behind: an X window manager frames a window only after it is mapped, and Qt may have
// asked before it answered. On Windows, Qt's geometry is the system's own, so the Windows side
// says nothing and the window's frame geometry is used. One implementation per window system
// (x11/, win32/), chosen by the build.

#include <QMargins>
#include <QPoint>

#include <optional>

class QWidget;

namespace marbete {

// True when the window system may still move or frame `window` after it is shown, so that its
// placement has to be watched for a moment.
bool windowSystemPlacesLate(const QWidget& window);

// Where the window system has the window's client area now.
std::optional<QPoint> windowSystemClientPosition(const QWidget& window);

// The frame the window manager drew around the window, as it announces it.
std::optional<QMargins> windowSystemFrame(const QWidget& window);

} // namespace marbete
