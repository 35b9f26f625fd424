#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A vesk-cli command. Each command lives in its own source file and registers itself with a
// static CliRegistration, so commands can be added without touching the dispatcher.
struct CliCommand {
    QString name;
    QString usage;   // one line, shown by `vesk-cli --help`
    QString help;    // full text for `vesk-cli NAME --help`
    // Receives the arguments after the command name; returns the process exit code.
    std::function<int(const QStringList& args)> run;
};

struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};

// Exit codes shared by every command.
enum CliExit { CliOk = 0, CliFailed = 1, CliUsage = 2 };

// Writes one line to stdout / stderr (UTF-8).
void cliOut(const QString& line);
void cliErr(const QString& line);
