#include "dbase/format/layout.h"

#include "core/error.h"
#include "dbase/format/byte_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace marbete::dbase::detail {
namespace {

constexpr std::size_t kTableHeaderSize = 32; // before the field descriptors
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kDBase2HeaderSize = 8;
constexpr std::size_t kDBase2DescriptorSize = 16;
constexpr std::size_t kDBase2MaxFields = 32;
constexpr unsigned char kDescriptorsEnd = 0x0D;

[[noreturn]] void damaged(const std::string& fileName, const std::string& what) {
    throw EDBEngineError("Table " + fileName + " is damaged: " + what + ".");
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

std::optional<Dialect> dialectOf(std::uint8_t version, bool foxProCompanion) {
    switch (version) {
    case 0x02:
        return Dialect::DBase2;
    case 0x03:
        return foxProCompanion ? Dialect::FoxPro2 : Dialect::DBase3;
    case 0x83:
        return Dialect::DBase3;
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x8B:
    case 0xCB:
        return Dialect::DBase4;
    case 0xF5:
    case 0xFB:
        return Dialect::FoxPro2;
    case 0x30:
    case 0x31:
    case 0x32:
        return Dialect::VisualFoxPro;
    default:
        return std::nullopt;
    }
}

std::optional<Date> headerDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    return Date{year, month, day};
}

bool knownType(char type, Dialect dialect) {
    const char* types = dialect == Dialect::VisualFoxPro ? "CNFLDIYTBMGPVQW0" : "CNFLDMGPBIYT0";
    return type != 0 && std::strchr(types, type) != nullptr;
}

std::string fieldName(const unsigned char* p, std::size_t max) {
    std::size_t n = 0;
    while (n < max && p[n] != 0) {
        ++n;
    }
    return std::string(reinterpret_cast<const char*>(p), n);
}

struct RawField {
    Field field;
    unsigned flags = 0;
};

// Where a field descriptor keeps its parts: dBASE II's 16-byte ones and the 32-byte ones of
// every later dialect.
struct DescriptorFormat {
    std::size_t size;
    std::size_t lengthAt;
    std::size_t decimalsAt;
    std::optional<std::size_t> flagsAt;
};
constexpr DescriptorFormat kDBase2Descriptor{kDBase2DescriptorSize, 12, 15, std::nullopt};
constexpr DescriptorFormat kDescriptor{kDescriptorSize, 16, 17, 18};

// The descriptors from `pos` up to their end mark.
std::vector<RawField> readDescriptors(const unsigned char* data, std::size_t pos,
                                      std::size_t headerLength, const DescriptorFormat& format,
                                      const std::string& fileName) {
    std::vector<RawField> raw;
    while (true) {
        if (pos >= headerLength ||
            (data[pos] != kDescriptorsEnd && pos + format.size > headerLength)) {
            damaged(fileName, "no end mark (0x0D) after the field descriptors");
        }
        if (data[pos] == kDescriptorsEnd) {
            return raw;
        }
        const unsigned char* d = data + pos;
        RawField f;
        f.field.name = fieldName(d, 11);
        f.field.type = static_cast<char>(d[11]);
        f.field.length = d[format.lengthAt];
        f.field.decimals = d[format.decimalsAt];
        f.flags = format.flagsAt ? d[*format.flagsAt] : 0;
        raw.push_back(std::move(f));
        pos += format.size;
    }
}

// Clipper and FoxPro 2 keep character fields over 255 bytes with the high byte of the length in
// the decimals byte, while spreadsheet exports put a plain decimal count there. The lengths that
// add up to the header's record length tell which: the plain ones first.
void widenLongCharacterFields(std::vector<RawField>& raw, std::size_t recordLength) {
    std::size_t plain = 1; // the deletion flag
    for (const auto& f : raw) {
        plain += static_cast<std::size_t>(f.field.length);
    }
    for (auto& f : raw) {
        if (f.field.type == 'C') {
            if (plain != recordLength) {
                f.field.length += f.field.decimals * 256;
            }
            f.field.decimals = 0;
        }
    }
}

// Each field's length, offset and null-flag bits, and the record length check.
void placeFields(Layout& layout, std::vector<RawField>& raw, const std::string& fileName) {
    if (raw.empty()) {
        damaged(fileName, "it declares no fields");
    }
    std::size_t offset = 1; // the deletion flag
    int nextBit = 0;
    // Some writers mark fields nullable without adding the _NullFlags field: nothing can then
    // be null, and the marks are ignored.
    const bool hasNullFlags =
        std::any_of(raw.begin(), raw.end(), [](const RawField& f) { return f.field.type == '0'; });
    for (std::size_t i = 0; i < raw.size(); ++i) {
        Field& field = raw[i].field;
        const unsigned flags = raw[i].flags;
        if (field.name.empty()) {
            damaged(fileName, "field " + std::to_string(i + 1) + " has no name");
        }
        if (!knownType(field.type, layout.dialect)) {
            damaged(fileName, "field " + field.name + " has the unknown type " +
                                  hexByte(static_cast<unsigned char>(field.type)));
        }
        if (field.length == 0) {
            damaged(fileName, "field " + field.name + " has length 0");
        }
        field.offset = static_cast<int>(offset);
        offset += static_cast<std::size_t>(field.length);
        if (offset > layout.recordLength) {
            damaged(fileName, "field " + field.name + " ends at byte " + std::to_string(offset) +
                                  ", past the record length " +
                                  std::to_string(layout.recordLength));
        }
        if (field.type == '0') {
            continue;
        }
        if (layout.dialect != Dialect::VisualFoxPro || !hasNullFlags) {
            continue;
        }
        // Bits go to the fields in their order, and only to the fields that need one: a V or Q
        // field's "shorter than its length" bit first, then the null bit of a nullable field.
        if (field.type == 'V' || field.type == 'Q') {
            field.varLengthBit = nextBit++;
        }
        if (flags & 0x02) {
            field.nullable = true;
            field.nullBit = nextBit++;
        }
    }
    if (offset != layout.recordLength) {
        damaged(fileName, "the record length " + std::to_string(layout.recordLength) +
                              " disagrees with the fields, which take " + std::to_string(offset) +
                              " bytes");
    }
    for (auto& [field, flags] : raw) {
        if (field.type == '0') {
            if (layout.nullFlagsOffset < 0) {
                layout.nullFlagsOffset = field.offset;
                layout.nullFlagsLength = field.length;
            }
            continue;
        }
        layout.fields.push_back(std::move(field));
    }
    if (layout.fields.empty()) {
        damaged(fileName, "it declares no fields");
    }
    if (nextBit > layout.nullFlagsLength * 8) {
        damaged(fileName, "its null flags are shorter than its nullable fields need");
    }
}

Layout readDBase2(const unsigned char* data, std::size_t size, const std::string& fileName) {
    Layout layout;
    layout.version = data[0];
    layout.dialect = Dialect::DBase2;
    layout.headerRecordCount = le16(data + 1);
    layout.lastUpdate = headerDate(1900 + data[5], data[3], data[4]);
    layout.recordLength = le16(data + 6);
    // The descriptor area always has room for 32 fields, and its end mark byte follows it.
    layout.headerLength = kDBase2HeaderSize + kDBase2MaxFields * kDBase2DescriptorSize + 1;
    if (size < layout.headerLength) {
        damaged(fileName, "the header needs " + std::to_string(layout.headerLength) +
                              " bytes but the file holds " + std::to_string(size));
    }
    std::vector<RawField> raw =
        readDescriptors(data, kDBase2HeaderSize, layout.headerLength, kDBase2Descriptor, fileName);
    placeFields(layout, raw, fileName);
    return layout;
}

} // namespace

Layout readLayout(const unsigned char* data, std::size_t size, const std::string& fileName,
                  bool foxProCompanion) {
    if (size < kDBase2HeaderSize || (data[0] != 0x02 && size < kTableHeaderSize)) {
        damaged(fileName,
                "the file is " + std::to_string(size) + " bytes long, shorter than a table header");
    }
    auto dialect = dialectOf(data[0], foxProCompanion);
    if (!dialect) {
        if (data[0] == 0x04 || data[0] == 0x8C) {
            throw EDBEngineError("Table " + fileName + " is a dBASE 7 table (version byte " +
                                 hexByte(data[0]) + "), which this program cannot read.");
        }
        throw EDBEngineError("Table " + fileName +
                             " is not a dBASE or FoxPro table (version byte " + hexByte(data[0]) +
                             ").");
    }
    if (*dialect == Dialect::DBase2) {
        return readDBase2(data, size, fileName);
    }
    Layout layout;
    layout.version = data[0];
    layout.dialect = *dialect;
    layout.lastUpdate = headerDate(1900 + data[1], data[2], data[3]);
    layout.headerRecordCount = le32(data + 4);
    layout.headerLength = le16(data + 8);
    layout.recordLength = le16(data + 10);
    layout.tableFlags = data[28];
    layout.languageDriver = data[29];
    if (layout.headerLength < kTableHeaderSize + 1) {
        damaged(fileName, "the header declares " + std::to_string(layout.headerLength) +
                              " bytes, too few for any field");
    }
    if (layout.headerLength > size) {
        damaged(fileName, "the header declares " + std::to_string(layout.headerLength) +
                              " bytes but the file holds only " + std::to_string(size));
    }
    std::vector<RawField> raw =
        readDescriptors(data, kTableHeaderSize, layout.headerLength, kDescriptor, fileName);
    if (layout.dialect != Dialect::VisualFoxPro) {
        widenLongCharacterFields(raw, layout.recordLength);
    }
    if (layout.recordLength == 0) {
        damaged(fileName, "the record length is 0");
    }
    placeFields(layout, raw, fileName);
    return layout;
}

std::uint32_t headerRecordCount(const Layout& layout, const unsigned char* data) {
    return layout.dialect == Dialect::DBase2 ? le16(data + 1) : le32(data + 4);
}

std::size_t recordsHeld(const Layout& layout, std::uint32_t headerCount, std::size_t fileSize) {
    if (fileSize <= layout.headerLength) {
        return 0;
    }
    std::size_t fit = (fileSize - layout.headerLength) / layout.recordLength;
    return headerCount < fit ? headerCount : fit;
}

void requireRecordsPromised(const Layout& layout, std::size_t fileSize,
                            const std::string& fileName) {
    const std::size_t held = recordsHeld(layout, layout.headerRecordCount, fileSize);
    if (held < layout.headerRecordCount) {
        damaged(fileName, "its header promises " + std::to_string(layout.headerRecordCount) +
                              (layout.headerRecordCount == 1 ? " record" : " records") +
                              " but the file holds only " + std::to_string(held));
    }
}

} // namespace marbete::dbase::detail
