#pragma once
// The character set a table declares for its texts, and the conversion between it and code page
// 1252, the program's own. Single-byte code pages convert through 256-entry tables; UTF-8 tables
// (language driver 0xF0) character by character. Double-byte Asian code pages and the national
// DOS pages without a public table (Kamenicky, Mazovia) keep ASCII and read other bytes as "?".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marbete::dbase {

class CodePage {
public:
    // The code page of a header's language driver byte; 0 (none declared) gives 1252.
    static int numberForLanguageDriver(std::uint8_t driver);
    // The language driver byte that declares `number`, or nothing.
    static std::optional<std::uint8_t> languageDriverFor(int number);
    static const CodePage& get(int number);

    int number() const { return number_; }
    bool isUtf8() const { return utf8_; }

    // Stored bytes to 1252; a character with no 1252 form becomes "?".
    std::string toCp1252(std::string_view stored) const;
    void appendCp1252(std::string& out, std::string_view stored) const;
    // 1252 text to stored bytes; nothing when a character has no form in this code page.
    std::optional<std::string> fromCp1252(std::string_view text) const;
    // The code page a .cpg file beside a table names ("UTF-8", "CP1252", "1252", "850",
    // "ISO-8859-1", ...; letter case ignored), or nothing when it names none this program knows.
    static std::optional<int> numberForCpgText(std::string_view text);

private:
    explicit CodePage(int number);
    std::optional<std::string> convertFromCp1252(std::string_view text) const;
    int number_;
    bool utf8_ = false;
    std::array<unsigned char, 256> to1252_{};
    std::array<std::int16_t, 256> from1252_{}; // -1: no form
};

} // namespace marbete::dbase
