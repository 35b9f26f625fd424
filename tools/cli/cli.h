#pragma once

#include "shell/console.h"

#include <QString>
#include <QStringList>

#include <functional>

class Services;

// A vesk-cli command. Each command lives in its own source file and registers itself with a
// static CliRegistration, so commands can be added without touching the dispatcher.
struct CliCommand {
    QString name;
    QString usage;   // one line, shown by `vesk-cli --help`
    QString help;    // full text for `vesk-cli NAME --help`
    // Receives the process's services and the arguments after the command name; returns the
    // process exit code.
    std::function<int(Services& services, const QStringList& args)> run;
};

struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};

// Exit codes shared by every command.
enum CliExit { CliOk = 0, CliFailed = 1, CliUsage = 2 };

// One line to stdout / stderr (UTF-8).
inline void cliOut(const QString& line) { writeStdout(line); }
inline void cliErr(const QString& line) { writeStderr(line); }
