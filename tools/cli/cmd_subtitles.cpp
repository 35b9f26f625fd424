#include "cli.h"

#include "shell/services.h"
#include "subtitles/generate.h"

#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr const char* kPrefix = "vesk-cli subtitles: ";

// "YYYY-MM-DD HH:MM:SS" in local time, read like the range dialog's pickers: a day beyond the
// end of its month carries over into the next month.
std::optional<qint64> parseLocalTime(const QString& text, const Clock& clock, QString* error) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        *error = QStringLiteral("\"%1\" is not a time of the form YYYY-MM-DD HH:MM:SS").arg(text);
        return std::nullopt;
    }
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        *error = QStringLiteral("\"%1\": month 1-12, day 1-31, hour 0-23, minute and second 0-59").arg(text);
        return std::nullopt;
    }
    return subtitleRangeTime(year, month, day, hour, minute, second, clock);
}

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
    QString from, to;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--from") || a == QLatin1String("--to")) && i + 1 < args.size()) {
            (a == QLatin1String("--from") ? from : to) = args[++i];
            continue;
        }
        cliErr(kPrefix + QStringLiteral("unexpected argument '%1'").arg(a));
        return CliUsage;
    }
    if (from.isEmpty() || to.isEmpty()) {
        cliErr(kPrefix + QStringLiteral("needs --from and --to"));
        return CliUsage;
    }
    const Clock& clock = services.clock;
    QString error;
    const auto fromTime = parseLocalTime(from, clock, &error);
    const auto toTime = fromTime ? parseLocalTime(to, clock, &error) : std::nullopt;
    if (!fromTime || !toTime) {
        cliErr(kPrefix + error);
        return CliUsage;
    }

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
    QStringLiteral(
        "subtitles --from \"YYYY-MM-DD HH:MM:SS\" --to \"YYYY-MM-DD HH:MM:SS\"  write a subtitle file"),
    QStringLiteral("usage: vesk-cli [--documents DIR] subtitles --from \"YYYY-MM-DD HH:MM:SS\" --to "
                   "\"YYYY-MM-DD HH:MM:SS\"\n\n"
                   "Generates a subtitle file (.ass) with one entry per second from --from to --to (local\n"
                   "time; a day beyond the end of its month carries over, so 2025-04-31 is 2025-05-01),\n"
                   "merging the readings of every data file in the data folder, and prints its path.\n"
                   "Ranges shorter than one second or longer than 31 days are refused.\n\n"
                   "Exit status: 0 written, 1 nothing written (the reason on stderr), 2 usage error."),
    run}};
} // namespace
