#pragma once
// Byte-to-Unicode tables of the single-byte code pages (generated into codepage_tables.cpp).

namespace marbete::dbase::detail {

struct SingleByteTable {
    int number;
    char32_t chars[256]; // U+FFFD where the code page leaves a byte undefined
};

extern const SingleByteTable kSingleByteTables[];
extern const int kSingleByteTableCount;

} // namespace marbete::dbase::detail
