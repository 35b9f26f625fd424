#pragma once

#include "shell/home_state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Shared by the data-store commands: they drive the page's own operations, so the command
// line takes exactly the GUI's code path.

// Runs `operation` (given its completion callback) and the event loop until it completes.
StoreOutcome runStoreOperation(const std::function<void(StoreDone)>& operation);

// The store's console lines while it is alive; the command decides where they go.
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
};
// Exits with a usage error (returns nullopt after printing one) for unknown options, a
// missing or surplus name, or a name that is not a bare file name.
std::optional<StoreArgs> parseStoreArgs(const QString& command, const QStringList& args, bool wantsName,
                                        bool allowsJson);
