/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stay in the global
 * namespace with the Qt types; text goes out as UTF-8.
 */
#pragma once
// Readable GoogleTest failure messages for Qt values.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QUrl& u, std::ostream* os) {
    *os << u.toString().toStdString();
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l) {
        PrintTo(s, os);
        *os << ' ';
    }
    *os << '}';
}
