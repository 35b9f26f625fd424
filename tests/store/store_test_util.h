#pragma once

#include "qt_test_app.h"
#include "shell/define.h"
#include "store/data_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const MyFileInfo& f, std::ostream* os)
{
    *os << "{" << f.fileName.toStdString() << ", start " << f.startTime << ", end " << f.endTime << ", size "
        << f.size << ", last " << f.lastRecordTime << "}";
}

// Shared by the data-store tests: a documents folder of its own per test, file helpers and a
// capture of the store's console.

// Records of 10 zero bytes: 1000 ms each for model 7.
inline const char* const kTen = "AAAAAAAAAAAAAA==";

class StoreDir : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        ASSERT_TRUE(m_docs.isValid());
        setDocumentsDirectory(m_docs.path());
        folder = dataFolderPath();
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override { setDocumentsDirectory(QString()); }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    QByteArray fixture(const QString& name) const
    {
        QFile f(QStringLiteral(VESK_TEST_DATA_DIR "/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    QString folder;

private:
    QTemporaryDir m_docs;
};

// Collects the store console's lines while alive.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        setStoreConsoleSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~ConsoleCapture() { setStoreConsoleSink({}); }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Runs the event loop until `flag` is set (or 20 s pass).
inline bool waitUntil(const bool& flag)
{
    QDeadlineTimer deadline(20000);
    while (!flag && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!flag)
            QThread::msleep(1);
    }
    return flag;
}
