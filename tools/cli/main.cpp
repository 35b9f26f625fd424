#include "cli.h"

#include "shell/define.h"
#include "shell/services.h"
#include "shell/version.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>

#include <map>

namespace {
std::map<QString, CliCommand>& registry()
{
    static std::map<QString, CliCommand> commands;
    return commands;
}

QString usageText()
{
    QString text = QStringLiteral("usage: vesk-cli [--documents DIR] COMMAND [ARGS...]\n\n"
                                  "  --documents DIR  use DIR instead of the documents folder\n"
                                  "  --version        print the version and the build time\n\n"
                                  "commands:\n");
    for (const auto& [name, command] : registry())
        text += QStringLiteral("  ") + command.usage + QLatin1Char('\n');
    text += QStringLiteral("\n`vesk-cli COMMAND --help` describes one command.");
    return text;
}
} // namespace

CliRegistration::CliRegistration(CliCommand command)
{
    registry().emplace(command.name, std::move(command));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VeskProject"));
    QCoreApplication::setApplicationName(QStringLiteral("VeskProject"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QStringList args = app.arguments().mid(1);
    QString documents;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help")) {
            cliOut(usageText());
            return CliOk;
        }
        if (option == QLatin1String("--version")) {
            cliOut(QStringLiteral("vesk-cli %1\n%2").arg(QLatin1String(kVersion), QLatin1String(kBuildText)));
            return CliOk;
        }
        if (option == QLatin1String("--documents")) {
            if (args.isEmpty()) {
                cliErr(QStringLiteral("vesk-cli: --documents needs a folder"));
                return CliUsage;
            }
            documents = args.takeFirst();
            continue;
        }
        cliErr(QStringLiteral("vesk-cli: unknown option %1").arg(option));
        cliErr(usageText());
        return CliUsage;
    }
    if (args.isEmpty()) {
        cliErr(usageText());
        return CliUsage;
    }
    const QString name = args.takeFirst();
    const auto it = registry().find(name);
    if (it == registry().end()) {
        cliErr(QStringLiteral("vesk-cli: unknown command '%1'").arg(name));
        cliErr(usageText());
        return CliUsage;
    }
    if (args.contains(QLatin1String("--help"))) {
        cliOut(it->second.help);
        return CliOk;
    }
    Services services(documents.isEmpty() ? getDocumentsDirectory() : documents);
    // Another process (the application, a second vesk-cli) may be writing to the data folder.
    services.files.setLockOptions({30000, [](const QString& folder) {
                                       cliErr(QStringLiteral("vesk-cli: waiting for another process to finish "
                                                             "writing in %1 ...")
                                                  .arg(folder));
                                   }});
    return it->second.run(services, args);
}
