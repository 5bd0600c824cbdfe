#pragma once
// The header and field descriptors of a table file, checked against the file's length before
// anything else reads the file.

#include "dbase/dialect.h"
#include "dbase/field.h"
#include "dbase/value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marbete::dbase::detail {

// The first bytes of every table's header: version, date of the last update, record count.
constexpr std::size_t kHeaderPrefixLength = 8;

struct Layout {
    std::uint8_t version = 0;
    Dialect dialect = Dialect::DBase3;
    std::uint8_t languageDriver = 0;
    std::uint8_t tableFlags = 0; // byte 28: 0x01 production index (.mdx/.cdx)
    std::optional<Date> lastUpdate;
    std::uint32_t headerRecordCount = 0;
    std::size_t headerLength = 0; // where the first record starts
    std::size_t recordLength = 0;
    std::vector<Field> fields; // without _NullFlags
    int nullFlagsOffset = -1;
    int nullFlagsLength = 0;

    // Visual FoxPro keeps memo block numbers as 4-byte integers; others as 10 digits.
    bool binaryMemoPointers() const { return dialect == Dialect::VisualFoxPro; }
    bool declaresProductionIndex() const {
        return dialect != Dialect::DBase2 && (tableFlags & 0x01) != 0;
    }
};

// Parses and checks the header. `foxProCompanion`: a .fpt or .cdx lies beside the file, which
// makes a 0x03 table a FoxPro one. Throws EDBEngineError naming `fileName`.
Layout readLayout(const unsigned char* data, std::size_t size, const std::string& fileName,
                  bool foxProCompanion);

// The record count the header declares now (`data` holds at least the first 8 bytes).
std::uint32_t headerRecordCount(const Layout& layout, const unsigned char* data);

// Records the file holds: the header's count, but never more than its length holds.
std::size_t recordsHeld(const Layout& layout, std::uint32_t headerCount, std::size_t fileSize);

// Throws EDBEngineError naming `fileName` when the file holds fewer whole records than its header
// promises: a copy that stopped or a disk that filled, whose missing records nothing else tells.
void requireRecordsPromised(const Layout& layout, std::size_t fileSize,
                            const std::string& fileName);

} // namespace marbete::dbase::detail
