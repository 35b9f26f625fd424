#pragma once

#include <QString>
#include <QStringView>

#include <stdexcept>

// A line or event from an instrument that does not have the expected form. It ends the
// handling of that one line; the handler prints it and goes on.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit ProtocolError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A decimal integer with an optional sign, 64-bit, nothing but white space around it.
// Throws ProtocolError otherwise (empty, trailing characters, out of range).
qint64 parseDecimal(QStringView text);

// Hexadecimal digits of either case, nothing but white space around them, at most 64 bits.
// No sign and no "0x" prefix. Throws ProtocolError otherwise.
quint64 parseHex(QStringView text);

// Word `index` of `words`; throws ProtocolError when the line has fewer words.
const QString& wordAt(const QStringList& words, qsizetype index);
