#include "dbase/format/codepage.h"

#include "core/cp1252.h"
#include "core/utf8.h"
#include "dbase/format/codepage_tables.h"

#include <charconv>
#include <map>
#include <memory>
#include <mutex>

namespace marbete::dbase {
namespace {

struct DriverEntry {
    std::uint8_t driver;
    int codePage;
};

// Language driver bytes of dBASE IV, FoxPro and Visual FoxPro. The first entry of a code page is
// the one written by create().
constexpr DriverEntry kDrivers[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},
    {0x0A, 850},   {0x0B, 437},   {0x0D, 437},  {0x0E, 850},   {0x0F, 437},  {0x10, 850},
    {0x11, 437},   {0x12, 850},   {0x13, 932},  {0x14, 850},   {0x15, 437},  {0x16, 850},
    {0x17, 865},   {0x18, 437},   {0x19, 437},  {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},   {0x1F, 852},   {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},
    {0x26, 866},   {0x37, 850},   {0x40, 852},  {0x4D, 936},   {0x4E, 949},  {0x4F, 950},
    {0x50, 874},   {0x57, 1252},  {0x58, 1252}, {0x59, 1252},  {0x64, 852},  {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x68, 895},  {0x69, 620},   {0x6A, 737},  {0x6B, 857},
    {0x6C, 863},   {0x78, 950},   {0x79, 949},  {0x7A, 936},   {0x7B, 932},  {0x7C, 874},
    {0x7D, 1255},  {0x7E, 1256},  {0x86, 737},  {0x87, 852},   {0x88, 857},  {0x96, 10007},
    {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251},  {0xCA, 1254}, {0xCB, 1253},
    {0xCC, 1257},  {0xF0, 65001},
};

constexpr int kUtf8 = 65001;
constexpr int kLatin1 = 28591; // ISO-8859-1: each byte is the Unicode character of that number
constexpr char32_t kUndefined = 0xFFFD;

const char32_t* tableFor(int number) {
    for (int i = 0; i < detail::kSingleByteTableCount; ++i) {
        if (detail::kSingleByteTables[i].number == number) {
            return detail::kSingleByteTables[i].chars;
        }
    }
    return nullptr;
}

char32_t charOf(int number, unsigned char byte) {
    if (number == 1252) {
        return cp1252::toUnicode(byte);
    }
    if (const char32_t* table = tableFor(number)) {
        return table[byte];
    }
    if (number == kLatin1) {
        return byte;
    }
    return byte < 0x80 ? char32_t(byte) : kUndefined;
}

// One UTF-8 character of a stored text; an invalid sequence yields U+FFFD.
char32_t nextUtf8(std::string_view in, std::size_t& pos) {
    return utf8::next(in, pos).value_or(kUndefined);
}

} // namespace

int CodePage::numberForLanguageDriver(std::uint8_t driver) {
    if (driver == 0) {
        return 1252;
    }
    for (const auto& entry : kDrivers) {
        if (entry.driver == driver) {
            return entry.codePage;
        }
    }
    return 1252;
}

std::optional<std::uint8_t> CodePage::languageDriverFor(int number) {
    for (const auto& entry : kDrivers) {
        if (entry.codePage == number) {
            return entry.driver;
        }
    }
    return std::nullopt;
}

const CodePage& CodePage::get(int number) {
    // Tables are few and live for the whole process; built on first use.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CodePage>> pages;
    std::lock_guard lock(mutex);
    auto& page = pages[number];
    if (!page) {
        page.reset(new CodePage(number));
    }
    return *page;
}

CodePage::CodePage(int number) : number_(number), utf8_(number == kUtf8) {
    from1252_.fill(-1);
    for (int b = 0; b < 256; ++b) {
        char32_t ch = utf8_ ? char32_t(b) : charOf(number, static_cast<unsigned char>(b));
        auto in1252 = ch == kUndefined ? std::nullopt : cp1252::fromUnicode(ch);
        to1252_[b] = in1252 ? *in1252 : '?';
    }
    // Built the other way round so that the first byte of a character wins in code pages that
    // repeat one.
    for (int b = 255; b >= 0; --b) {
        if (utf8_) {
            break;
        }
        char32_t ch = charOf(number, static_cast<unsigned char>(b));
        if (ch == kUndefined) {
            continue;
        }
        if (auto in1252 = cp1252::fromUnicode(ch)) {
            from1252_[*in1252] = static_cast<std::int16_t>(b);
        }
    }
}

std::string CodePage::toCp1252(std::string_view stored) const {
    std::string out;
    appendCp1252(out, stored);
    return out;
}

void CodePage::appendCp1252(std::string& out, std::string_view stored) const {
    if (!utf8_) {
        out.reserve(out.size() + stored.size());
        for (char c : stored) {
            out += static_cast<char>(to1252_[static_cast<unsigned char>(c)]);
        }
        return;
    }
    for (std::size_t pos = 0; pos < stored.size();) {
        char32_t ch = nextUtf8(stored, pos);
        auto in1252 = ch == kUndefined ? std::nullopt : cp1252::fromUnicode(ch);
        out += in1252 ? static_cast<char>(*in1252) : '?';
    }
}

std::optional<std::string> CodePage::fromCp1252(std::string_view text) const {
    return convertFromCp1252(text);
}

// A character the table's code page lacks fails the conversion.
std::optional<std::string> CodePage::convertFromCp1252(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (utf8_) {
            utf8::append(out, cp1252::toUnicode(byte));
        } else if (from1252_[byte] >= 0) {
            out += static_cast<char>(from1252_[byte]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<int> CodePage::numberForCpgText(std::string_view text) {
    std::string name;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
            continue;
        }
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    for (const char* latin1 : {"ISO-8859-1", "ISO8859-1", "ISO88591", "8859-1", "LATIN1"}) {
        if (name == latin1) {
            return kLatin1;
        }
    }
    if (name == "UTF-8" || name == "UTF8") {
        return kUtf8;
    }
    for (const char* prefix : {"WINDOWS-", "CP", "IBM", "ANSI", "OEM"}) {
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, std::string_view(prefix).size());
            break;
        }
    }
    int number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || name.empty()) {
        return std::nullopt;
    }
    if (number == 1252 || number == kUtf8 || languageDriverFor(number)) {
        return number;
    }
    return std::nullopt;
}

} // namespace marbete::dbase
