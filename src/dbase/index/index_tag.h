#pragma once
// One tag of a production index (.cdx or .mdx) as its header describes it, plus what the engine
// derives from the table's fields: the key's type and whether it is built on plain fields.

#include <cstdint>
#include <string>

namespace marbete::dbase {

enum class IndexFormat {
    FoxProCdx, // FoxPro 2.x / Visual FoxPro compact compound index
    DBase4Mdx, // dBASE IV multiple index
};

// FoxPro keys are either raw bytes (MACHINE) or the weights of a collating sequence such as
// GENERAL, which folds letter case. dBASE IV keys are always raw bytes.
enum class KeyCollation { Machine, Sequence };

// How a tag's key bytes are laid out and compared.
enum class KeyEncoding {
    Text,            // raw bytes, padded with blanks, compared byte by byte
    FoxProDouble,    // 8 bytes: big-endian IEEE double, sign bit flipped or all bits inverted
    FoxProInteger,   // 4 bytes: big-endian int32 with the sign bit flipped
    DBaseBcd,        // 12 bytes: dBASE IV's decimal form, compared by value
    DBaseJulianDate, // 8 bytes: little-endian double holding the Julian day
    Unknown,         // a key the engine cannot encode a search for (expressions, other types)
};

struct IndexTag {
    std::string name;          // as stored, e.g. "NOMBRE"
    std::string keyExpression; // as stored, e.g. "NOMBRE" or "UPPER(NOMBRE)"
    std::string forExpression; // empty when the tag has no FOR filter
    bool unique = false;
    bool descending = false;
    KeyCollation collation = KeyCollation::Machine;
    std::string collationName; // FoxPro's sequence name when not MACHINE, e.g. "GENERAL"
    char keyType = '?';        // C (character), N (numeric), D (date), I (integer), ? (unknown)
    int keyLength = 0;
    KeyEncoding encoding = KeyEncoding::Unknown;

    // The header's option bits as stored: a .cdx tag's options (0x01 unique, 0x04 candidate,
    // 0x08 FOR), a .mdx tag's key format (0x08 descending, 0x40 unique).
    unsigned options = 0;

    // Where the tag lives in its file: the header's offset and the root page's offset.
    std::uint64_t headerOffset = 0;
    std::uint64_t rootOffset = 0;

    bool hasFilter() const { return !forExpression.empty(); }
    // FoxPro MACHINE keys and every dBASE key compare letter case; a collating sequence folds it.
    bool comparesLetterCase() const { return collation == KeyCollation::Machine; }
};

} // namespace marbete::dbase
