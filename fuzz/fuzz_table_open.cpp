// Opens a table from arbitrary bytes and reads it as the customer search does: every field of
// the first records, a prefix search on each character field and a number search on each
// numeric one. A damaged table must fail with the engine's error, never crash or read out of
// bounds.

#include "core/error.h"
#include "dbase/table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using marbete::dbase::NumberKind;
using marbete::dbase::Table;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Table table = Table::openFromMemory(data, size, "fuzz.dbf");
        const std::size_t rows = std::min<std::size_t>(table.recordCount(), 64);
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t field = 0; field < table.fields().size(); ++field) {
                table.value(row, field);
            }
            table.recordNumber(row);
        }
        for (std::size_t field = 0; field < table.fields().size(); ++field) {
            const auto& f = table.fields()[field];
            if (f.isCharacter()) {
                table.findPrefix(field, "A");
                table.findPrefix(field, "\xD1");
            } else if (f.numberKind() != NumberKind::NotNumeric) {
                table.findNumber(field, std::int64_t{1});
                table.findNumber(field, 1.5);
            }
        }
        table.fieldIndex("nombre");
    } catch (const marbete::Error&) {
    }
    return 0;
}
