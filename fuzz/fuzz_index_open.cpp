// Reads a production index from arbitrary bytes as a search does: the first byte picks the
// format (even: .cdx, odd: .mdx), the rest is the file. Every tag is read, the tag a search on
// each field would take is chosen, and each tag is sought and walked for a while. A damaged
// index must fail with the engine's error, never crash, read out of bounds or loop for ever.

#include "core/error.h"
#include "dbase/index/production_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using marbete::dbase::Field;
using marbete::dbase::IndexFormat;
using marbete::dbase::ProductionIndex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const IndexFormat format = data[0] % 2 == 0 ? IndexFormat::FoxProCdx : IndexFormat::DBase4Mdx;
    static const std::vector<Field> fields = {
        {"NOMBRE", 'C', 20, 0, 1},    {"CLIENTE", 'N', 8, 0, 21}, {"CONTACT_ID", 'I', 4, 0, 29},
        {"KEY_NAME", 'C', 50, 0, 33}, {"TEST1", 'C', 50, 0, 83},  {"TEST2", 'N', 10, 0, 133}};
    try {
        ProductionIndex index =
            ProductionIndex::openFromMemory(data + 1, size - 1, "fuzz.idx", format, fields);
        for (const Field& field : fields) {
            if (const auto* tag = index.tagForSearch(field.name)) {
                try {
                    index.findFirst(*tag, field.type == 'C' ? "A" : "1");
                } catch (const marbete::EVariantError&) {
                }
            }
        }
        for (const auto& tag : index.tags()) {
            try {
                auto cursor = index.seekFirstAtLeast(tag, "");
                for (int i = 0; i < 4096 && cursor->next(); ++i) {
                }
            } catch (const marbete::EDBEngineError&) {
            }
        }
    } catch (const marbete::Error&) {
    }
    return 0;
}
