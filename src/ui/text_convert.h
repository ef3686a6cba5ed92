#pragma once
// Conversions between the core's 8-bit (Windows-1252) and UTF-16 texts and Qt's QString.

#include <QString>
#include <string>
#include <string_view>

#include "common/cp1252.h"

namespace tw::ui {

// 8-bit text to QString.
inline QString fromText8(std::string_view text) {
    const std::u16string wide = toUtf16(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

// QString to 8-bit text ('?' for a character Windows-1252 cannot hold).
inline std::string toText8(const QString& text) {
    return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<size_t>(text.size())));
}

inline QString fromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string toU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

}  // namespace tw::ui
