#include "label/exit_button_picture.h"

#include <QPixmap>

namespace marbete {
namespace {

constexpr int kSide = 16;

// The door seen from inside the room: the frame on the right around a lit doorway, the leaf
// swung open towards the viewer on the left, so its free edge looks taller than its hinge.
// o olive (transparent), k black, y yellow, r dark red, c cyan.
constexpr const char* kOpenDoor[kSide] = {
    "ookkkkoooooooooo", "ookcrrkkkkkkkkko", "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko",
    "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko",
    "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko",
    "ookrrrrkyyyyyyko", "ookrrrrkyyyyyyko", "ookrrrkkkkkkkkko", "ookkkkoooooooooo",
};

QRgb colourOf(char code) {
    switch (code) {
    case 'k':
        return qRgb(0, 0, 0);
    case 'y':
        return qRgb(255, 255, 0);
    case 'r':
        return qRgb(128, 0, 0);
    case 'c':
        return qRgb(0, 255, 255);
    default:
        return kExitButtonTransparent;
    }
}

void drawNormal(QImage& bitmap) {
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            bitmap.setPixel(x, y, colourOf(kOpenDoor[y][x]));
        }
    }
}

// The disabled image keeps only the door's outline, engraved: grey lines with a white copy one
// pixel down and to the right, as greyed glyphs look on a button face.
void drawDisabled(QImage& bitmap) {
    const auto outline = [](int x, int y) { return kOpenDoor[y][x] == 'k'; };
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (outline(x, y) && x + 1 < kSide && y + 1 < kSide) {
                bitmap.setPixel(kSide + x + 1, y + 1, qRgb(255, 255, 255));
            }
        }
    }
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (outline(x, y)) {
                bitmap.setPixel(kSide + x, y, qRgb(128, 128, 128));
            }
        }
    }
}

QPixmap withTransparency(const QImage& image, QRgb transparent) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        for (int x = 0; x < copy.width(); ++x) {
            if (copy.pixel(x, y) == transparent) {
                copy.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return QPixmap::fromImage(copy);
}

} // namespace

QImage exitButtonBitmap() {
    QImage bitmap(2 * kSide, kSide, QImage::Format_RGB32);
    bitmap.fill(kExitButtonTransparent);
    drawNormal(bitmap);
    drawDisabled(bitmap);
    return bitmap;
}

QIcon exitButtonIcon() {
    const QImage bitmap = exitButtonBitmap();
    // One transparent colour for both halves: the whole bitmap's bottom-left pixel.
    const QRgb transparent = bitmap.pixel(0, kSide - 1);
    QIcon icon;
    icon.addPixmap(withTransparency(bitmap.copy(0, 0, kSide, kSide), transparent), QIcon::Normal);
    icon.addPixmap(withTransparency(bitmap.copy(kSide, 0, kSide, kSide), transparent),
                   QIcon::Disabled);
    return icon;
}

} // namespace marbete
