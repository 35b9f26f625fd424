#include "args.h"

#include "cli.h"
#include "shell/numbers.h"
#include "subtitles/generate.h"

#include <QRegularExpression>

namespace {
bool isOptionWord(const QString& arg) {
    return arg.size() > 2 && arg.startsWith(QLatin1String("--"));
}
} // namespace

int cliUsageError(const QString& command, const QString& reason) {
    if (command.isEmpty())
        cliErr(QStringLiteral("vesk-cli: %1 (see vesk-cli --help)").arg(reason));
    else
        cliErr(QStringLiteral("vesk-cli %1: %2 (see vesk-cli %1 --help)").arg(command, reason));
    return CliUsage;
}

std::optional<CliArgs> CliArgs::parse(const QString& command, const QStringList& args,
                                      const QList<CliOption>& options, const QStringList& operands) {
    CliArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true; // an operand that begins with "-" follows
            continue;
        }
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (parsed.m_operands.size() >= operands.size()) {
                cliUsageError(command, QStringLiteral("unexpected argument '%1'").arg(arg));
                return std::nullopt;
            }
            parsed.m_operands.append(arg);
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const auto option =
            std::find_if(options.begin(), options.end(), [&](const CliOption& o) { return o.name == name; });
        if (!arg.startsWith(QLatin1String("--")) || option == options.end()) {
            cliUsageError(command,
                          QStringLiteral("unknown option %1").arg(equals < 0 ? arg : arg.left(equals)));
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (equals >= 0) {
                cliUsageError(command, QStringLiteral("--%1 takes no value").arg(name));
                return std::nullopt;
            }
            parsed.m_values[name] = QString();
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < args.size() && !isOptionWord(args[i + 1])) {
            value = args[++i];
        }
        if (value.isEmpty()) {
            cliUsageError(command, QStringLiteral("--%1 needs a value").arg(name));
            return std::nullopt;
        }
        parsed.m_values[name] = value;
    }
    if (parsed.m_operands.size() < operands.size()) {
        cliUsageError(command, QStringLiteral("missing %1").arg(operands[parsed.m_operands.size()]));
        return std::nullopt;
    }
    return parsed;
}

QString CliArgs::value(const QString& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? QString() : it->second;
}

CliGlobalArgs splitGlobalArgs(const QStringList& args) {
    CliGlobalArgs global;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool beforeCommand = global.command.isEmpty();
        if (optionsEnded) {
            global.rest.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            if (beforeCommand) {
                global.error = QStringLiteral("missing COMMAND before \"--\"");
                return global;
            }
            optionsEnded = true;
            global.rest.append(arg);
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            global.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            global.version = true;
            continue;
        }
        if (arg == QLatin1String("--documents") || arg.startsWith(QLatin1String("--documents="))) {
            QString value;
            if (arg.size() > 11)
                value = arg.mid(12);
            else if (i + 1 < args.size() && !isOptionWord(args[i + 1]))
                value = args[++i];
            if (value.isEmpty()) {
                global.error = QStringLiteral("--documents needs a folder");
                return global;
            }
            global.documents = value;
            continue;
        }
        if (!beforeCommand) {
            global.rest.append(arg);
            continue;
        }
        if (arg.startsWith(QLatin1Char('-'))) {
            // A command's options follow the command: before it, one would be mistaken for it.
            global.error = QStringLiteral("unknown option %1 before the command")
                               .arg(arg.section(QLatin1Char('='), 0, 0));
            return global;
        }
        global.command = arg;
    }
    return global;
}

std::optional<qint64> cliInteger(const QString& text, qint64 min, qint64 max) {
    const auto value = parseDecimal(QStringView(text));
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

std::optional<qint64> parseCliTime(const QString& text, const Clock& clock, QString* error) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?"
                       "(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    // A zone needs a time of day before it.
    if (!m.hasMatch() || (m.capturedLength(7) > 0 && m.capturedLength(4) == 0)) {
        *error = QStringLiteral(
                     "\"%1\" is not a time such as \"2025-09-01 20:00:00\" or 2025-09-01T20:00:00+08:00")
                     .arg(text);
        return std::nullopt;
    }
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        *error = QStringLiteral("\"%1\": month 1-12, day 1-31, hour 0-23, minute and second 0-59").arg(text);
        return std::nullopt;
    }
    const QString zone = m.captured(7);
    if (zone.isEmpty())
        return subtitleRangeTime(year, month, day, hour, minute, second, clock);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt(), minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59) {
            *error = QStringLiteral("\"%1\": the offset %2 is not a time zone offset").arg(text, zone);
            return std::nullopt;
        }
        offsetSeconds = (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    const QDateTime time(date, QTime(hour, minute, second), Qt::OffsetFromUTC, offsetSeconds);
    return time.toMSecsSinceEpoch();
}
