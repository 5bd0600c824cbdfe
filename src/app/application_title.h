#pragma once
// The program sets no title of its own: its title comes from the name of its executable file.

#include "app/program_file.h"

#include <QString>

namespace marbete {

// The file name without its directory, cut at its first "."; every character after the first
// in lower case, the first kept as stored ("runMarbete.EXE" -> "Marbete").
QString applicationTitle(const QString& executablePath);

} // namespace marbete
