// Opens a table from arbitrary bytes and reads it as the customer search does: every field of
// every record, a prefix search on each character field and a number search on each numeric
// one, and the positions of the records found. A damaged table must fail with the engine's
// error, never crash or read out of bounds.

#include "core/error.h"
#include "dbase/table.h"

#include <cstddef>
#include <cstdint>

using marbete::dbase::NumberKind;
using marbete::dbase::Table;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Table table = Table::openFromMemory(data, size, "fuzz.dbf");
        const std::size_t fields = table.fields().size();
        for (std::size_t row = 0; row < table.recordCount(); ++row) {
            for (std::size_t field = 0; field < fields; ++field) {
                table.value(row, field);
            }
            table.rowOfRecord(table.recordNumber(row));
        }
        for (std::size_t field = 0; field < fields; ++field) {
            const auto& f = table.fields()[field];
            std::optional<std::size_t> found;
            if (f.isCharacter()) {
                found = table.findPrefix(field, "A");
                table.findPrefix(field, "\xD1");
            } else if (f.numberKind() != NumberKind::NotNumeric) {
                found = table.findNumber(field, std::int64_t{1});
                table.findNumber(field, 1.5);
            }
            if (found) {
                table.identify(*found, field);
            }
        }
        table.fieldIndex("nombre");
    } catch (const marbete::Error&) {
    }
    return 0;
}
