#pragma once
// Conversions between the core's texts (UTF-8, and UTF-16 for the find term) and file paths
// and Qt's QString.

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::ui {

// In-memory (UTF-8) text to QString.
inline QString fromText8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QString to in-memory (UTF-8) text: every character kept (an unpaired surrogate, which is no
// character, becomes U+FFFD).
inline std::string toText8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QString fromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string toU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

// A file name as Qt holds it to a path in the system's encoding of file names, and back.
inline std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

inline QString fromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace tw::ui
