#pragma once
// The exit button's picture: an open door. Like a speed button's glyph it is one 32 x 16 bitmap
// holding two 16 x 16 images side by side, the normal one and the disabled one, and the colour of
// its bottom-left pixel (olive) is drawn transparent.

#include <QColor>
#include <QIcon>
#include <QImage>

namespace marbete {

inline constexpr QRgb kExitButtonTransparent = qRgb(128, 128, 0);

// The bitmap as drawn, olive where the button's face shows through.
QImage exitButtonBitmap();

// The two images with olive made transparent: Normal for the usable button, Disabled for the
// greyed one.
QIcon exitButtonIcon();

} // namespace marbete
