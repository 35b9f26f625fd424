/*
 * Turns one command line into one command run and returns that run's status as the exit code.
 * Commands put themselves into a shared map through static CliRegistration objects before main
 * starts; main then splits off the global options, looks the command up, and builds the clock and
 * Services that its run function receives. Everything answerable from the arguments alone, such as
 * help, version and usage errors, returns before Services exists. The help text and the error
 * messages read the same map, so a newly registered command shows up in them by itself.
 */
#include "args.h"
#include "cli.h"
#include "store_cli.h"

#include "shell/define.h"
#include "shell/time_grammar.h"
#include "shell/version.h"
#include "store/services.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <map>

namespace {
// The map is a static inside the function so that it is built on first use: registrations run
// during static initialization, whose order across source files is not fixed. Being ordered, it
// also lists the commands sorted by name.
std::map<QString, CliCommand>& registry() {
    static std::map<QString, CliCommand> commands;
    return commands;
}

// The command list, each summary aligned after its synopsis; a long synopsis gets its summary
// on the next line so that no line passes 80 columns.
QString commandList() {
    // The first run of two or more whitespace characters in a usage string separates synopsis from
    // summary, so a synopsis may contain single spaces only. Without such a gap the whole string
    // is the synopsis.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    constexpr int column = 26;
    QString text;
    for (const auto& [name, command] : registry()) {
        const qsizetype at = command.usage.indexOf(gap);
        const QString synopsis = at < 0 ? command.usage : command.usage.left(at);
        const QString summary = at < 0 ? QString() : command.usage.mid(at).trimmed();
        QString line = QStringLiteral("  ") + synopsis;
        // The 2 reserves at least two spaces before the summary. "trim NAME [--dry-run]" has 21
        // characters, 23 with the indent; 23 + 2 fits in 26, so it is padded. A synopsis of 24 or
        // more wraps.
        if (line.size() + 2 > column)
            line += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        else
            line = line.leftJustified(column);
        text += line + summary + QLatin1Char('\n');
    }
    return text;
}

QString usageText() {
    return QStringLiteral("Usage: vesk-cli [--documents=DIR] [--tz=ZONE] COMMAND [OPTIONS] [NAME]\n"
                          "  or:  vesk-cli --help | --version\n"
                          "The data files of logging instruments without the application: list, summarize,\n"
                          "trim and delete them, read new records from an instrument, write subtitles.\n\n"
                          "Options (before or after the command):\n"
                          "  --documents=DIR  use DIR instead of the documents folder; the data folder is\n"
                          "                   DIR/.vesk.data (default: ~/Documents/.vesk.data)\n"
                          "  --tz=ZONE        read and show times in ZONE, an IANA name such as\n"
                          "                   Asia/Shanghai or UTC (default: the machine's zone)\n"
                          "  -h, --help       print this help, or a command's help after the command\n"
                          "  --version        print the version and the build time\n\n"
                          "Commands:\n") +
           commandList() +
           QStringLiteral(
               "\nAn option takes its value as --opt VALUE or --opt=VALUE. Data and results go to\n"
               "stdout; messages and warnings to stderr. `vesk-cli COMMAND --help` describes one\n"
               "command.\n\n") +
           timeGrammarHelp() +
           QStringLiteral("\nExit status: 0 done, 1 failed (the reason on stderr), 2 usage error.\n\n"
                          "Examples:\n"
                          "  $ vesk-cli files\n"
                          "  $ vesk-cli --tz=UTC summary 10001-5.txt\n"
                          "  $ vesk-cli --documents=/tmp/trial download --timeout=60\n"
                          "  $ vesk-cli export --help");
}

QString commandNames() {
    QStringList names;
    for (const auto& entry : registry())
        names.append(entry.first);
    return names.join(QStringLiteral(", "));
}
} // namespace

CliRegistration::CliRegistration(CliCommand command) {
    // The key is copied before the command is moved from, as a pair builds its first member first.
    // emplace keeps an existing entry, so a second registration under the same name is dropped
    // silently.
    registry().emplace(command.name, std::move(command));
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VeskProject"));
    QCoreApplication::setApplicationName(QStringLiteral("VeskProject"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const CliGlobalArgs global = splitGlobalArgs(app.arguments().mid(1));
    if (!global.error.isEmpty())
        return cliUsageError(QString(), global.error);
    // Checked before the command, so --version wins over --help and over whatever command is
    // given.
    if (global.version) {
        cliOut(QStringLiteral("vesk-cli %1\n%2").arg(QLatin1String(kVersion), QLatin1String(kBuildText)));
        return CliOk;
    }
    if (global.command.isEmpty()) {
        if (global.help) {
            cliOut(usageText());
            return CliOk;
        }
        return cliUsageError(QString(), QStringLiteral("missing COMMAND: %1").arg(commandNames()));
    }
    // Looked up before help is handled, so an unknown command with --help is still a usage error.
    const auto it = registry().find(global.command);
    if (it == registry().end())
        return cliUsageError(
            QString(),
            QStringLiteral("unknown command '%1'; the commands are %2").arg(global.command, commandNames()));
    // Returns before the zone is resolved, so a command's help prints even when --tz names no
    // valid zone.
    if (global.help) {
        cliOut(it->second.help);
        return CliOk;
    }
    Clock clock = Clock::system();
    if (!global.tz.isEmpty()) {
        QString error;
        const auto zone = zoneFromName(global.tz, &error);
        if (!zone)
            return cliUsageError(QString(), QStringLiteral("--tz: ") + error);
        // Only the zone is replaced; this must come before Services takes the clock, which
        // commands use to read and show times.
        clock.zone = *zone;
    }
    useCliConsole();
    Services services(global.documents.isEmpty() ? getDocumentsDirectory() : global.documents, clock);
    // Another process (the application, a second vesk-cli) may be writing to the data folder.
    services.files.setLockOptions({30000, [](const QString& folder) {
                                       cliErr(
                                           QStringLiteral("vesk-cli: waiting for another process to finish "
                                                          "writing in %1 ...")
                                               .arg(folder));
                                   }});
    return it->second.run(services, global.rest);
}
