// vesk-cli download against the vesk-sim program: both real processes over loopback.
#include "store_test_util.h"

#include "sim_records.h"

#include "store/clock_log.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the download command and simulated instruments as child processes and compares what they
// leave behind (exit codes, output streams, data files, clock logs) with what SimInstrument
// computes in the test. Single downloads go through run(), which starts both programs and returns
// once they have ended. The tests for several instruments start the command first, connect
// simulators one at a time, and read its output as it grows. Every process of a test shares one
// port from freePort() and the temporary documents folder of StoreDir. Expected file contents come
// from recordLines() over the ring's readable records, so the config given to the simulator and
// the one used for the expectation must match.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// waitForFinished is false for a process that has already ended.
bool ended(QProcess& p, int ms) {
    // The state is asked first, so a process that ended during an earlier wait counts as ended at
    // once. A process still starting is not NotRunning and gets the wait, up to `ms`.
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

// Port 0 lets the system choose an unused port. The probe closes when it goes out of scope on
// return, which frees the port for the command to listen on.
quint16 freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    return probe.serverPort();
}

// For downloads with at most one simulator, where a test needs only the final result of the
// command.
class CliDownload : public StoreDir {
  protected:
    // Runs vesk-cli download on a free port; with `simArgs`, a vesk-sim connects to it. The
    // simulator is restarted until the command listens (it gives up on a refused connection).
    CliRun run(const QStringList& simArgs, const QStringList& extra = {}) {
        const quint16 port = freePort();
        QProcess cli;
        // --documents comes before the subcommand, as an option of the program; `extra` follows
        // the subcommand and its port, so it can hold download options only.
        cli.start(QStringLiteral(VESK_CLI_PATH),
                  QStringList{"--documents", docs(), "download", "--port", QString::number(port)} + extra);
        EXPECT_TRUE(cli.waitForStarted(10000));
        QProcess sim;
        const QStringList args =
            QStringList{"--port", QString::number(port), "--status-interval", "100", "--quiet"} + simArgs;
        // With no simulator arguments nothing connects, and the command is left to run into its
        // own timeout.
        if (!simArgs.isEmpty()) {
            sim.start(QStringLiteral(VESK_SIM_PATH), args);
            // The limit keeps a command that never ends from hanging the test; the checks after
            // the loop then report it.
            QDeadlineTimer deadline(60000);
            while (!ended(cli, 50) && !deadline.hasExpired()) {
                // Only a normal exit with status 1 means a refused connection. A simulator that
                // crashed or ended with another status is not started again, so the exit code
                // check below can still see it.
                const bool refused =
                    ended(sim, 50) && sim.exitStatus() == QProcess::NormalExit && sim.exitCode() == 1;
                if (refused)
                    sim.start(QStringLiteral(VESK_SIM_PATH), args);
            }
            // The command's end closes the connection, which ends the simulator normally.
            EXPECT_TRUE(ended(sim, 10000));
            // Status 0 also proves that the last simulator started was connected, since one that
            // was refused ends with 1.
            EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
        }
        // This is the only wait for the command when no simulator was started; after the loop it
        // usually returns at once.
        EXPECT_TRUE(ended(cli, 60000));
        return CliRun{cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                      QString::fromUtf8(cli.readAllStandardError())};
    }
};

// The ring shared by most tests: 300 slots, of which the one at the write index is not read, so at
// most 299 records come out. With 450 records the write index is 450 % 300 = 150 and records 151
// to 449 are readable; with 120 nothing has been overwritten and all are. A payload of 20 bytes is
// two seconds of data for model 7.
SimConfig attitude(qint64 records) {
    SimConfig c;
    c.model = 7;
    c.serial = 88;
    c.capacity = 300;
    c.records = records;
    c.startTime = 1756684800000LL; // 2025-09-01T00:00:00Z
    c.payloadBytes = 20;
    return c;
}

// Turns a config into the simulator's options, so that the program and a SimInstrument built from
// the same config describe the same ring. startTime is dereferenced and must be set, as attitude()
// does; the "@" marks it as milliseconds since the epoch. A config field that is not listed here
// does not reach the program.
QStringList simArgs(const SimConfig& c) {
    return {"--model",         QString::number(c.model),
            "--serial",        QString::number(c.serial),
            "--capacity",      QString::number(c.capacity),
            "--records",       QString::number(c.records),
            "--start-time",    "@" + QString::number(*c.startTime),
            "--payload-bytes", QString::number(c.payloadBytes)};
}

// The second run meets a file that already ends at record 449, the newest in the ring, so it must
// leave the bytes as they are and still succeed.
TEST_F(CliDownload, TwiceInARowTheSecondAppendsNothing) {
    const SimConfig ring = attitude(450);
    const SimInstrument expected(ring);
    const CliRun first = run(simArgs(ring));
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_EQ(withoutElapsed(first.out), QStringLiteral("appended 299 records to 88-7.txt\n"));
    // An empty stderr matters here: a first download from a ring that has wrapped has no earlier
    // file to leave a gap after, so it gives no warning.
    EXPECT_EQ(first.err, QString());
    const QByteArray content = recordLines(expected, 151, 449); // slot 150 is at the write index
    EXPECT_EQ(read(QStringLiteral("88-7.txt")), content);

    const CliRun second = run(simArgs(ring));
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(withoutElapsed(second.out), QStringLiteral("appended 0 records to 88-7.txt\n"));
    EXPECT_EQ(read(QStringLiteral("88-7.txt")), content);
}

// The write index is 900 % 300 = 0, so record 600 is not read and the second run appends 601 to
// 899. Records 450 to 600 are in neither part of the file, and that gap is what the warning is
// about.
TEST_F(CliDownload, WarnsWhenTheRingWasOverwrittenPastTheFile) {
    const CliRun first = run(simArgs(attitude(450)));
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // 450 more records: the ring now holds records 600 to 899, the file ends at 449.
    const SimConfig later = attitude(900);
    const CliRun second = run(simArgs(later));
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    // The result on stdout, the warning on stderr.
    EXPECT_EQ(withoutElapsed(second.out), QStringLiteral("appended 299 records to 88-7.txt\n"));
    const QStringList warnings = second.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line: the gap is reported once, and nothing else goes to stderr.
    ASSERT_EQ(warnings.size(), 1) << second.err.toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("warning: "))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("may have been overwritten on the instrument")));
    const SimInstrument expected(later);
    // One SimInstrument serves both parts, although the first part was written from the config
    // with 450 records. The two configs differ only in that count, and a record's line has to be
    // the same under both.
    EXPECT_EQ(read(QStringLiteral("88-7.txt")),
              recordLines(expected, 151, 449) + recordLines(expected, 601, 899));
}

// Follows a clock offset of 5 s from the log written during the download, through the summary in
// both its forms, to subtitles made on either clock.
TEST_F(CliDownload, KeepsTheInstrumentsClockBesideItsData) {
    const CliRun r = run(simArgs(attitude(450)) + QStringList{"--clock-offset", "5000"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    const ClockLogRead log = readClockLog(path(QStringLiteral("88-7.clock")));
    ASSERT_FALSE(log.pairs.empty());
    EXPECT_EQ(log.skipped, 0);
    // Estimated at the computer time of the last pair, so the result describes the moment of the
    // download. A positive offset means that the instrument is ahead.
    const ClockEstimate clock = estimateClock(log.pairs, log.pairs.back().computer);
    // The tolerance of 0.1 s leaves room for the delay between the instrument sending its time and
    // the computer noting its own.
    EXPECT_NEAR(static_cast<double>(clock.offsetMs) / 1000.0, 5.0, 0.1);

    // summary says so over the file's span, in words and as numbers.
    QProcess summary;
    summary.start(QStringLiteral(VESK_CLI_PATH), {"--documents", docs(), "summary", "88-7.txt"});
    ASSERT_TRUE(summary.waitForFinished(20000));
    const QString text = QString::fromUtf8(summary.readAllStandardOutput());
    // The number of pairs depends on how many status messages arrived during the read, so the
    // pattern accepts any count, with the singular for one. The closing \n$ makes this the last
    // line of the summary.
    const QRegularExpression clockLine(QStringLiteral(
        "\ninstrument clock minus computer clock: \\+5\\.0 s at the first record, \\+5\\.0 s at the end; "
        "drift not yet known \\((1 pair|\\d+ pairs) in 88-7\\.clock\\)\n$"));
    EXPECT_TRUE(clockLine.match(text).hasMatch()) << text.toStdString();
    // The same QProcess can be started again because the wait above saw its first run end.
    summary.start(QStringLiteral(VESK_CLI_PATH), {"--documents", docs(), "summary", "88-7.txt", "--json"});
    ASSERT_TRUE(summary.waitForFinished(20000));
    const QJsonObject segment =
        QJsonDocument::fromJson(summary.readAllStandardOutput()).array().at(0).toObject();
    EXPECT_NEAR(segment[QStringLiteral("clockOffsetMs")].toDouble(), 5000, 100);
    // isNull() is true only for a key that is present with the value null; a missing key would
    // read as undefined and fail here.
    EXPECT_TRUE(segment[QStringLiteral("clockDriftMsPerDay")].isNull());

    // Subtitles on the computer's clock show at each second the readings the instrument's clock
    // put 5 s later; the instruments' clock (the default) is untouched.
    const auto subtitles = [&](const QStringList& extra, const QString& output) {
        // Runs the command to write a subtitle file, then returns the text of its Style1 events in
        // file order. `output` is a full path, while read() takes a name inside the data folder,
        // hence the last section after the slash.
        QProcess p;
        p.start(QStringLiteral(VESK_CLI_PATH),
                QStringList{"--documents", docs(), "subtitles", "--output", output} + extra);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList values; // the second line of each second: heading, pitch, roll
        for (const QByteArray& line : read(output.section('/', -1)).split('\n'))
            if (line.contains(",Style1,"))
                values.append(QString::fromUtf8(line.mid(line.indexOf(",,,,,,") + 6)));
        return values;
    };
    const QStringList recorded =
        subtitles({"--from=2025-09-01T00:10:00Z", "--to=2025-09-01T00:10:20Z"}, path("rec.ass"));
    // Both bounds are 5 s earlier than above: what the instrument stamped 00:10:00 happened at
    // 00:09:55 on the computer's clock. With the correction both ranges select the same 20
    // readings.
    const QStringList corrected = subtitles(
        {"--from=2025-09-01T00:09:55Z", "--to=2025-09-01T00:10:15Z", "--clock=computer"}, path("pc.ass"));
    ASSERT_EQ(recorded.size(), 20);
    // A line of placeholders would mean a second without data, and two lists made only of those
    // would compare equal without showing anything.
    EXPECT_FALSE(recorded.contains(QStringLiteral("方位# 俯仰# 横滚# 伽玛#")));
    EXPECT_EQ(corrected, recorded);
}

// The port number differs from run to run, so the message is checked from its two ends, around the
// number.
TEST_F(CliDownload, NoInstrumentWithinTheTimeout) {
    const CliRun r = run({}, {"--timeout", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vesk-cli download: no instrument connected to port ")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(QStringLiteral(" within 1 s\n"))) << r.err.toStdString();
    EXPECT_FALSE(exists(QStringLiteral("88-7.txt")));
}

// Another process holding the data folder makes the append wait as long as --timeout says, not
// the default.
TEST_F(CliDownload, TheLockWaitFollowsTheTimeout) {
    // O_CLOEXEC keeps the descriptor out of the child processes. An flock lock lasts until every
    // copy of its descriptor is closed, so the close after the run must be the last one.
    const int held = ::open(QFile::encodeName(path(QStringLiteral(".vesk.lock"))).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The lock is held for the whole run, so the command can read the instrument but never gets to
    // write. It has to give up after 2 s, leaving no data file.
    const CliRun r = run(simArgs(attitude(450)), {"--timeout", "2"});
    ::close(held);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("waiting for another process to finish writing in ")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral(" busy for 2 s; nothing was changed"))) << r.err.toStdString();
    EXPECT_FALSE(exists(QStringLiteral("88-7.txt")));
}

// `taken` listens until the end of the test, so the command finds its port occupied whenever it
// tries. No simulator is needed, since it fails before any connection.
TEST_F(CliDownload, PortInUse) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    QProcess cli;
    cli.start(QStringLiteral(VESK_CLI_PATH), {"--documents", docs(), "download", "--port",
                                              QString::number(taken.serverPort()), "--timeout", "5"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(err.startsWith(
        QStringLiteral("vesk-cli download: cannot listen on port %1: ").arg(taken.serverPort())))
        << err.toStdString();
}

// Covers values out of range (0), not a number (x), not whole (1.5) or absent, an unexpected
// argument and an unknown option. The rest are combinations: --count without --all, --count with
// --watch, and --all together with --watch. Each must give status 2, where a download that fails
// gives 1.
TEST_F(CliDownload, UsageErrors) {
    for (const QStringList& args :
         {QStringList{"--port", "0"}, QStringList{"--port", "x"}, QStringList{"--port"},
          QStringList{"--timeout", "0"}, QStringList{"--timeout", "1.5"}, QStringList{"extra"},
          QStringList{"--bogus"}, QStringList{"--count", "2"}, QStringList{"--all", "--watch"},
          QStringList{"--all", "--count", "0"}, QStringList{"--watch", "--count", "2"}}) {
        QProcess cli;
        cli.start(QStringLiteral(VESK_CLI_PATH), QStringList{"--documents", docs(), "download"} + args);
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(cli.readAllStandardError().startsWith("vesk-cli download: "));
    }
    QProcess help;
    help.start(QStringLiteral(VESK_CLI_PATH), {"download", "--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    EXPECT_TRUE(text.contains("--port=N") && text.contains("--timeout=SECONDS")) << text.constData();
}

// ---- several instruments: --all and --watch ----

// vesk-cli download with several simulators of its own on a free port: each simulator is
// started again until the command listens (a simulator gives up on a refused connection).
class CliDownloadMany : public StoreDir {
  protected:
    // The base runs first because startCli() needs the documents folder it makes. The port is
    // fixed here so that the command and every simulator of the test agree on it.
    void SetUp() override {
        StoreDir::SetUp();
        port = freePort();
    }
    // A watch does not end by itself, and a failed assertion can leave any process running, so all
    // are killed and waited for before the base removes the folder they use. The simulators go
    // first.
    void TearDown() override {
        for (auto& sim : sims)
            if (sim->state() != QProcess::NotRunning) {
                sim->kill();
                sim->waitForFinished(5000);
            }
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished(5000);
        }
        StoreDir::TearDown();
    }
    void startCli(const QStringList& extra) {
        cli.start(QStringLiteral(VESK_CLI_PATH),
                  QStringList{"--documents", docs(), "download", "--port", QString::number(port)} + extra);
        ASSERT_TRUE(cli.waitForStarted(10000));
    }
    // Starts a simulator and returns once it is connected (it runs until the command ends or
    // the test kills it).
    QProcess* connectSim(const QStringList& simArgs) {
        // The fixture owns the process. Because the vector holds pointers, the one returned here
        // stays valid when later simulators are added.
        sims.push_back(std::make_unique<QProcess>());
        QProcess* sim = sims.back().get();
        const QStringList args =
            QStringList{"--port", QString::number(port), "--status-interval", "100", "--quiet"} + simArgs;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            sim->start(QStringLiteral(VESK_SIM_PATH), args);
            EXPECT_TRUE(sim->waitForStarted(10000));
            // A refused connection ends the simulator at once with status 1; one the command
            // closed (it read the instrument and ended) with 0.
            if (!sim->waitForFinished(300) || sim->exitCode() == 0)
                return sim;
        }
        ADD_FAILURE() << "the simulator could not connect";
        return sim;
    }
    // Reads the command's stdout until it holds `n` lines.
    QStringList outputLines(int n) {
        QDeadlineTimer deadline(60000);
        while (m_out.count('\n') < n && !deadline.hasExpired() && cli.state() != QProcess::NotRunning) {
            cli.waitForReadyRead(200);
            m_out += cli.readAllStandardOutput();
        }
        // Reached also when the command has already ended and the loop never ran; its remaining
        // output is still in the process's buffer and is picked up here.
        m_out += cli.readAllStandardOutput();
        return QString::fromUtf8(m_out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QJsonObject object(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

    quint16 port = 0;
    QProcess cli;
    std::vector<std::unique_ptr<QProcess>> sims;

  private:
    QByteArray m_out;
};

// A separate serial for each instrument gives each its own file, such as 71-7.txt for serial 71
// and model 7.
SimConfig numbered(qint64 serial, qint64 records) {
    SimConfig c = attitude(records);
    c.serial = serial;
    return c;
}

TEST_F(CliDownloadMany, AllReadsEachInstrumentOnceUntilNoneHasComeForTheTimeout) {
    startCli({"--all", "--timeout", "2", "--json"});
    // One ring that has wrapped (450 records, 299 readable) and two that have not (120 and 299),
    // so full and partial rings are read in one session.
    const QList<SimConfig> rings{numbered(71, 450), numbered(72, 120), numbered(73, 299)};
    for (const SimConfig& ring : rings)
        connectSim(simArgs(ring));
    // No --count: the command ends 2 s after the last instrument connected, all read.
    ASSERT_TRUE(ended(cli, 60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList lines = outputLines(3);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    QMap<qint64, QJsonObject> reads;
    // Keyed by serial because reads may finish in another order than the instruments connected. A
    // serial that is missing gives an empty object below, whose model reads as 0 and fails the
    // check.
    for (const QString& line : lines)
        reads.insert(object(line)[QStringLiteral("serial")].toInteger(), object(line));
    for (const SimConfig& ring : rings) {
        const SimInstrument expected(ring);
        const QString name = QStringLiteral("%1-7.txt").arg(ring.serial);
        // A ring of 300 holds the 299 newest records below the write index.
        const qint64 first = std::max<qint64>(ring.records - 299, 0);
        EXPECT_EQ(read(name), recordLines(expected, first, ring.records - 1)) << name.toStdString();
        const QJsonObject o = reads.value(ring.serial);
        EXPECT_EQ(o[QStringLiteral("model")].toInt(), 7);
        EXPECT_EQ(o[QStringLiteral("file")].toString(), name);
        // For 450 records `first` is 151, giving 299; for 120 and 299 it is 0 and the whole ring
        // counts.
        EXPECT_EQ(o[QStringLiteral("records")].toInteger(), ring.records - first);
        EXPECT_TRUE(o[QStringLiteral("seconds")].isDouble());
        EXPECT_EQ(o[QStringLiteral("warnings")].toArray().size(), 0);
        EXPECT_TRUE(o[QStringLiteral("error")].isNull());
    }
}

// No --timeout is given: the second completed read is what has to end the command.
TEST_F(CliDownloadMany, AllEndsAfterCountReads) {
    startCli({"--all", "--count", "2"});
    connectSim(simArgs(numbered(81, 100)));
    connectSim(simArgs(numbered(82, 100)));
    ASSERT_TRUE(ended(cli, 60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList lines = outputLines(2);
    ASSERT_EQ(lines.size(), 2);
    QStringList results{withoutElapsed(lines[0] + '\n'), withoutElapsed(lines[1] + '\n')};
    // Sorted because either instrument may be finished first.
    results.sort();
    EXPECT_EQ(results.join(QString()),
              QStringLiteral("appended 100 records to 81-7.txt\nappended 100 records to 82-7.txt\n"));
}

TEST_F(CliDownloadMany, WatchReadsAnInstrumentEachTimeItConnects) {
    startCli({"--watch", "--json"});
    const SimConfig before = attitude(450);
    QProcess* first = connectSim(simArgs(before));
    // Waits for the first result before the simulator is killed, so that the kill cannot cut the
    // read short.
    ASSERT_EQ(outputLines(1).size(), 1);
    // The instrument goes and comes back with 50 more records.
    first->kill();
    first->waitForFinished(5000);
    const SimConfig after = attitude(500);
    connectSim(simArgs(after));
    const QStringList lines = outputLines(2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(object(lines[0])[QStringLiteral("records")].toInteger(), 299);
    // The ring now offers records 201 to 499 and the file ends at 449, so only 450 to 499 are new.
    // The two ranges overlap, and the file runs without a gap from 151 to 499.
    EXPECT_EQ(object(lines[1])[QStringLiteral("records")].toInteger(), 50);
    const SimInstrument expected(after);
    EXPECT_EQ(read(QStringLiteral("88-7.txt")), recordLines(expected, 151, 499));
    // Ctrl-C ends it, with nothing in progress.
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(ended(cli, 10000));
    // A normal exit shows that the command handled the signal instead of being ended by it; 130 is
    // 128 plus the number of SIGINT, 2.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130);
}

TEST_F(CliDownloadMany, AConnectionThatLeavesBeforeAnsweringDoesNotEndTheWatch) {
    startCli({"--watch", "--timeout", "1"});
    // Something that is no instrument (a port scan, say) connects and leaves without a word.
    QTcpSocket stranger;
    ASSERT_TRUE(waitFor(
        [&] {
            // Drops what is left of the previous attempt, since the socket must be unconnected
            // before it can connect again. Attempts fail until the command listens.
            stranger.abort();
            stranger.connectToHost(QHostAddress::LocalHost, port);
            return stranger.waitForConnected(200);
        },
        30000));
    // Waiting for the command's request proves that it has accepted the connection and is
    // expecting an answer when the stranger leaves.
    ASSERT_TRUE(
        waitFor([&] { return stranger.waitForReadyRead(50) && stranger.readAll().contains("info"); }, 10000));
    stranger.disconnectFromHost();
    // Longer than the timeout: the watch goes on listening and reads the instrument that comes.
    EXPECT_FALSE(cli.waitForFinished(2500)) << cli.readAllStandardError().toStdString();
    connectSim(simArgs(attitude(120)));
    const QStringList lines = outputLines(1);
    ASSERT_EQ(lines.size(), 1) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(withoutElapsed(lines[0] + '\n'), QStringLiteral("appended 120 records to 88-7.txt\n"));
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(ended(cli, 10000));
    EXPECT_EQ(cli.exitCode(), 130);
}

TEST_F(CliDownloadMany, CtrlCDuringAReadEndsTheWatchOnceItIsWritten) {
    startCli({"--watch"});
    SimConfig big = attitude(200000);
    // One slot more than there are records, because the slot at the write index is not read; this
    // way all 200,000 can be downloaded.
    big.capacity = 200001;
    connectSim(simArgs(big));
    // The clock log's first pair comes with the status line that starts the read, which takes
    // a while for 200,000 records.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(path(QStringLiteral("88-7.clock"))); }, 60000));
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(ended(cli, 60000));
    // The status is that of an interrupted command even though the read was completed and its
    // result printed.
    EXPECT_EQ(cli.exitCode(), 130);
    const QStringList lines = outputLines(1);
    ASSERT_EQ(lines.size(), 1) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(withoutElapsed(lines[0] + '\n'), QStringLiteral("appended 200000 records to 88-7.txt\n"));
    EXPECT_EQ(read(QStringLiteral("88-7.txt")).count('\n'), 200000);
}

} // namespace
