#include "shell/numbers.h"

#include <algorithm>
#include <limits>

namespace {
constexpr size_t kExcerpt = 40;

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
    if (i == n)
        return fail("invalid decimal integer");
    if (n - i <= 18) {
        // Eighteen digits cannot overflow: no range check per digit (a record time has 13).
        qint64 value = 0;
        for (; i < n; ++i) {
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
        if (value < (kMin + digit) / 10)
            return fail("decimal integer out of range");
        value = value * 10 - digit;
    }
    if (!negative) {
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
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

quint64 absDiff(qint64 a, qint64 b) {
    return a >= b ? static_cast<quint64>(a) - static_cast<quint64>(b)
                  : static_cast<quint64>(b) - static_cast<quint64>(a);
}

QString quotedExcerpt(std::string_view text) {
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
