#pragma once

#include "test_support.h"

#include "shell/define.h"
#include "store/data_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>

#include <memory>
#include <ostream>

inline void PrintTo(const MyFileInfo& f, std::ostream* os) {
    *os << "{" << f.fileName.toStdString() << ", start " << f.startTime << ", end " << f.endTime << ", size "
        << f.size << ", last " << f.lastRecordTime << "}";
}

// Shared by the data-store tests: a Services of its own per test (a temporary documents folder
// with the data folder made, and a fixed clock), and file helpers.

// Records of 10 zero bytes: 1000 ms each for model 7.
inline const char* const kTen = "AAAAAAAAAAAAAA==";

class StoreDir : public testing::Test {
  protected:
    // The clock of the fixture's services; fixtures that need another override it.
    virtual Clock testClock() const { return fixedUtcClock(); }

    void SetUp() override {
        env = std::make_unique<TempServices>(testClock());
        folder = env->folder();
        ASSERT_TRUE(QDir(folder).exists());
    }
    // Waits for the file work still queued, then removes the folder.
    void TearDown() override { env.reset(); }

    Services& services() const { return env->services; }
    QString docs() const { return env->documents(); }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    QByteArray fixture(const QString& name) const {
        QFile f(QStringLiteral(VESK_TEST_DATA_DIR "/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    std::unique_ptr<TempServices> env;
    QString folder;
};

// Runs the event loop until `flag` is set (or 20 s pass).
inline bool waitUntil(const bool& flag) {
    return waitFor([&] { return flag; }, 20000);
}

// A gate that queue jobs wait at, to hold a file's queue while a test acts. Jobs share it by
// value (never a test's local by reference); its end opens it for good, so a test that stops
// early on a failed assertion never leaves a job blocked (nor the queue's end waiting for one).
class Gate {
  public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { m_permits->release(1 << 20); }

    // For the job: blocks until let through.
    std::function<void()> waiter() const {
        return [permits = m_permits] { permits->acquire(); };
    }
    void letOneThrough() { m_permits->release(); }

  private:
    std::shared_ptr<QSemaphore> m_permits = std::make_shared<QSemaphore>();
};
