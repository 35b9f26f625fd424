/*
 * Turns decimal and hexadecimal text into 64-bit integers, refusing malformed or out-of-range
 * input with a message that quotes it. Both decimal overloads share one template, which takes
 * short numbers without range checks and longer ones with a check per digit. The remaining helpers
 * do arithmetic at the limits of 64 bits and cut the quoted text short.
 */
#include "shell/numbers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {
constexpr size_t kExcerpt = 40;

// Eight ASCII digits at `s` as their value, or -1 when one of them is not a digit: one word,
// three multiplications (the digits of a record time without a loop over them).
std::int64_t eightDigits(const char* s) {
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    // A colon, 0x3A, passes the first test but becomes 0x40 after adding 6. That sum cannot carry
    // into the next byte, since the first test has already limited each byte to 0x3F.
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    // Each byte 0x30..0x39: its high nibble is 3, and still is after adding 6.
    if ((v & kHigh) != kZeros || ((v + 0x0606060606060606ULL) & kHigh) != kZeros)
        return -1;
    v -= kZeros;
    // The steps below expect the first digit in the lowest byte.
    if constexpr (std::endian::native != std::endian::little)
        v = __builtin_bswap64(v);
    // For "12345678" bytes 0, 2, 4 and 6 become 12, 34, 56 and 78; the odd bytes hold leftovers
    // that the masks drop.
    v = v * 10 + (v >> 8); // pairs of digits
    // The upper half collects 12 * 1000000 + 56 * 100 from the first product and 34 * 10000 + 78
    // from the second, together 12345678.
    v = ((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
         ((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >>
        32;
    return static_cast<std::int64_t>(v);
}

// The quote comes as a callable, so no excerpt is built for a number that parses.
template <class Ch>
std::optional<qint64> parseDecimalChars(const Ch* s, size_t n, QString* error, const auto& quote) {
    size_t i = 0;
    bool negative = false;
    if (n > 0 && (s[0] == Ch('+') || s[0] == Ch('-'))) {
        negative = s[0] == Ch('-');
        i = 1;
    }
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1 %2").arg(QLatin1String(what), quote());
        return std::nullopt;
    };
    // Catches both an empty text and a lone sign.
    if (i == n)
        return fail("invalid decimal integer");
    if (n - i <= 18) {
        // Eighteen digits cannot overflow: no range check per digit (a record time has 13).
        qint64 value = 0;
        if constexpr (std::is_same_v<Ch, char>) {
            // A 13-digit time takes one group of eight here and leaves five digits to the loop
            // below.
            for (; n - i >= 8; i += 8) {
                const std::int64_t eight = eightDigits(s + i);
                if (eight < 0)
                    break; // the loop below finds the bad digit
                value = value * 100000000 + eight;
            }
        }
        for (; i < n; ++i) {
            // A character below '0' wraps to a huge unsigned value, so one comparison rejects both
            // sides.
            const auto digit = static_cast<unsigned>(s[i] - Ch('0'));
            if (digit > 9)
                return fail("invalid decimal integer");
            value = value * 10 + static_cast<qint64>(digit);
        }
        return negative ? -value : value;
    }
    // Accumulated as a negative number: its range includes the minimum.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < n; ++i) {
        const auto c = s[i];
        if (c < Ch('0') || c > Ch('9'))
            return fail("invalid decimal integer");
        const int digit = static_cast<int>(c - Ch('0'));
        // Tested before multiplying, which could overflow. With -922337203685477580 so far, a
        // digit 8 just reaches the minimum, while 9 raises the bound to -922337203685477579 and is
        // refused.
        if (value < (kMin + digit) / 10)
            return fail("decimal integer out of range");
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 without a minus gets this far, but its positive value does not fit.
        if (value == kMin)
            return fail("decimal integer out of range");
        value = -value;
    }
    return value;
}
} // namespace

std::optional<qint64> parseDecimal(std::string_view text, QString* error) {
    return parseDecimalChars(text.data(), text.size(), error, [&] { return quotedExcerpt(text); });
}

std::optional<qint64> parseDecimal(QStringView text, QString* error) {
    return parseDecimalChars(text.utf16(), static_cast<size_t>(text.size()), error,
                             [&] { return quotedExcerpt(text); });
}

std::optional<quint64> parseHex(QStringView text, QString* error) {
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1 %2").arg(QLatin1String(what), quotedExcerpt(text));
        return std::nullopt;
    };
    if (text.isEmpty())
        return fail("not a hexadecimal number");
    quint64 value = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        quint64 digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return fail("not a hexadecimal number");
        // The shift would push out a digit still in the top four bits. Leading zeros never fill
        // them, so they do not count towards the limit of 16 digits.
        if (value >> 60)
            return fail("hexadecimal number out of range");
        value = (value << 4) | digit;
    }
    return value;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 r;
    if (!__builtin_add_overflow(a, b, &r))
        return r;
    // A sum overflows only when both terms have the same sign, so the sign of b tells which limit
    // was passed.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

quint64 absDiff(qint64 a, qint64 b) {
    // Subtracted as unsigned, because the signed difference of the maximum and the minimum would
    // overflow; here it gives 2^64 - 1.
    return a >= b ? static_cast<quint64>(a) - static_cast<quint64>(b)
                  : static_cast<quint64>(b) - static_cast<quint64>(a);
}

QString quotedExcerpt(std::string_view text) {
    // Cut before the conversion, so a very long text costs no more than 40 bytes of decoding.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(text.size(), kExcerpt)));
    if (text.size() > kExcerpt)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString quotedExcerpt(QStringView text) {
    QString shown = text.left(static_cast<qsizetype>(kExcerpt)).toString();
    if (text.size() > static_cast<qsizetype>(kExcerpt))
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}
