#pragma once
// The font of the program's windows and their controls: "MS Sans Serif" at 8 points (11 pixels
// at 96 pixels per inch). Where it is not installed, faces of about the same size stand in.

#include <QFont>
#include <QStringList>

namespace marbete {

QFont windowFont();

} // namespace marbete
