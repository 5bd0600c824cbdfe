#include "controls/qt_text.h"

#include "core/cp1252.h"

#include <QList>

namespace marbete {

QString toQString(std::string_view cp1252Text) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252Text.size()));
    for (char c : cp1252Text) {
        out += QChar(static_cast<char16_t>(cp1252::toUnicode(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string fromQString(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (char32_t ch : text.toUcs4()) {
        auto byte = cp1252::fromUnicode(ch);
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::optional<std::string> fromQStringExactly(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (char32_t ch : text.toUcs4()) {
        const auto byte = cp1252::fromUnicode(ch);
        if (!byte) {
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

QString to1252Representable(const QString& text) {
    return toQString(fromQString(text));
}

} // namespace marbete
