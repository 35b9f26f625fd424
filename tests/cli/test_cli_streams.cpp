// vesk-cli download against vesk-sim, both real processes over loopback: the result on stdout,
// the warning on stderr, each once.
#include "cli_run.h"

#include <QDeadlineTimer>
#include <QTcpServer>

namespace {

// The state is asked first because waitForFinished returns false for a process that is no longer
// running. The wait also takes in the process's output and its end, as no event loop runs here.
bool ended(QProcess& p, int ms) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

class CliDownloadStreams : public CliFolder {
  protected:
    // A download on a free port from a simulated model-7 ring of 300 slots that has written
    // `records` records since it was empty. The simulator is restarted until the command
    // listens (it gives up on a refused connection).
    CliRun download(qint64 records) {
        // Listening on port 0 lets the system choose a free port. It has to be closed again before
        // the command starts, which listens on that same number.
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        QProcess cli;
        cli.start(QStringLiteral(VESK_CLI_PATH),
                  {"download", "--port=" + port, "--timeout", "20", "--documents=" + docs()});
        EXPECT_TRUE(cli.waitForStarted(10000));
        const QStringList simArgs{"--port",
                                  port,
                                  "--status-interval",
                                  "100",
                                  "--quiet",
                                  "--model",
                                  "7",
                                  "--serial",
                                  "88",
                                  "--capacity",
                                  "300",
                                  "--records",
                                  QString::number(records),
                                  "--start-time",
                                  "2025-09-01T00:00:00Z",
                                  "--payload-bytes",
                                  "20"};
        QProcess sim;
        sim.start(QStringLiteral(VESK_SIM_PATH), simArgs);
        QDeadlineTimer deadline(60000);
        // Each pass waits up to 50 ms for either process. Exit code 1 is the simulator finding
        // nobody listening yet, so it is started again with the same arguments; after any other
        // ending it is left alone and the loop waits for the command.
        while (!ended(cli, 50) && !deadline.hasExpired()) {
            if (ended(sim, 50) && sim.exitStatus() == QProcess::NormalExit && sim.exitCode() == 1)
                sim.start(QStringLiteral(VESK_SIM_PATH), simArgs);
        }
        if (!ended(cli, 1000)) {
            cli.kill();
            ADD_FAILURE() << "vesk-cli download did not end";
        }
        // The simulator may need a moment to end by itself after the download; it is killed only
        // after 10 seconds.
        if (!ended(sim, 10000))
            sim.kill();
        // Collects a command killed above, and returns at once for one that has already ended.
        cli.waitForFinished(5000);
        return CliRun{cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                      QString::fromUtf8(cli.readAllStandardError())};
    }
};

// Both downloads write to the same documents folder, so the second continues the file of the
// first. The first finds no file and so has no gap to report: its stderr must be empty although
// the ring had already wrapped.
TEST_F(CliDownloadStreams, OverwrittenRingWarnsOnStderrOnce) {
    const CliRun first = download(450);
    ASSERT_EQ(first.exit, 0) << first.err.toStdString();
    EXPECT_EQ(withoutElapsed(first.out), QStringLiteral("appended 299 records to 88-7.txt\n"));
    EXPECT_EQ(first.err, QString());

    // 450 more records: the ring holds records 600 to 899, the file ends at 449.
    const CliRun second = download(900);
    // Records 450 to 599, 150 of them, are in neither the file nor the ring. That is a warning and
    // no failure: the exit status stays 0 and the count on stdout is the same as before.
    EXPECT_EQ(second.exit, 0) << second.err.toStdString();
    EXPECT_EQ(withoutElapsed(second.out), QStringLiteral("appended 299 records to 88-7.txt\n"));
    EXPECT_TRUE(second.err.startsWith(QStringLiteral("warning: "))) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("may have been overwritten on the instrument")));
    EXPECT_EQ(second.err.count(QLatin1Char('\n')), 1) << second.err.toStdString();
}

// Ten new records, 450 to 459, follow the first download. The ring of 300 still holds them all, so
// no overwrite warning can mix with the one expected here and stderr can be compared as a whole.
TEST_F(CliDownloadStreams, TornTailIsOneWarningOnStderr) {
    ASSERT_EQ(download(450).exit, 0);
    QFile file(path(QStringLiteral("88-7.txt")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The start of a record without its newline, as a write cut short would leave it: 13 digits, a
    // space and 3 characters make the 17 bytes named in the warning.
    file.write("1756690000000 AAA");
    file.close();
    const CliRun r = download(460);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(withoutElapsed(r.out), QStringLiteral("appended 10 records to 88-7.txt\n"));
    EXPECT_EQ(r.err, QStringLiteral(
                         "warning: removed a torn last line of 17 bytes from 88-7.txt before appending\n"));
}

} // namespace
