// Today's date on Windows.

#include "dbase/storage/local_date.h"

#include <ctime>

namespace marbete::dbase::detail {

LocalDate localDateToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_s(&local, &now);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace marbete::dbase::detail
