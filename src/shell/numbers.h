#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

// Integers as the instruments and the data files write them, and arithmetic that damaged input
// cannot overflow.

// A decimal integer: an optional sign and one or more ASCII digits, nothing else (no white
// space), within the signed 64-bit range. On failure `error` (when given) receives a one-line
// reason that quotes the text.
std::optional<qint64> parseDecimal(std::string_view text, QString* error = nullptr);
std::optional<qint64> parseDecimal(QStringView text, QString* error = nullptr);

// Hexadecimal digits of either case, nothing else (no sign, no "0x"), at most 64 bits.
std::optional<quint64> parseHex(QStringView text, QString* error = nullptr);

// a + b, or the nearest 64-bit limit when the sum does not fit.
qint64 saturatingAdd(qint64 a, qint64 b);
// |a - b|, which always fits unsigned.
quint64 absDiff(qint64 a, qint64 b);

// A piece of untrusted text for a message: quoted, and cut short after 40 characters.
QString quotedExcerpt(std::string_view text);
QString quotedExcerpt(QStringView text);
