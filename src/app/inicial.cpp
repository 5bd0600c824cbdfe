#include "app/inicial.h"

#include <clocale>

namespace marbete {

void Inicial(FormatSettings& settings) {
    settings.thousandSeparator = ',';
    settings.decimalSeparator = '.';
    settings.currencyDecimals = 2;
    settings.longTimeFormat = "hh:mm:ss";
}

void ReadUserRegionalSettings() {
    std::setlocale(LC_ALL, "");
    CurrentFormatSettings() = RegionalFormatSettings();
    KeepNumbersInTheCLocale();
}

void KeepNumbersInTheCLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace marbete
