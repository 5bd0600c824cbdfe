#pragma once
// The program icon MAINICON: a white label tag on a string, with lines of text. At 32 x 32 (its
// own size) and below it uses the 16 colours of the classic palette; larger drawings, for the
// desktop's menus, are smooth.

#include <QIcon>
#include <QImage>
#include <QString>
#include <QVector>

namespace marbete {

// The 16 colours of the classic palette; the icon's opaque pixels use only these.
const QVector<QRgb>& sixteenColourPalette();

// The icon drawn at `size` x `size` pixels, transparent around the tag.
QImage drawProgramIcon(int size);

// MAINICON: 32 x 32, an indexed image of the 16 colours plus a transparent entry.
QImage mainIcon();

// MAINICON together with larger drawings, for windows and the taskbar.
QIcon programIcon();

// Writes <directory>/<size>x<size>/apps/marbete.png, as the desktop's icon theme lays them out.
// Fails with EOSError naming the file.
void exportProgramIcon(const QString& directory, int size);

} // namespace marbete
