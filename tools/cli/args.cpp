/*
 * Splits a vesk-cli command line in two stages. First splitGlobalArgs picks out the global options
 * and the command word and leaves the other words in rest, in their order; CliArgs::parse then
 * checks such a list against the options and operands that one command declares. The stages report
 * errors differently: the first stores a message in its result, the second prints it through
 * cliUsageError and returns nothing. The remaining functions turn option values into checked types
 * and supply shared help text.
 */
#include "args.h"

#include "cli.h"
#include "shell/numbers.h"

namespace {
// The length test keeps a bare "--" out. A word with a single dash, such as "-5", is no option
// word either, so it can be given as an option's separate value.
bool isOptionWord(const QString& arg) {
    return arg.size() > 2 && arg.startsWith(QLatin1String("--"));
}

// A global option with a value at args[i], as "--NAME VALUE" or "--NAME=VALUE": whether it is
// one, and its value (empty when missing); `i` moves past a separate value.
std::pair<bool, QString> globalValue(const QStringList& args, qsizetype& i, const QString& name) {
    // With name "tz", "--tz=UTC" matches "--tz=" and yields "UTC". The flag must otherwise match
    // whole, so "--tzone" is not taken.
    const QString& arg = args[i];
    const QString flag = QStringLiteral("--") + name;
    if (arg.startsWith(flag + QLatin1Char('=')))
        return {true, arg.mid(flag.size() + 1)};
    if (arg != flag)
        return {false, QString()};
    // A following option word is left in place: in "--tz --help" the value counts as missing, and
    // "--help" is still read on its own.
    if (i + 1 < args.size() && !isOptionWord(args[i + 1]))
        return {true, args[++i]};
    return {true, QString()};
}
} // namespace

// Returns the exit code, so a command can print the reason and return in one statement.
int cliUsageError(const QString& command, const QString& reason) {
    if (command.isEmpty())
        cliErr(QStringLiteral("vesk-cli: %1 (see vesk-cli --help)").arg(reason));
    else
        cliErr(QStringLiteral("vesk-cli %1: %2 (see vesk-cli %1 --help)").arg(command, reason));
    return CliUsage;
}

// The operands are the names shown in messages, and the last `optional` of them may be left out.
std::optional<CliArgs> CliArgs::parse(const QString& command, const QStringList& args,
                                      const QList<CliOption>& options, const QStringList& operands,
                                      qsizetype optional) {
    CliArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true; // an operand that begins with "-" follows
            continue;
        }
        // A lone "-" is an operand, not an option.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (parsed.m_operands.size() >= operands.size()) {
                cliUsageError(command, QStringLiteral("unexpected argument '%1'").arg(arg));
                return std::nullopt;
            }
            parsed.m_operands.append(arg);
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        // In "--clock=computer" the "=" is at index 7, so five characters from index 2 give
        // "clock". Without a "=", the length -1 takes the rest of the word.
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const auto option =
            std::find_if(options.begin(), options.end(), [&](const CliOption& o) { return o.name == name; });
        // The "--" test is needed besides the lookup: the name is cut at a fixed index 2, so
        // "-xclock" would otherwise pass for "clock".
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
        // Catches "--name=", an empty separate word and a missing one alike, so an option that
        // takes a value is never stored with an empty one.
        if (value.isEmpty()) {
            cliUsageError(command, QStringLiteral("--%1 needs a value").arg(name));
            return std::nullopt;
        }
        // An option given twice keeps its last value.
        parsed.m_values[name] = value;
    }
    // Operands fill from the left, so the first missing one is named by the count already read.
    // With two names and one optional, a single operand is enough.
    if (parsed.m_operands.size() < operands.size() - optional) {
        cliUsageError(command, QStringLiteral("missing %1").arg(operands[parsed.m_operands.size()]));
        return std::nullopt;
    }
    return parsed;
}

// Empty for an option that was not given, but also for one that takes no value.
QString CliArgs::value(const QString& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? QString() : it->second;
}

CliGlobalArgs splitGlobalArgs(const QStringList& args) {
    CliGlobalArgs global;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Taken afresh for each word, as the global options may stand on either side of the
        // command.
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
            // The "--" itself is passed on, because CliArgs::parse needs it to know that the words
            // after it are operands.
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
        if (const auto [taken, value] = globalValue(args, i, QStringLiteral("documents")); taken) {
            if (value.isEmpty()) {
                global.error = QStringLiteral("--documents needs a folder");
                return global;
            }
            global.documents = value;
            continue;
        }
        if (const auto [taken, value] = globalValue(args, i, QStringLiteral("tz")); taken) {
            if (value.isEmpty()) {
                global.error = QStringLiteral("--tz needs a time zone such as Asia/Shanghai or UTC");
                return global;
            }
            global.tz = value;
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
        // Reached by the first plain word; once the command is set, later words go to rest above.
        global.command = arg;
    }
    return global;
}

// Both bounds are inclusive. Text that does not parse and a number out of range give the same
// empty result, so the caller words the message.
std::optional<qint64> cliInteger(const QString& text, qint64 min, qint64 max) {
    const auto value = parseDecimal(QStringView(text));
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

// The match is exact, including case; any other word gives nullopt, not the default clock.
std::optional<RecordClock> cliRecordClock(const QString& text) {
    if (text == QLatin1String("instrument"))
        return RecordClock::Instrument;
    if (text == QLatin1String("computer"))
        return RecordClock::Computer;
    return std::nullopt;
}

// The width is that of the option column. Two more for the margin give the column where the text
// starts, so the continuation lines are indented by the same amount.
QString cliRecordClockHelp(int width) {
    const QString indent(width + 2, QLatin1Char(' '));
    return QStringLiteral("  --clock=C").leftJustified(width + 2) +
           QStringLiteral("instrument (the default): record times as the instruments\n") + indent +
           QStringLiteral("recorded them; computer: through each data file's clock log\n") + indent +
           QStringLiteral("(SERIAL-MODEL.clock), on the computer's clock\n");
}
