/*
 * Gives the data-store commands their shared argument parsing, file checks and console output.
 * Console lines reach stderr through one process-wide sink: StoreConsoleCapture diverts them into
 * a list while it lives, and its destructor puts the escaping stderr sink back. shownName escapes
 * the text that comes from outside, so one name or message stays on one line.
 */
#include "store_cli.h"

#include "args.h"
#include "cli.h"
#include "shell/console.h"
#include "shell/safe_folder.h"
#include "store/services.h"

#include <QFileInfo>

#include <cerrno>
#include <mutex>

namespace {
// Guards the m_lines of whichever capture is installed, both when the sink appends and when replay
// reads.
std::mutex g_captureMutex;
}

StoreConsoleCapture::StoreConsoleCapture() {
    // The sink holds `this`, so the capture must stay at one address and the destructor must
    // replace the sink before m_lines is gone.
    setConsoleSink([this](const QString& line) {
        std::lock_guard lock(g_captureMutex);
        m_lines.append(line);
    });
}

StoreConsoleCapture::~StoreConsoleCapture() {
    // Installs the plain stderr sink, not the one that was set before the capture.
    useCliConsole();
}

void StoreConsoleCapture::replay() const {
    std::lock_guard lock(g_captureMutex);
    // The lines stay in the list, so a second call prints them again.
    for (const QString& line : m_lines)
        cliErr(shownName(line));
}

void useCliConsole() {
    // Console lines quote file names and instrument text, which must not forge a line of their own.
    setConsoleSink([](const QString& line) { writeStderr(shownName(line)); });
}

std::optional<StoreArgs> parseStoreArgs(const QString& command, const QStringList& args, bool wantsName,
                                        bool allowsJson, bool allowsDryRun) {
    QList<CliOption> options;
    if (allowsJson)
        options.append({QStringLiteral("json"), false});
    if (allowsDryRun)
        options.append({QStringLiteral("dry-run"), false});
    const auto parsed = CliArgs::parse(command, args, options,
                                       wantsName ? QStringList{QStringLiteral("NAME")} : QStringList{});
    if (!parsed)
        return std::nullopt;
    StoreArgs store;
    store.json = parsed->isSet(QStringLiteral("json"));
    store.dryRun = parsed->isSet(QStringLiteral("dry-run"));
    if (!wantsName)
        return store;
    // NAME was declared to the parser as an operand above; first() relies on it being there.
    store.name = parsed->operands().first();
    // The name is joined to the data folder: a path would reach files outside it.
    if (store.name.contains(QLatin1Char('/')) || store.name == QLatin1String(".") ||
        store.name == QLatin1String("..")) {
        cliUsageError(
            command,
            QStringLiteral("NAME must be a bare file name in the data folder, not '%1'").arg(store.name));
        return std::nullopt;
    }
    return store;
}

QString shownName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // The backslash is doubled so that the output can be told apart: a real line feed shows as
        // \n, while a name that contains a backslash and an n shows as \\n. Other control
        // characters get two hex digits, such as \x07 for the bell.
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool checkFileExists(const QString& command, const Services& services, const QString& name) {
    const QFileInfo info(services.files.pathOf(name));
    // This test comes first because isFile follows links and would accept one that points to a
    // regular file.
    if (info.isSymLink()) {
        cliErr(QStringLiteral("vesk-cli %1: %2: %3").arg(command, shownName(name), fileErrorText(ELOOP)));
        return false;
    }
    if (info.isFile())
        return true;
    // What still exists at this point is a folder or a special file, hence the two wordings.
    cliErr(QStringLiteral("vesk-cli %1: %2: %3 in %4")
               .arg(command, shownName(name),
                    info.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file"),
                    services.files.folder()));
    return false;
}
