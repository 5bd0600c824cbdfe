#pragma once
// Numbers as the table formats store them: little-endian everywhere except FoxPro memo block
// headers, which are big-endian. Bytes are assembled one by one, so any alignment will do.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace marbete::dbase::detail {

inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::int32_t le32s(const unsigned char* p) {
    return static_cast<std::int32_t>(le32(p));
}

// Eight bytes at once where the processor's order is the files' own: a leaf's entries are read
// so a million at a time.
inline std::uint64_t le64(const unsigned char* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
        return v;
    }
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

inline std::int64_t le64s(const unsigned char* p) {
    return static_cast<std::int64_t>(le64(p));
}

inline double leDouble(const unsigned char* p) {
    auto bits = static_cast<std::uint64_t>(le64s(p));
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

inline void putLe(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

inline void putDouble(unsigned char* p, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    putLe(p, bits, 8);
}

// The same over a page held in a std::string, at byte `at`: the index files' pages.
inline std::uint64_t getLe(std::string_view page, std::size_t at, int bytes = 4) {
    std::uint64_t v = 0;
    for (int i = bytes; i-- > 0;) {
        v = v << 8 | static_cast<unsigned char>(page[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

inline void putLe(std::string& page, std::size_t at, std::uint64_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
        page[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
    }
}

inline std::uint32_t getBe(std::string_view page, std::size_t at) {
    return be32(reinterpret_cast<const unsigned char*>(page.data() + at));
}

inline void putBe(std::string& page, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        page[at + i] = static_cast<char>(v >> (8 * (3 - i)) & 0xFF);
    }
}

// Four bytes holding `v`, least significant first.
inline std::string le32Bytes(std::uint64_t v) {
    std::string bytes(4, '\0');
    putLe(bytes, 0, v);
    return bytes;
}

} // namespace marbete::dbase::detail
