// No record lost, whatever another process, a crash, a full disk or a broken instrument does.
#include "export/export.h"
#include "link/instrument_session.h"
#include "link/protocol.h"
#include "store/data_files.h"
#include "store/download_spill.h"
#include "store/record_download.h"
#include "store/services.h"
#include "store/upkeep.h"
#include "subtitles/generate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

QCoreApplication* app() {
    static int argc = 1;
    static char arg0[] = "test_reliability";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return instance;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Record line i: a time and a Base64 payload of six bytes (one model 5 sample).
QByteArray recordLine(qint64 time) {
    return QByteArray::number(time) + " AQIDBAUG\n";
}
QByteArray recordLines(qint64 first, int count, qint64 step = 1000) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += recordLine(first + i * step);
    return out;
}

class Reliability : public testing::Test {
  protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(docs.isValid());
        services = std::make_unique<Services>(docs.path(), Clock::fixed(kNow, QTimeZone::utc()));
        ASSERT_TRUE(QDir().mkpath(services->files.folder()));
    }
    QString path(const QString& name) const { return services->files.pathOf(name); }

    static constexpr qint64 kNow = 1757100000000LL; // 2025-09-05 19:20:00 UTC
    QTemporaryDir docs;
    std::unique_ptr<Services> services;
};

// A real SIGKILL at every step of an append, at several chunk sizes: afterwards the file holds
// only whole lines, and the records of the killed append come back exactly once with the next
// download, which starts after the newest record the look-up trusts.
TEST_F(Reliability, AKilledAppendLosesNothingAndLeavesNoHalfLine) {
    const QByteArray old = recordLines(1000000, 3);
    const qint64 firstNew = 1000000 + 3 * 1000;
    const QByteArray fresh = recordLines(firstNew, 40);
    int kills = 0;
    for (const int step : {0, 1, 2, 3, 4}) {
        for (const qint64 chunk : {7, 64, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << "step " << step << ", chunk " << chunk);
            const QString file = path(QStringLiteral("7-5.txt"));
            writeAll(file, old);
            QProcess child;
            child.start(QStringLiteral(APPEND_CHILD_PATH),
                        {file, QString::number(step), QString::number(chunk)});
            ASSERT_TRUE(child.waitForStarted(5000));
            child.write(fresh);
            child.closeWriteChannel();
            ASSERT_TRUE(child.waitForFinished(10000));
            const bool killed = child.exitStatus() == QProcess::CrashExit;
            // A chunk step only happens between chunks.
            if (step == 2 && chunk >= fresh.size())
                EXPECT_FALSE(killed);
            else
                EXPECT_TRUE(killed);
            kills += killed;

            // The next download asks from the newest record it can trust...
            const MyFileInfo info = newestStoredRecord(services->files.folder(), 7, 5);
            QByteArray again;
            for (qint64 t = firstNew; t < firstNew + 40 * 1000; t += 1000) {
                if (t > info.lastRecordTime)
                    again += recordLine(t);
            }
            // ...and appends what is newer: every record once, no half line anywhere.
            const AppendResult result = appendBytesToDataFile(file, again);
            ASSERT_TRUE(result.ok) << result.error.toStdString();
            EXPECT_EQ(readAll(file), old + fresh);
        }
    }
    EXPECT_GE(kills, 14);
}

TEST_F(Reliability, AFailedWriteLeavesTheFileAsItWasAndSaysWhy) {
    const QString file = path(QStringLiteral("7-5.txt"));
    const QByteArray old = recordLines(1000000, 3);
    for (const AppendStep step :
         {AppendStep::TailCut, AppendStep::ChunkWritten, AppendStep::Written, AppendStep::Synced}) {
        writeAll(file, old + "1003000 AQID"); // a torn line from an earlier crash
        AppendHooks hooks;
        hooks.chunkBytes = 10;
        hooks.at = [step](AppendStep at) { return at != step; };
        const AppendResult result = appendBytesToDataFile(file, recordLines(2000000, 5), hooks);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.endsWith(QStringLiteral(": No space left on device")))
            << result.error.toStdString();
        EXPECT_EQ(readAll(file), old) << "step " << static_cast<int>(step);
    }
}

// The download's collected lines go to the file oldest first, straight from where they were
// collected: whatever the chunk size cuts, the bytes are exactly the lines reversed, and a
// failure after any chunk leaves the file as it was.
TEST_F(Reliability, CollectedLinesAppendOldestFirstInAnyChunking) {
    const QString file = path(QStringLiteral("7-5.txt"));
    const QByteArray old = recordLines(1000000, 2);
    const QByteArray collected = "3000 AAI=\n \n2000 AAEB\n\n1000 AAAAAA==\n";
    const QByteArray oldestFirst = "1000 AAAAAA==\n2000 AAEB\n3000 AAI=\n";
    const std::vector<QByteArrayView> lines = recordLinesOldestFirst(collected);
    ASSERT_EQ(lines.size(), 3u);
    for (const qint64 chunk : {1, 2, 9, 10, 11, 1 << 20}) {
        writeAll(file, old);
        AppendHooks hooks;
        hooks.chunkBytes = chunk;
        const AppendResult result = appendLinesToDataFile(file, lines, hooks);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(readAll(file), old + oldestFirst) << "chunk " << chunk;

        writeAll(file, old);
        int chunks = 0;
        hooks.at = [&chunks](AppendStep at) { return at != AppendStep::ChunkWritten || ++chunks < 2; };
        const bool cut = chunk < oldestFirst.size() / 2;
        EXPECT_EQ(appendLinesToDataFile(file, lines, hooks).ok, !cut) << "chunk " << chunk;
        EXPECT_EQ(readAll(file), cut ? old : old + oldestFirst) << "chunk " << chunk;
    }
}

// Two processes: this one appends while vesk-cli trims the same file in a loop. Before the
// folder lock, a trim could rename away records appended between its read and its rename.
TEST_F(Reliability, TrimsInAnotherProcessNeverSwallowAppends) {
    const QString name = QStringLiteral("7-5.txt");
    const QString file = path(name);
    // Times within the retention period, so a trim keeps every record (and adds one empty line).
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - 86400000;
    writeAll(file, recordLines(base, 5));
    std::atomic<bool> stop = false;
    std::atomic<int> trims = 0;
    std::thread trimmer([&] {
        while (!stop) {
            QProcess trim;
            trim.start(QStringLiteral(VESK_CLI_PATH),
                       {QStringLiteral("--documents"), docs.path(), QStringLiteral("trim"), name});
            if (trim.waitForFinished(20000) && trim.exitCode() == 0)
                ++trims;
        }
    });
    QByteArray appended;
    for (int batch = 0; batch < 150; ++batch) {
        const QByteArray lines = recordLines(base + 10000 + batch * 10000, 10, 1);
        const AppendResult result = appendBytesToDataFile(file, lines);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        appended += lines;
        if (batch % 10 == 0)
            QThread::msleep(5); // let the trims interleave with the appends
    }
    stop = true;
    trimmer.join();
    EXPECT_GT(trims.load(), 0);
    QByteArray content = readAll(file);
    if (content.startsWith('\n'))
        content.remove(0, 1);
    EXPECT_EQ(content, recordLines(base, 5) + appended);
}

// The look-up the download starts from: a torn tail, an unparsable line and an impossible time
// are not trusted, so their records are fetched again and a poisoned file recovers.
TEST_F(Reliability, TheLookUpTrustsOnlyWholePlausibleLines) {
    struct Case {
        const char* name;
        QByteArray content;
        qint64 last;
    };
    const Case cases[] = {
        {"plain", recordLines(1000, 3), 3000},
        {"torn tail", recordLines(1000, 3) + "4000 AQI", 3000},
        {"poisoned time", recordLines(1000, 3) + "9223372036854775807 AAAA\n", 3000},
        {"after 2100", recordLines(1000, 2) + "4102444800000 AAAA\n", 2000},
        {"not a number", recordLines(1000, 2) + "abc AAAA\n", 2000},
        {"blank lines", "\n" + recordLines(1000, 2) + "  \n", 2000},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        writeAll(path(QStringLiteral("7-5.txt")), c.content);
        EXPECT_EQ(newestStoredRecord(services->files.folder(), 7, 5).lastRecordTime, c.last) << c.name;
    }
}

// A download driven by hand: the test plays the instrument.
class Download : public Reliability {
  protected:
    void SetUp() override {
        Reliability::SetUp();
        device.serialNumber = 7;
        device.model = 5;
        device.capacity = 30;
        device.writeIndex = 25;
        session = std::make_unique<InstrumentSession>(talk, device, services->files, services->clock);
        download = &session->download();
        QObject::connect(download, &RecordDownload::request, [this](const QString& line) {
            session->startCommand(line);
            requests << line;
        });
        QObject::connect(download, &RecordDownload::failed, [this](const QString& r) { failures << r; });
        download->readData([this](const DownloadOutcome& o) { outcome = o; });
        ASSERT_TRUE(QTest::qWaitFor([this] { return !requests.isEmpty(); }, 10000));
    }
    // One response line, framed as the page and vesk-cli frame it, with the download's bound.
    void line(const QString& text) { session->frameLine(text); }
    static QString recordReply(qint64 index, qint64 time,
                               const QString& payload = QStringLiteral("AQIDBAUG")) {
        return QStringLiteral("%1 %2 0 %3").arg(index, 0, 16).arg(time, 0, 16).arg(payload);
    }
    bool finished() {
        return QTest::qWaitFor([this] { return outcome.has_value(); }, 10000);
    }

    TalkClass talk;
    DeviceClass device;
    std::unique_ptr<InstrumentSession> session;
    RecordDownload* download = nullptr;
    QStringList requests;
    QStringList failures;
    std::optional<DownloadOutcome> outcome;
};

TEST_F(Download, ANeverEndingBlockEndsTheDownloadWithBoundedMemory) {
    line(QStringLiteral("OK"));
    const QString huge(60000, QLatin1Char('x'));
    for (int i = 0; i < 5000 && !outcome; ++i)
        line(huge);
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcome->ending, DownloadOutcome::Failed);
    EXPECT_TRUE(outcome->instrumentFault);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(talk.command.isEmpty());
    // The block goes on arriving; the framing keeps no more of it.
    for (int i = 0; i < 1000; ++i)
        line(huge);
    EXPECT_LE(talk.response.size(), LineProtocol::kMaxBodyChars + huge.size());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("7-5.txt"))));
}

TEST_F(Download, MoreRecordsThanTheRingHoldsEndTheDownload) {
    // An instrument whose indexes never meet the stop condition.
    qint64 time = 1757000000000;
    for (int block = 0; block < 10 && !outcome; ++block) {
        line(QStringLiteral("OK"));
        for (int i = 0; i < 10; ++i)
            line(recordReply(100 + block * 10 + i, time--));
        line(QString());
    }
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcome->ending, DownloadOutcome::Failed);
    EXPECT_TRUE(outcome->instrumentFault);
    EXPECT_LE(requests.size(), 4);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("7-5.txt"))));
}

TEST_F(Download, RecordsThatCannotBeDataGoBesideTheFileNotIntoIt) {
    line(QStringLiteral("OK"));
    line(recordReply(24, 1757000004000));
    line(recordReply(23, 1757000003000, QStringLiteral("AQ\u0001DBAUG"))); // not Base64
    line(recordReply(22, 4102444800000 + 5));                              // after 2100
    line(recordReply(21, 1757000001000));
    line(recordReply(20, 0)); // stop: not newer
    line(QString());
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcome->ending, DownloadOutcome::Written);
    EXPECT_EQ(outcome->records, 2);
    EXPECT_EQ(outcome->rejected, 2);
    EXPECT_EQ(outcome->rejectedFile, QStringLiteral("7-5.txt.rejected"));
    EXPECT_EQ(readAll(path(QStringLiteral("7-5.txt"))),
              recordLine(1757000001000) + recordLine(1757000004000));
    EXPECT_EQ(readAll(path(QStringLiteral("7-5.txt.rejected"))), QByteArray::number(4102444800005) +
                                                                     " AQIDBAUG\n" +
                                                                     "1757000003000 AQ\x01"
                                                                     "DBAUG\n");
    // Side files are never listed.
    const FileListResult list = listDataFolder(services->files.folder());
    ASSERT_EQ(list.files.size(), 1);
    EXPECT_EQ(list.files[0].fileName, QStringLiteral("7-5.txt"));
}

} // namespace

namespace {
// vesk-cli files once aborted on a record time beyond any calendar date: it now lists the file,
// with the times it cannot show left out.
TEST_F(Reliability, FilesListsATimeBeyondAnyCalendarDate) {
    writeAll(path(QStringLiteral("9-7.txt")), "9000000000000000 AAAAAAAAAAAAAA==\n");
    QProcess cli;
    cli.start(QStringLiteral(VESK_CLI_PATH),
              {QStringLiteral("--documents"), docs.path(), QStringLiteral("files")});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0);
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith("9-7.txt")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("34.00 B")) << lines[2].toStdString();
}
} // namespace

namespace {
// A file that cannot grow past `bytes` (the process's file size limit): a write past it fails
// with EFBIG, as one on a full disk fails with ENOSPC, and the signal it would raise is ignored.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_DFL;
};
} // namespace

// Every writer that meets a write the system refuses says so in the system's words (never
// "Unknown error"), leaves the data file as it was and leaves no file of its own behind.
TEST_F(Reliability, AWriteTheSystemRefusesFailsWithItsText) {
    const QString name = QStringLiteral("7-5.txt");
    const QByteArray old = recordLines(kNow - 3600000, 8000); // 136 KB, all within ten days
    writeAll(path(name), old);
    // What is in the folder besides its lock, which the writers may make.
    const auto listing = [&] {
        QStringList names =
            QDir(services->files.folder())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".vesk.lock"));
        return names;
    };
    const QStringList before = listing();
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

    struct Writer {
        const char* what;
        std::function<QString()> run; // the error, "" on success
    };
    const std::vector<Writer> writers{
        {"trim", [&] { return trimFile(path(name), kNow).error; }},
        {"append",
         [&] {
             const AppendResult r = appendBytesToDataFile(path(name), recordLines(kNow, 8000));
             return r.ok ? QString() : r.error;
         }},
        {"download's temporary file",
         [&] {
             DownloadSpill spill(services->files.folder(), name);
             QString error;
             return spill.append(recordLines(kNow, 8000), &error) ? QString() : error;
         }},
        {"export into the folder",
         [&] {
             ExportOptions options;
             options.utc = true;
             return exportDataFileTo(path(name), options, path(QStringLiteral("7-5.csv"))).error;
         }},
        {"subtitle file",
         [&] {
             std::vector<SubtitleItem> grid;
             for (qint64 i = 0; i < 4000; ++i)
                 grid.emplace_back(kNow + 1000 * i);
             return generateAssFile(grid, services->files.folder(), services->clock).reason;
         }},
    };
    for (const Writer& writer : writers) {
        QString error;
        {
            const FileSizeLimit limit(64 * 1024);
            error = writer.run();
        }
        EXPECT_TRUE(error.endsWith(tooLarge)) << writer.what << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("Unknown error"))) << writer.what;
        EXPECT_EQ(readAll(path(name)), old) << writer.what;
        EXPECT_EQ(listing(), before) << writer.what;
    }
}
