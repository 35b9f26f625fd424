#pragma once

#include "shell/clock.h"
#include "store/clock_log.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The argument conventions every vesk-cli command shares: options in any order, before or
// after the operands, as "--opt VALUE" or "--opt=VALUE"; "--" ends the options; a usage error
// is one line on stderr and exit status 2. A new command lists its options and operands and
// calls CliArgs::parse; the global options (--documents, --help, --version) never reach it.

struct CliOption {
    QString name;    // without the leading "--"
    bool takesValue; // false: a flag
};

class CliArgs {
  public:
    // Prints the usage error and returns nullopt when an option is unknown, lacks its value or
    // has one it does not take, or when an operand (each one required, named by `operands`,
    // e.g. {"NAME"}) is missing or surplus.
    // The last `optional` operands may be left out.
    static std::optional<CliArgs> parse(const QString& command, const QStringList& args,
                                        const QList<CliOption>& options, const QStringList& operands = {},
                                        qsizetype optional = 0);

    bool isSet(const QString& name) const { return m_values.count(name) != 0; }
    QString value(const QString& name) const; // the last value given; empty when not given
    const QStringList& operands() const { return m_operands; }

  private:
    std::map<QString, QString> m_values;
    QStringList m_operands;
};

// "vesk-cli COMMAND: REASON (see vesk-cli COMMAND --help)" on stderr; returns the usage exit
// status. An empty command names the program alone.
int cliUsageError(const QString& command, const QString& reason);

// What main takes out of the whole command line before the command sees it.
struct CliGlobalArgs {
    QString documents; // --documents DIR / --documents=DIR, before or after the command
    QString tz;        // --tz ZONE / --tz=ZONE: the zone times are read and shown in
    bool help = false; // -h / --help anywhere before "--"
    bool version = false;
    QString command;  // the first operand
    QStringList rest; // the command's own arguments, in order
    QString error;    // a usage error, one line
};
CliGlobalArgs splitGlobalArgs(const QStringList& args);

// A whole number within [min, max], or nullopt.
std::optional<qint64> cliInteger(const QString& text, qint64 min, qint64 max);

// --clock=instrument|computer: whose clock the output's record times follow. nullopt for any
// other value.
std::optional<RecordClock> cliRecordClock(const QString& text);
// The help lines of --clock, 80 columns, for commands whose option column is `width` wide.
QString cliRecordClockHelp(int width);
