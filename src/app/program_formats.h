#pragma once
// The program's own number and time formats, written once at start-up over the user's regional
// ones: "," groups thousands, "." separates decimals, currency amounts have two decimals, and the
// long time form is "hh:mm:ss". Every other setting keeps the user's value.

#include "core/format_settings.h"

namespace marbete {

void applyProgramFormats(FormatSettings& settings);

// Takes the user's locale from the environment (setlocale(LC_ALL, "")) and reads the format
// settings from it, all of them, over whatever the process held.
void readUserRegionalSettings();

// The C library's own number conversions (printf, strtod) stay in the C locale: the table engine
// and the print files write numbers with them, and a decimal comma there would corrupt the
// customer table or a print job. The user's separators live in the format settings instead.
void keepNumbersInTheCLocale();

} // namespace marbete
