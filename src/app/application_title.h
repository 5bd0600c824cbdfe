#pragma once
// The program sets no title of its own: its title comes from the name of its executable file.

#include <QString>

namespace marbete {

// The file name without its directory, cut at its first "."; every character after the first
// in lower case, the first kept as stored ("runMarbete.EXE" -> "Marbete").
QString applicationTitle(const QString& executablePath);

// The running executable's full path, links resolved (empty when the system does not say).
QString executablePath();

} // namespace marbete
