#pragma once

#include "store/store_done.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Shared by the data-store commands: they use the FileStore service, the same operations the
// page uses.

// Runs the event loop until `operation` has called its completion with a result, and returns
// that result. The completion runs on `context`'s thread (this one).
template <class Result, class Operation> Result runAndWait(Operation operation) {
    QEventLoop loop;
    std::optional<Result> result;
    operation(&loop, [&](Result r) {
        result = std::move(r);
        loop.quit();
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}

// The console's lines while it is alive; the command decides where they go.
class StoreConsoleCapture {
  public:
    StoreConsoleCapture();
    ~StoreConsoleCapture();
    // Writes the captured lines to stderr (diagnostics of an operation that succeeded).
    void replay() const;

  private:
    QStringList m_lines;
};

// Parsed arguments of a store command: at most one bare file name and the flags it allows.
struct StoreArgs {
    QString name;
    bool json = false;
    bool dryRun = false;
};
// Returns nullopt after printing a usage error (CliArgs) or for a name that is not a bare file
// name.
std::optional<StoreArgs> parseStoreArgs(const QString& command, const QStringList& args, bool wantsName,
                                        bool allowsJson, bool allowsDryRun = false);

// A file name as text output shows it: control characters (a line feed that would forge a row,
// an escape sequence for the terminal) and the backslash written as C escapes (\n, \t, \x1b,
// \\), everything else as it is. --json output keeps names exact.
QString shownName(const QString& name);
// Console lines to stderr with their control characters escaped as shownName does.
void useCliConsole();

class Services;
// True when NAME is a file in the data folder; otherwise says "no such file" (or "not a file")
// on stderr. The commands ask before they call the shared operation, whose own order of checks
// (the model before the file, for trim) would otherwise give a misleading reason.
bool checkFileExists(const QString& command, const Services& services, const QString& name);
