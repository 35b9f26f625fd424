#pragma once

// vesk-cli run as a user starts it, for the tests of a target that defines VESK_CLI_PATH.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

struct CliRun {
    int exitCode = -1; // -1: it crashed or did not finish
    QByteArray outBytes;
    QString out, err;
};

// `vesk-cli --documents DOCUMENTS ARGS...` with TZ `tz` and TMPDIR `tmpdir` (where scratch files
// go; "" keeps the test's own of either); a run that does not finish is killed and fails the test.
inline CliRun runVeskCli(const QString& documents, const QStringList& args, const QString& tz = QString(),
                         const QString& tmpdir = QString(), int timeoutMs = 60000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!tz.isEmpty())
        env.insert(QStringLiteral("TZ"), tz);
    if (!tmpdir.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VESK_CLI_PATH), QStringList{QStringLiteral("--documents"), documents} + args);
    CliRun run;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "vesk-cli did not finish: " << args.join(QLatin1Char(' ')).toStdString();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.outBytes = p.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}
