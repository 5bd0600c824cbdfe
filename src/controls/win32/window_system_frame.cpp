#include "controls/window_system_frame.h"

namespace marbete {

// Windows frames a window as it creates it, and Qt reads its geometry from the system.
bool windowSystemPlacesLate(const QWidget&) {
    return false;
}

std::optional<QPoint> windowSystemClientPosition(const QWidget&) {
    return std::nullopt;
}

std::optional<QMargins> windowSystemFrame(const QWidget&) {
    return std::nullopt;
}

} // namespace marbete
