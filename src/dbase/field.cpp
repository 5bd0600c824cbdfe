#include "dbase/field.h"

namespace marbete::dbase {

NumberKind Field::numberKind() const {
    switch (type) {
    case 'N':
        if (decimals > 0 || length > 9) {
            return NumberKind::Float;
        }
        return length <= 4 ? NumberKind::SmallInteger : NumberKind::Integer;
    case 'F':
    case 'B':
        return NumberKind::Float;
    case 'I':
        return NumberKind::Integer;
    case 'Y':
        return NumberKind::Currency;
    default:
        return NumberKind::NotNumeric;
    }
}

} // namespace marbete::dbase
