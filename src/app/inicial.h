#pragma once
// The program's own number and time formats, written once at start-up over the user's regional
// ones: "," groups thousands, "." separates decimals, currency amounts have two decimals, and the
// long time form is "hh:mm:ss". Every other setting keeps the user's value.

#include "core/format_settings.h"

namespace marbete {

void Inicial(FormatSettings& settings);

// Takes the user's locale from the environment (setlocale(LC_ALL, "")) and reads the format
// settings from it, all of them, over whatever the process held.
void ReadUserRegionalSettings();

} // namespace marbete
