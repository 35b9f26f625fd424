// vesk-sim: an instrument that connects to the application over TCP, for tests, demos and
// users without hardware.
#include "link/protocol.h"
#include "shell/time_grammar.h"
#include "shell/version.h"
#include "sim/sim_client.h"
#include "sim/sim_instrument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdio>
#include <optional>

namespace {

// Kept apart from 1, the status main() returns for a failed connection, so a script can tell a
// mistyped option from an application that isn't listening.
constexpr int kUsage = 2;

// Hands back the exit status so that main() can print and leave in one step, as `return
// usageError(...)`. The text goes to stderr, which keeps stdout for the help, the version and the
// log of lines.
int usageError(const QString& text) {
    std::fprintf(stderr, "vesk-sim: %s (see vesk-sim --help)\n", text.toUtf8().constData());
    return kUsage;
}

// An integer option; throws ProtocolError with the option's name.
qint64 integerOption(const QCommandLineParser& p, const QString& name) {
    // decimalWord() gets the bare text and can't know which option it came from, so its exception
    // is replaced by one that names it: --port abc gives `--port needs an integer, not "abc"`. No
    // range is checked here; that is left to the callers and to config.validate().
    try {
        return decimalWord(p.value(name));
    } catch (const ProtocolError&) {
        throw ProtocolError(QStringLiteral("--%1 needs an integer, not \"%2\"").arg(name, p.value(name)));
    }
}

// A time in the grammar every command shares, local times in `zone`.
qint64 timeOption(const QCommandLineParser& p, const QString& name, const QTimeZone& zone) {
    // parseTimeText() reports a bad time through its empty result and `error`. Turning that into a
    // ProtocolError lets readSimOptions() handle it in the same catch as a bad integer.
    QString error;
    const auto ms = parseTimeText(p.value(name), zone, &error);
    if (!ms)
        throw ProtocolError(QStringLiteral("--%1: %2").arg(name, error));
    return *ms;
}

// What vesk-sim --help says above its options.
QString simDescription() {
    // The text repeats facts the instrument's code has to match (reply layouts, sample sizes,
    // intervals), so a change on either side needs one on the other. With the default 240 payload
    // bytes a record spans 12 s on model 3 (120 samples at 100 ms), 40 s on model 5 (40 samples at
    // 1 s) and 24 s on model 7.
    return QStringLiteral(
        "Simulates a logging instrument: connects to the application at HOST:PORT and\n"
        "speaks the instrument line protocol. It answers \"info\", \"get INDEX -N\",\n"
        "\"start NOW TIME MODE ...\", \"stop\" and \"set 100 HIGH LOW\", sends a status line\n"
        "every --status-interval and live lines while its live output is on (from\n"
        "\"start\" until \"stop\", or always with --live).\n"
        "\n"
        "Lines it sends (each ended by --line-ending):\n"
        "  info reply:  OK / VESK FIRMWARE BUILD-DATE SERIAL CAPACITY MODEL / empty line\n"
        "  get reply:   OK / one line per slot: INDEX TIME BYTES PAYLOAD / empty line\n"
        "               INDEX, TIME (ms since the epoch) and BYTES in lowercase hex,\n"
        "               PAYLOAD in Base64; newest first from INDEX down, wrapping below\n"
        "               0 to CAPACITY-1; a slot never written reads INDEX 0 0\n"
        "  other:       OK / empty line, or ERR TEXT / empty line\n"
        "  status:      ^STAT SERIAL TIME WRITE-INDEX RECORDING LIVE   (decimal)\n"
        "  live:        model 3 \"~ HH LL\", model 5 \"~ SSVVVVVV PPPP\" (hex),\n"
        "               model 7 \"~ sPPPpp sRRRrr sHHHhh\" (sign mark 0 or 1, decimal)\n"
        "\n"
        "Records lie back to back in the ring: record k starts where record k-1 ends\n"
        "(payload samples x sample interval: model 3 2 bytes per 100 ms, model 5 6 bytes\n"
        "per second, model 7 10 bytes per second). While recording it writes a new record\n"
        "each time one record's span has passed.\n"
        "\n"
        "Exit status: 0 when the application closes the connection, 1 when the\n"
        "connection fails, 2 for a usage error.");
}

// A default given as the last string is what value() returns when the option is absent, so
// defaults pass through the same parsing and checks as typed values. Each is also quoted in its
// help text, so change both together. --write-index, --start-time and --tz have no default and
// must be tested with isSet(); an entry without a value name, such as --live, is a plain switch.
QList<QCommandLineOption> simOptions() {
    return {
        {QStringLiteral("host"), QStringLiteral("Address of the application (default 127.0.0.1)."),
         QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Port of the application (default 9292)."),
         QStringLiteral("port"), QStringLiteral("9292")},
        {QStringLiteral("model"),
         QStringLiteral(
             "Instrument model: 3 gamma, 5 depth and speed, 7 heading, pitch and roll (default 5)."),
         QStringLiteral("model"), QStringLiteral("5")},
        {QStringLiteral("serial"), QStringLiteral("Serial number (default 10001)."), QStringLiteral("n"),
         QStringLiteral("10001")},
        {QStringLiteral("capacity"), QStringLiteral("Number of record slots in the ring (default 4096)."),
         QStringLiteral("n"), QStringLiteral("4096")},
        {QStringLiteral("records"),
         QStringLiteral("Records written since the ring was empty; more than --capacity means the ring has "
                        "wrapped and holds the newest CAPACITY of them (default 200)."),
         QStringLiteral("n"), QStringLiteral("200")},
        {QStringLiteral("write-index"),
         QStringLiteral("Slot the instrument writes next, 0 to CAPACITY-1; the newest record is in the slot "
                        "below it (default RECORDS modulo CAPACITY)."),
         QStringLiteral("n")},
        {QStringLiteral("start-time"),
         QStringLiteral("Time of the first record written, such as 2025-09-01T08:00:00Z, \"2025-09-01 "
                        "16:00\" (local time) or @1756713600000 (ms since the epoch) (default: the "
                        "newest record ends now)."),
         QStringLiteral("time")},
        {QStringLiteral("tz"),
         QStringLiteral("Zone of local times given to --start-time: an IANA name such as Asia/Shanghai, or "
                        "UTC (default: the machine's zone)."),
         QStringLiteral("zone")},
        {QStringLiteral("payload-bytes"),
         QStringLiteral("Payload bytes per record, rounded down to whole samples (default 240: 120 samples "
                        "of model 3, 40 of model 5, 24 of model 7)."),
         QStringLiteral("n"), QStringLiteral("240")},
        {QStringLiteral("status-interval"),
         QStringLiteral("Milliseconds between status lines; 0 sends none (default 1000)."),
         QStringLiteral("ms"), QStringLiteral("1000")},
        {QStringLiteral("live-interval"),
         QStringLiteral("Milliseconds between live lines while live output is on (default 1000)."),
         QStringLiteral("ms"), QStringLiteral("1000")},
        {QStringLiteral("live"), QStringLiteral("Live output on from the start, also when not recording.")},
        {QStringLiteral("recording"), QStringLiteral("Recording (and live output) on from the start.")},
        {QStringLiteral("clock-offset"),
         QStringLiteral("Instrument clock minus the computer's clock in ms, e.g. 5000 to provoke the clock "
                        "warning; \"start\" resets the clock (default 0)."),
         QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("clock-drift"),
         QStringLiteral("The instrument's clock runs fast by this many parts per million (slow if negative), "
                        "e.g. 50 to gain 4.3 s a day (default 0)."),
         QStringLiteral("ppm"), QStringLiteral("0")},
        {QStringLiteral("firmware"),
         QStringLiteral("Firmware version word of the info reply (default 2.3.1)."), QStringLiteral("text"),
         QStringLiteral("2.3.1")},
        {QStringLiteral("build-date"),
         QStringLiteral("Build date word of the info reply (default 2025-08-30)."), QStringLiteral("text"),
         QStringLiteral("2025-08-30")},
        {QStringLiteral("line-ending"),
         QStringLiteral("Terminator of the lines it sends: lf, crlf or cr (default lf)."),
         QStringLiteral("kind"), QStringLiteral("lf")},
        {QStringLiteral("profile"),
         QStringLiteral("Model 5's depth: swell (around 15 m, the default) or cast (lowered to 40 m with a "
                        "pause on the way down, a rest at the bottom, raised and rested at the surface; one "
                        "cast every 20 minutes)."),
         QStringLiteral("kind"), QStringLiteral("swell")},
        {QStringLiteral("quiet"), QStringLiteral("Print nothing but errors (otherwise every command received "
                                                 "and every reply's first line go to stdout).")},
    };
}

// The options into the instrument's and the connection's settings; the usage error, or nullopt.
std::optional<QString> readSimOptions(const QCommandLineParser& p, SimConfig& config,
                                      SimClient::Options& client) {
    // One try covers the whole reading, since integerOption() and timeOption() throw while the
    // range checks return their text directly. Settings are stored as they are read, so after a
    // problem `config` and `client` are half filled and the caller must not use them.
    try {
        client.host = p.value(QStringLiteral("host"));
        // Checked while still 64 bits wide: a cast to quint16 first would turn 65537 into port 1
        // and let it pass.
        const qint64 port = integerOption(p, QStringLiteral("port"));
        if (port < 1 || port > 65535)
            return QStringLiteral("--port must lie in 1 .. 65535");
        client.port = static_cast<quint16>(port);
        config.model = static_cast<int>(integerOption(p, QStringLiteral("model")));
        config.serial = integerOption(p, QStringLiteral("serial"));
        config.capacity = integerOption(p, QStringLiteral("capacity"));
        config.records = integerOption(p, QStringLiteral("records"));
        // Assigned only when given, so that an absent option leaves the field as SimConfig sets it
        // up and the slot can follow from the other numbers: by the help text, 200 records in 4096
        // slots put the next write in slot 200.
        if (p.isSet(QStringLiteral("write-index")))
            config.writeIndex = integerOption(p, QStringLiteral("write-index"));
        // The zone has to be settled before --start-time is read, whatever the order on the
        // command line. With --tz Asia/Shanghai, "2025-09-01 16:00" becomes 08:00 UTC, which is
        // 1756713600000. A wrong zone name is refused even when no start time is given.
        QTimeZone zone = QTimeZone::systemTimeZone();
        if (p.isSet(QStringLiteral("tz"))) {
            QString error;
            const auto named = zoneFromName(p.value(QStringLiteral("tz")), &error);
            if (!named)
                return QStringLiteral("--tz: ") + error;
            zone = *named;
        }
        if (p.isSet(QStringLiteral("start-time")))
            config.startTime = timeOption(p, QStringLiteral("start-time"), zone);
        const qint64 payload = integerOption(p, QStringLiteral("payload-bytes"));
        // Clamped before narrowing to int, so that a huge number can't wrap into a plausible one:
        // 4294967536 would become 240, but is held at 1048576. Anything below zero becomes -1 and
        // so stays recognisably negative for config.validate().
        config.payloadBytes = static_cast<int>(std::clamp<qint64>(payload, -1, 1 << 20));
        const qint64 status = integerOption(p, QStringLiteral("status-interval"));
        const qint64 live = integerOption(p, QStringLiteral("live-interval"));
        // Zero is allowed for the status interval only, where it means no status lines; the live
        // interval needs at least 1 ms. The upper limit is 24 hours in milliseconds, which also
        // makes the casts to int below lossless.
        if (status < 0 || status > 86400000 || live < 1 || live > 86400000)
            return QStringLiteral(
                "--status-interval must lie in 0 .. 86400000 and --live-interval in 1 .. 86400000");
        client.statusIntervalMs = static_cast<int>(status);
        client.liveIntervalMs = static_cast<int>(live);
        config.live = p.isSet(QStringLiteral("live"));
        config.recording = p.isSet(QStringLiteral("recording"));
        config.clockOffsetMs = integerOption(p, QStringLiteral("clock-offset"));
        bool driftOk = false;
        config.clockDriftPpm = p.value(QStringLiteral("clock-drift")).toDouble(&driftOk);
        if (!driftOk)
            return QStringLiteral("--clock-drift needs a number of ppm, not \"%1\"")
                .arg(p.value(QStringLiteral("clock-drift")));
        config.firmware = p.value(QStringLiteral("firmware"));
        config.buildDate = p.value(QStringLiteral("build-date"));
        // The word is translated to the actual bytes here, and SimClient searches replies for
        // those same bytes to find the end of the first line. An unknown word is refused instead
        // of falling back to lf.
        const QString ending = p.value(QStringLiteral("line-ending"));
        if (ending == QLatin1String("lf"))
            config.lineEnding = "\n";
        else if (ending == QLatin1String("crlf"))
            config.lineEnding = "\r\n";
        else if (ending == QLatin1String("cr"))
            config.lineEnding = "\r";
        else
            return QStringLiteral("--line-ending must be lf, crlf or cr");
        // The comparison is case-sensitive, so "Cast" is refused. The word is checked for every
        // model, although the help describes it for model 5 only.
        const QString profile = p.value(QStringLiteral("profile"));
        if (profile == QLatin1String("swell"))
            config.depthProfile = SimConfig::DepthProfile::Swell;
        else if (profile == QLatin1String("cast"))
            config.depthProfile = SimConfig::DepthProfile::Cast;
        else
            return QStringLiteral("--profile must be swell or cast");
        client.quiet = p.isSet(QStringLiteral("quiet"));
    } catch (const ProtocolError& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must exist before the sockets and timers below. Being declared first, it is also destroyed
    // after them.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesk-sim"));

    QCommandLineParser p;
    p.setApplicationDescription(simDescription());
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions(simOptions());
    // parse() only reports a problem, whereas process() would print it and end the program itself.
    // That way a wrong option ends with status 2, and the help text can be altered before it is
    // printed.
    if (!p.parse(QCoreApplication::arguments()))
        return usageError(p.errorText());
    // Help and version are answered before any value is read, so `--help --port abc` still prints
    // the help and returns 0.
    if (p.isSet(QStringLiteral("help"))) {
        // Qt names the program as it was started (a path); man pages and users want its name.
        const QString help = p.helpText().replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                                                  QStringLiteral("Usage: vesk-sim"));
        std::fputs(help.toUtf8().constData(), stdout);
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::printf("vesk-sim %s\n%s\n", kVersion, kBuildText);
        return 0;
    }
    // Everything is given through named options, so a stray word, such as a host name without
    // --host, is an error and not silently ignored.
    if (!p.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first()));

    SimConfig config;
    SimClient::Options client;
    // A value here means failure, and nullopt means that all options were read. config.validate()
    // comes after it because it judges the finished configuration, where defaults and given values
    // are combined; an empty text from it means no objection.
    if (const auto problem = readSimOptions(p, config, client))
        return usageError(*problem);
    if (const QString problem = config.validate(); !problem.isEmpty())
        return usageError(problem);

    // The instrument is declared before the client that is built on it, so it is destroyed after
    // it. precomputeLines() runs before the client exists, so no connection is waiting meanwhile.
    SimInstrument instrument(config);
    instrument.precomputeLines();
    SimClient sim(instrument, client);
    int rc = 0;
    // Set before start() so that no ending goes unnoticed. The reason is ignored because
    // SimClient::finish() has already printed it where it should be. exit() only ends the event
    // loop; the process status comes from `rc`, which main() returns below.
    sim.onFinished = [&rc](const QString&, bool failed) {
        rc = failed ? 1 : 0;
        QCoreApplication::exit(rc);
    };
    // This only asks for the connection. The conversation itself runs inside exec(), from socket
    // and timer signals, until onFinished ends the loop.
    sim.start();
    app.exec();
    return rc;
}
