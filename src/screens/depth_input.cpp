/*
 * Checks the text of the write-depth box and builds the command from it. confirm runs parseNumber
 * first and passes only finite values on to setDepthCommand, which relies on that because a NaN
 * has no integer value to convert to.
 */
#include "screens/depth_input.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <limits>

std::optional<double> DepthInput::parseNumber(const QString& text) {
    // The pattern keeps out forms that strtod would accept, such as hexadecimal, and the capture
    // leaves out the white space. A number such as 1e999 matches but becomes an infinity, which
    // confirm then reports as NotFinite.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:NaN|Infinity|(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?))\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString t = m.captured(1);
    if (t.endsWith(QLatin1String("NaN")))
        return std::numeric_limits<double>::quiet_NaN();
    if (t.endsWith(QLatin1String("Infinity")))
        return t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity();
    return std::strtod(t.toLatin1().constData(), nullptr);
}

QString DepthInput::setDepthCommand(double value) {
    const double scaled = std::trunc(value * 40);
    // Beyond the 64-bit range the value saturates instead of overflowing; only the low 32
    // bits travel anyway.
    qint64 n;
    // As a double this constant rounds up to 2^63, which no longer fits a qint64, so equality must
    // saturate too.
    if (scaled >= 9223372036854775807.0)
        n = std::numeric_limits<qint64>::max();
    else if (scaled <= -9223372036854775808.0)
        n = std::numeric_limits<qint64>::min();
    else
        n = static_cast<qint64>(scaled);
    // The unsigned form gives negative values their two's complement bits. A value of 1.5 becomes
    // 60 and sends "set 100 0 60"; -1 becomes -40 and sends "set 100 65535 65496".
    const quint64 bits = static_cast<quint64>(n);
    return QStringLiteral("set 100 %1 %2").arg((bits >> 16) & 65535).arg(bits & 65535);
}

DepthInput::Result DepthInput::confirm(const QString& text) {
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return {Outcome::NotANumber, {}};
    if (!std::isfinite(*value))
        return {Outcome::NotFinite, {}};
    return {Outcome::Send, setDepthCommand(*value)};
}
