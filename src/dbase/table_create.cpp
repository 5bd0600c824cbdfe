// New tables. The file is written whole under a temporary name and then linked into place, so
// that no reader ever sees half a header and an existing table is never overwritten by accident.

#include "dbase/table.h"

#include "core/error.h"
#include "dbase/format/codepage.h"
#include "dbase/format/layout.h"
#include "dbase/format/value_codec.h"
#include "dbase/storage/local_date.h"
#include "dbase/storage/new_file.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace marbete::dbase {
namespace {

constexpr std::size_t kBacklinkSize = 263; // Visual FoxPro's database container path
// The record length goes into two header bytes, and 65535 (FF FF) is the largest number they hold.
constexpr std::size_t kMaxRecordLength = 65535;

// Versions 0x30 to 0x32 are treated alike: they allow the types I, Y, T and B, add the 263-byte
// area to the header and store field offsets.
bool isVisualFoxPro(std::uint8_t version) {
    return version >= 0x30 && version <= 0x32;
}

// The reason is a clause without a full stop, since one is added here. Code after a call relies on
// this not returning.
[[noreturn]] void refuse(const std::string& fileName, const std::string& why) {
    throw EDBEngineError("Table " + fileName + " cannot be created: " + why + ".");
}

// Changes only a to z ('a' 97 becomes 'A' 65), so the result does not depend on the locale.
std::string upper(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return out;
}

// The length a type implies, or 0 when the caller gives it.
int impliedLength(char type) {
    switch (type) {
    case 'L':
        return 1;
    case 'D':
        return 8;
    case 'I':
        return 4;
    case 'Y':
    case 'T':
    case 'B':
        return 8;
    default:
        return 0;
    }
}

// Returns a copy with length and decimals filled in, or throws through refuse(). A D column with
// length 0 comes back with length 8; one with length 10 is refused. headerBytes() relies on these
// limits and does not test them again.
FieldSpec checked(const FieldSpec& column, std::uint8_t version, const std::string& fileName) {
    FieldSpec f = column;
    const std::string what = "field " + (f.name.empty() ? std::string("(no name)") : f.name);
    if (f.name.empty() || f.name.size() > 10) {
        refuse(fileName, what + " needs a name of 1 to 10 characters");
    }
    for (char c : f.name) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            refuse(fileName, what + " may only use letters, digits and \"_\" in its name");
        }
    }
    const char* types = isVisualFoxPro(version) ? "CNFLDIYTB" : "CNFLD";
    // strchr also matches the zero that ends the list, so a type of 0 has to be caught first.
    if (f.type == 0 || std::strchr(types, f.type) == nullptr) {
        refuse(fileName, what + " has a type this kind of table cannot hold");
    }
    if (int implied = impliedLength(f.type)) {
        if (f.length != 0 && f.length != implied) {
            refuse(fileName, what + " must be " + std::to_string(implied) + " bytes long");
        }
        f.length = implied;
        f.decimals = f.type == 'Y' ? 4 : 0;
    }
    int maxLength = f.type == 'C' ? 254 : 20;
    if (f.length < 1 || f.length > maxLength) {
        refuse(fileName, what + " must be 1 to " + std::to_string(maxLength) + " bytes long");
    }
    // Decimals need room for the point and a digit before it: length 5 allows 3, as in 9.999.
    // Testing for more than 0 first keeps length 1 without decimals valid, since 0 is greater than
    // 1 - 2.
    if ((f.type == 'N' || f.type == 'F') &&
        (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))) {
        refuse(fileName, what + " has more decimals than its length allows");
    }
    if (f.type == 'C' && f.decimals != 0) {
        refuse(fileName, what + " is a character field and has no decimals");
    }
    return f;
}

// Two fields give a header of 32 + 64 + 1 = 97 bytes, or 360 for Visual FoxPro. The vector is one
// byte longer, for the end marker that writeTable() takes off again.
std::vector<unsigned char> headerBytes(const std::vector<FieldSpec>& fields,
                                       const CreateOptions& options, std::uint8_t driver) {
    const bool vfp = isVisualFoxPro(options.version);
    const std::size_t headerLength = 32 + 32 * fields.size() + 1 + (vfp ? kBacklinkSize : 0);
    std::size_t recordLength = 1;
    for (const auto& f : fields) {
        recordLength += static_cast<std::size_t>(f.length);
    }
    // Bytes not set below must be zero, among them the record count at 4 to 7, which writeTable()
    // fills in at the end.
    std::vector<unsigned char> h(headerLength + 1, 0);
    const detail::LocalDate today = detail::localDateToday();
    h[0] = options.version;
    h[1] = static_cast<unsigned char>((today.year - 1900) % 256);
    h[2] = static_cast<unsigned char>(today.month);
    h[3] = static_cast<unsigned char>(today.day);
    // Low byte first: a header of 360 bytes (0x0168) is stored as 68 01.
    h[8] = static_cast<unsigned char>(headerLength);
    h[9] = static_cast<unsigned char>(headerLength >> 8);
    h[10] = static_cast<unsigned char>(recordLength);
    h[11] = static_cast<unsigned char>(recordLength >> 8);
    h[29] = driver;
    std::size_t offset = 1;
    unsigned char* d = h.data() + 32;
    for (const auto& f : fields) {
        std::string name = upper(f.name);
        // Names have at most 10 bytes, so at least one zero stays between the name and the type at
        // d[11].
        std::memcpy(d, name.data(), name.size());
        d[11] = static_cast<unsigned char>(f.type);
        // Offsets start at 1, after the record's deletion flag; if the first field is 10 bytes
        // long, the next is at 11.
        if (vfp) {
            for (int i = 0; i < 4; ++i) {
                d[12 + i] = static_cast<unsigned char>(offset >> (8 * i));
            }
        }
        d[16] = static_cast<unsigned char>(f.length);
        d[17] = static_cast<unsigned char>(f.decimals);
        offset += static_cast<std::size_t>(f.length);
        d += 32;
    }
    *d = 0x0D;
    h[headerLength] = 0x1A; // no records yet: the end marker follows the header
    return h;
}

// Writes the header, then the records `next` gives, a megabyte at a time, then the count.
void writeTable(detail::NewFile& file, std::vector<unsigned char> header,
                const Table::RecordSource& next, const std::string& fileName) {
    header.pop_back(); // the end marker goes after the records
    file.append(header.data(), header.size());
    // The layout is read back from the header just written, so values are encoded by what the file
    // itself says.
    auto layout = detail::readLayout(header.data(), header.size(), fileName, false);
    const CodePage& codePage =
        CodePage::get(CodePage::numberForLanguageDriver(layout.languageDriver));
    detail::CodecContext context{layout, codePage, std::nullopt};
    std::vector<Value> values;
    std::vector<unsigned char> buffer;
    std::vector<unsigned char> record(layout.recordLength);
    std::uint32_t count = 0;
    while (true) {
        values.assign(layout.fields.size(), NoValue{});
        if (!next(values)) {
            break;
        }
        // The source gets the vector by reference and can resize it; a longer one would index past
        // layout.fields below.
        if (values.size() != layout.fields.size()) {
            refuse(fileName, "a record has " + std::to_string(values.size()) + " values for " +
                                 std::to_string(layout.fields.size()) + " fields");
        }
        // One record buffer serves every row, so it is blanked before the new values go in.
        detail::blankRecord(layout, record.data());
        for (std::size_t f = 0; f < values.size(); ++f) {
            detail::encodeValue(layout.fields[f], values[f], record.data(), context, fileName);
        }
        buffer.insert(buffer.end(), record.begin(), record.end());
        if (buffer.size() >= (1u << 20)) {
            file.append(buffer.data(), buffer.size());
            buffer.clear();
        }
        ++count;
    }
    // The last partial buffer goes out here; with no records it holds just the end marker.
    buffer.push_back(0x1A);
    file.append(buffer.data(), buffer.size());
    unsigned char countBytes[4];
    // The count is known only once the source has ended. 258 records are stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) {
        countBytes[i] = static_cast<unsigned char>(count >> (8 * i));
    }
    file.writeAt(4, countBytes, sizeof countBytes);
}

} // namespace

std::vector<int> Table::codePagesForCreate() {
    return {437, 850, 852, 865, 866, 1250, 1251, 1252};
}

void Table::create(const std::filesystem::path& path, const std::vector<FieldSpec>& columns,
                   const CreateOptions& options) {
    // A source that ends at once gives a table without records.
    create(path, columns, options, [](std::vector<Value>&) { return false; });
}

void Table::create(const std::filesystem::path& path, const std::vector<FieldSpec>& columns,
                   const CreateOptions& options, const RecordSource& next) {
    const std::string fileName = path.string();
    if (options.version != 0x03 && !isVisualFoxPro(options.version)) {
        refuse(fileName, "only dBASE III (0x03) and Visual FoxPro (0x30) tables can be created");
    }
    auto pages = codePagesForCreate();
    auto driver = CodePage::languageDriverFor(options.codePage);
    // The page must be on the list and also have a language driver, because *driver is written to
    // the header below.
    if (std::find(pages.begin(), pages.end(), options.codePage) == pages.end() || !driver) {
        refuse(fileName, "code page " + std::to_string(options.codePage) + " is not offered");
    }
    if (columns.empty() || columns.size() > 254) {
        refuse(fileName, "a table needs 1 to 254 fields");
    }
    std::vector<FieldSpec> fields;
    std::set<std::string> names;
    std::size_t recordLength = 1;
    for (const auto& column : columns) {
        fields.push_back(checked(column, options.version, fileName));
        // Names are compared in upper case, as the header stores them, so "Name" and "NAME" clash.
        if (!names.insert(upper(column.name)).second) {
            refuse(fileName, "two fields are called " + upper(column.name));
        }
        recordLength += static_cast<std::size_t>(fields.back().length);
    }
    if (recordLength > kMaxRecordLength) {
        refuse(fileName, "its records would be longer than 65535 bytes");
    }
    detail::NewFile file(path, fileName);
    writeTable(file, headerBytes(fields, options, *driver), next, fileName);
    // Comes last, after the count is written; an exception from the source or the encoding leaves
    // before this step.
    file.place(options.replaceExisting);
}

} // namespace marbete::dbase
