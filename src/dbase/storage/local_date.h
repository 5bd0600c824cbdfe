#pragma once
// Today's date where the user is: the date a table's header and an index's header are stamped
// with. The system's calendar call differs between systems; the stamp does not.

namespace marbete::dbase::detail {

struct LocalDate {
    int year = 0;  // e.g. 2026
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
};

LocalDate localDateToday();

} // namespace marbete::dbase::detail
