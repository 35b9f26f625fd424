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
    // "SYNOPSIS  summary" (two or more spaces between), listed by `vesk-cli --help`, which
    // aligns the summaries.
    QString usage;
    // Full text for `vesk-cli NAME --help`: a first line "Usage: vesk-cli NAME ...", at most 80
    // columns wide.
    QString help;
    // Receives the process's services and the arguments after the command name without the
    // global options (parse them with CliArgs, args.h); returns the process exit code.
    std::function<int(Services& services, const QStringList& args)> run;
};

struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};

// Exit codes shared by every command.
enum CliExit { CliOk = 0, CliFailed = 1, CliUsage = 2 };
// Stopped by Ctrl-C (128 + SIGINT, as shells report it).
inline constexpr int kCliInterrupted = 130;

// One line to stdout / stderr (UTF-8).
inline void cliOut(const QString& line) {
    writeStdout(line);
}
inline void cliErr(const QString& line) {
    writeStderr(line);
}
