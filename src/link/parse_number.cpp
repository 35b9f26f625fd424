/*
 * Turns words of an instrument's line into 64-bit integers and fetches single words from a split
 * line. Both parsers trim the text, walk it character by character and test the range before each
 * digit goes in, so a value cannot wrap. Bad input ends in a ProtocolError; the parsers raise it
 * through fail, which quotes the text as the caller passed it, before trimming.
 */
#include "link/parse_number.h"

#include <QStringList>

#include <limits>

namespace {
QStringView trimmedView(QStringView text) {
    return text.trimmed();
}

[[noreturn]] void fail(const char* what, QStringView text) {
    throw ProtocolError(QStringLiteral("%1: \"%2\"").arg(QLatin1String(what), text.toString()));
}
} // namespace

qint64 parseDecimal(QStringView text) {
    const QStringView t = trimmedView(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    // Catches both an empty text and a sign with no digit after it.
    if (i == t.size())
        fail("not a decimal integer", text);
    // Accumulate the magnitude as unsigned so that the most negative value still fits.
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            fail("not a decimal integer", text);
        const quint64 digit = c - u'0';
        // Tests magnitude * 10 + digit against the limit without computing it. With the positive
        // limit 9223372036854775807 and magnitude 922337203685477580, a digit 7 passes and an 8
        // fails; the negative limit is one higher and admits the 8.
        if (magnitude > (limit - digit) / 10)
            fail("integer out of range", text);
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == (quint64(1) << 63) ? std::numeric_limits<qint64>::min()
                                               : -static_cast<qint64>(magnitude);
    return static_cast<qint64>(magnitude);
}

quint64 parseHex(QStringView text) {
    const QStringView t = trimmedView(text);
    if (t.isEmpty())
        fail("not a hexadecimal number", text);
    quint64 value = 0;
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        quint64 digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            fail("not a hexadecimal number", text);
        // A nonzero top digit would be lost in the shift by four. Sixteen digits F fit, a
        // seventeenth digit fails, and leading zeros may be of any number.
        if (value >> 60)
            fail("hexadecimal number out of range", text);
        value = (value << 4) | digit;
    }
    return value;
}

const QString& wordAt(const QStringList& words, qsizetype index) {
    if (index >= words.size())
        throw ProtocolError(
            QStringLiteral("word %1 missing in a line of %2 words").arg(index).arg(words.size()));
    return words[index];
}
