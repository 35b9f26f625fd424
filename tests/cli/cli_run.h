/*
 * Runs a program as a child process for the command line tests and gives each test its own folder
 * of data files. A test derived from CliFolder writes files under a temporary documents folder,
 * passes docs() to runProgram and compares the CliRun it gets back. The folder is removed with the
 * fixture, so tests share no files.
 */
#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One run of a program as a child process, its streams kept apart.
struct CliRun {
    int exit = -1;
    QString out, err;
};

inline CliRun runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "did not finish: " << args.join(' ').toStdString();
    }
    // A process that crashed or was killed has no exit code of its own, so it is given -1.
    return CliRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                  QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A documents folder of its own with a data folder in it.
class CliFolder : public testing::Test {
  protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(m_docs.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    QString docs() const { return m_docs.path(); }
    QString folder() const { return m_docs.path() + QStringLiteral("/.vesk.data"); }
    QString path(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        // The marker text sets a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

  private:
    QTemporaryDir m_docs;
};
