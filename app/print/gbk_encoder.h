#pragma once

#include <QByteArray>
#include <QString>

#include <span>

// A small GBK encoder for receipt text. It carries only the characters
// warehouse receipts use, not the whole code page; every other non-ASCII
// character prints as "?".
class GbkEncoder {
public:
    struct Entry {
        char16_t codePoint;
        quint8 lead;
        quint8 trail;
    };

    static constexpr char kFallback = '?';

    // Never fails: ASCII as itself, table characters as their two bytes, and
    // one "?" for anything else (a surrogate pair or a lone surrogate included).
    static QByteArray encode(const QString& text);

    // The whole character table, for checks against a full GBK converter.
    static std::span<const Entry> table();
};
