#include "args.h"
#include "cli.h"

#include "shell/services.h"
#include "subtitles/generate.h"

#include <cstdio>
#include <unistd.h>

namespace {
constexpr const char* kPrefix = "vesk-cli subtitles: ";

// A one-line bar on stderr, redrawn in place; console lines clear it first so they stay
// readable.
class TerminalBar {
  public:
    void draw(const GenerateProgress& p) {
        constexpr int width = 30;
        const int filled = static_cast<int>(p.fraction * width);
        QString line = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                       QString(width - filled, QLatin1Char('.')) +
                       QStringLiteral("] %1% %2 %3")
                           .arg(static_cast<int>(p.fraction * 100), 3)
                           .arg(p.phase == GenerateProgress::Phase::Reading ? QStringLiteral("reading")
                                                                            : QStringLiteral("writing"),
                                p.message) +
                       QStringLiteral("\x1b[K");
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        m_shown = true;
    }
    void clear() {
        if (!m_shown)
            return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }

  private:
    bool m_shown = false;
};

int run(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("subtitles");
    const auto parsed =
        CliArgs::parse(command, args, {{QStringLiteral("from"), true}, {QStringLiteral("to"), true}});
    if (!parsed)
        return CliUsage;
    const QString from = parsed->value(QStringLiteral("from")), to = parsed->value(QStringLiteral("to"));
    if (from.isEmpty() || to.isEmpty())
        return cliUsageError(command, QStringLiteral("needs --from and --to"));
    const Clock& clock = services.clock;
    QString error;
    const auto fromTime = parseCliTime(from, clock, &error);
    const auto toTime = fromTime ? parseCliTime(to, clock, &error) : std::nullopt;
    if (!fromTime || !toTime)
        return cliUsageError(command, error);
    // A range the generator would refuse is the user's mistake, not a failure: checked here, it
    // also keeps the generator's console line from repeating the reason.
    if (*toTime < *fromTime)
        return cliUsageError(command, QStringLiteral("--to (%1) is before --from (%2)").arg(to, from));
    if (const auto refused = checkSubtitleRange(*fromTime, *toTime))
        return cliUsageError(command, refused->reason);

    const bool terminal = isatty(fileno(stderr)) != 0;
    TerminalBar bar;
    GenerateOptions options;
    options.console = [&](const QString& line) {
        bar.clear();
        cliErr(line);
    };
    if (terminal) {
        options.progressIntervalMs = 100;
        options.progress = [&](const GenerateProgress& p) { bar.draw(p); };
    }
    const GenerateResult result = generateSubtitles(*fromTime, *toTime, services.files, clock, options);
    bar.clear();
    if (!result.written()) {
        cliErr(kPrefix + result.reason);
        return CliFailed;
    }
    cliOut(result.path);
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("subtitles"),
    QStringLiteral("subtitles --from=TIME --to=TIME  write a subtitle file for a time range"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] subtitles --from=TIME --to=TIME\n\n"
                   "Generates a subtitle file (.ass) with one entry per second from --from to --to,\n"
                   "merging the readings of every data file in the data folder, and prints its\n"
                   "path on stdout. Ranges shorter than one second or longer than 31 days are\n"
                   "refused.\n\n"
                   "  --from=TIME  the start of the range\n"
                   "  --to=TIME    the end of the range\n\n"
                   "TIME is local time as \"2025-09-01 20:00:00\" or ISO 8601 as\n"
                   "2025-09-01T20:00:00 (seconds optional), or a date alone for its midnight;\n"
                   "\"Z\" or an offset such as +08:00 at the end makes it UTC or that offset\n"
                   "instead. A day beyond the end of its month carries over (2025-04-31 is\n"
                   "2025-05-01).\n\n"
                   "Exit status: 0 written, 1 nothing written (the reason on stderr), 2 usage\n"
                   "error (a reversed, empty or too long range included)."),
    run}};
} // namespace
