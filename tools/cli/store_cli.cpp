#include "store_cli.h"

#include "cli.h"
#include "shell/console.h"

#include <mutex>

namespace {
std::mutex g_captureMutex;
}

StoreConsoleCapture::StoreConsoleCapture()
{
    setConsoleSink([this](const QString& line) {
        std::lock_guard lock(g_captureMutex);
        m_lines.append(line);
    });
}

StoreConsoleCapture::~StoreConsoleCapture()
{
    setConsoleSink({});
}

void StoreConsoleCapture::replay() const
{
    std::lock_guard lock(g_captureMutex);
    for (const QString& line : m_lines)
        cliErr(line);
}

std::optional<StoreArgs> parseStoreArgs(const QString& command, const QStringList& args, bool wantsName,
                                        bool allowsJson)
{
    StoreArgs parsed;
    bool haveName = false;
    const QString prefix = QStringLiteral("vesk-cli %1: ").arg(command);
    bool optionsEnded = false;
    for (const QString& arg : args) {
        if (!optionsEnded) {
            if (arg == QLatin1String("--")) {
                optionsEnded = true;  // a name that begins with "-" follows
                continue;
            }
            if (allowsJson && arg == QLatin1String("--json")) {
                parsed.json = true;
                continue;
            }
            if (arg.startsWith(QLatin1Char('-'))) {
                cliErr(prefix + QStringLiteral("unknown option %1 (see vesk-cli %2 --help)").arg(arg, command));
                return std::nullopt;
            }
        }
        if (!wantsName || haveName) {
            cliErr(prefix + QStringLiteral("unexpected argument '%1' (see vesk-cli %2 --help)").arg(arg, command));
            return std::nullopt;
        }
        parsed.name = arg;
        haveName = true;
    }
    if (wantsName && !haveName) {
        cliErr(prefix + QStringLiteral("missing file NAME (see vesk-cli %1 --help)").arg(command));
        return std::nullopt;
    }
    // The name is joined to the data folder: a path would reach files outside it.
    if (haveName && (parsed.name.contains(QLatin1Char('/')) || parsed.name == QLatin1String(".") ||
                     parsed.name == QLatin1String(".."))) {
        cliErr(prefix + QStringLiteral("NAME must be a bare file name in the data folder, not '%1'").arg(parsed.name));
        return std::nullopt;
    }
    return parsed;
}
