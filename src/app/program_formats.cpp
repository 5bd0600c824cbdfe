#include "app/program_formats.h"

#include <clocale>

namespace marbete {

void applyProgramFormats(FormatSettings& settings) {
    settings.thousandSeparator = ',';
    settings.decimalSeparator = '.';
    settings.currencyDecimals = 2;
    settings.longTimeFormat = "hh:mm:ss";
}

void readUserRegionalSettings() {
    std::setlocale(LC_ALL, "");
    currentFormatSettings() = regionalFormatSettings();
    keepNumbersInTheCLocale();
}

void keepNumbersInTheCLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace marbete
