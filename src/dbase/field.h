#pragma once
// One column of a table as its field descriptor declares it.

#include <cstdint>
#include <string>

namespace marbete::dbase {

// How a search text is turned into a number for a numeric field:
//   SmallInteger  N without decimals, width <= 4
//   Integer       N without decimals, width 5..9; I
//   Float         wider N without decimals; N or F with decimals; B (Visual FoxPro double)
//   Currency      Y
//   NotNumeric    every other type
enum class NumberKind { NotNumeric, SmallInteger, Integer, Float, Currency };

struct Field {
    std::string name; // as stored (bytes of the table's code page, up to 10 characters)
    char type = 'C';  // type letter: C N F L D I Y T B M G P V Q W ...
    int length = 0;   // bytes in the record
    int decimals = 0;
    int offset = 0; // from the start of the record (the deletion flag is byte 0)
    bool nullable = false;
    // Bit of the _NullFlags field that marks this field as null, or -1.
    int nullBit = -1;
    // Bit of the _NullFlags field that says a V/Q field holds fewer bytes than its length, or -1.
    int varLengthBit = -1;

    NumberKind numberKind() const;
    // Text of the table's code page: C, or Visual FoxPro's variable-length V.
    bool isCharacter() const { return type == 'C' || type == 'V'; }
};

// A column for Table::create. Lengths of D, L, I, Y, T, B are implied by the type and may be 0.
struct FieldSpec {
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

} // namespace marbete::dbase
