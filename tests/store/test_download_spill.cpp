// The download's memory does not follow the instrument: records beyond a few megabytes go to a
// nameless temporary file in the data folder and come back oldest first for the append; a disk
// that cannot take them fails the download and leaves the data file as it was.
// (bench/bench_download_memory.cpp: the resident memory against a hostile instrument.)
#include "store_test_util.h"

#include "link/instrument_session.h"
#include "store/download_spill.h"
#include "store/record_download.h"

#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr qint64 kT0 = 1757000000000LL;

// An instrument whose ring holds `capacity` records of 4800 payload bytes each (6.4 KB of Base64,
// well inside the reply's bounds), record r in slot r, written at kT0 + r seconds; its write index
// is 0, so a download reads slots capacity - 1 down to 1.
class BigRecords {
  public:
    explicit BigRecords(qint64 capacity) : m_capacity(capacity) {}
    qint64 capacity() const { return m_capacity; }
    static QByteArray payload(qint64 slot) {
        return QByteArray(4800, static_cast<char>('a' + slot % 26)).toBase64();
    }
    static qint64 timeOf(qint64 slot) { return kT0 + slot * 1000; }

    QString reply(const QString& request) const {
        qint64 index = request.split(QLatin1Char(' ')).value(1).toLongLong();
        QString body;
        for (int i = 0; i < 10; ++i, index = (index + m_capacity - 1) % m_capacity) {
            body += QStringLiteral("%1 %2 a ").arg(index, 0, 16).arg(timeOf(index), 0, 16) +
                    QString::fromLatin1(payload(index)) + QLatin1Char('\n');
        }
        return body;
    }
    // The data file a complete download writes: slots 1 to capacity - 1, oldest first.
    QByteArray dataFile() const {
        QByteArray out;
        for (qint64 slot = 1; slot < m_capacity; ++slot)
            out += QByteArray::number(timeOf(slot)) + ' ' + payload(slot) + '\n';
        return out;
    }

  private:
    qint64 m_capacity;
};

class SpilledDownload : public StoreDir {
  protected:
    void start(qint64 capacity) {
        instrument = std::make_unique<BigRecords>(capacity);
        device.serialNumber = 42;
        device.model = 5;
        device.capacity = capacity;
        device.writeIndex = 0;
        session = std::make_unique<InstrumentSession>(talk, device, services().files, services().clock);
        download = &session->download();
        QObject::connect(download, &RecordDownload::request, download, [this](const QString& line) {
            talk.command = line;
            ++requests;
            if (onRequest)
                onRequest();
            // The most the page's record held at any request, and what the folder showed.
            mostInMemory = std::max(mostInMemory, talk.downloaded.size());
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                seenNames.insert(name);
            QTimer::singleShot(0, download, [this, line] {
                if (talk.command == line && RecordDownload::isRunning(talk.command))
                    session->handOverRecords(instrument->reply(line));
            });
        });
        download->readData([this](const DownloadOutcome& o) { outcome = o; });
    }
    void TearDown() override {
        download = nullptr;
        session.reset();
        StoreDir::TearDown();
    }
    QStringList leftInFolder() const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    TalkClass talk;
    DeviceClass device;
    std::unique_ptr<BigRecords> instrument;
    std::unique_ptr<InstrumentSession> session;
    RecordDownload* download = nullptr;
    std::optional<DownloadOutcome> outcome;
    qint64 requests = 0;
    qsizetype mostInMemory = 0;
    QSet<QString> seenNames;
    std::function<void()> onRequest;
};

TEST_F(SpilledDownload, EveryRecordReachesTheFileOldestFirstWithLittleInMemory) {
    start(2000); // 1999 records of 6.4 KB: 12.8 MB, three times what stays in memory
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_EQ(outcome->ending, DownloadOutcome::Written) << outcome->error.toStdString();
    EXPECT_EQ(outcome->records, 1999);
    EXPECT_EQ(read(QStringLiteral("42-5.txt")), instrument->dataFile());
    EXPECT_LE(mostInMemory, RecordDownload::kSpillBytes + 6500);
    // The temporary file never had a name the file list shows (where the file system cannot make
    // a file without a name, one of its own for an instant), and nothing is left.
    for (const QString& name : seenNames) {
        EXPECT_TRUE(name == QLatin1String(".vesk.lock") ||
                    name.startsWith(DownloadSpill::namePrefix(QStringLiteral("42-5.txt"))))
            << name.toStdString();
        EXPECT_FALSE(isListedFileName(name)) << name.toStdString();
    }
    EXPECT_EQ(leftInFolder(), (QStringList{QStringLiteral(".vesk.lock"), QStringLiteral("42-5.txt")}));
}

TEST_F(SpilledDownload, TheNextRequestWaitsWhileTheDiskIsBehind) {
    // Once the look-up is done, the data file's queue is held: the spills queue up behind it.
    Gate gate;
    bool held = false;
    onRequest = [&] {
        if (held)
            return;
        held = true;
        services().queue.run(path(QStringLiteral("42-5.txt")), gate.waiter());
    };
    start(4000); // 25.6 MB: more than two chunks
    // Two chunks on their way: the requests stop, the collected text stays small.
    const qint64 lineBytes =
        QByteArray::number(BigRecords::timeOf(1)).size() + 1 + BigRecords::payload(1).size() + 1;
    const qint64 requestsPerChunk = (RecordDownload::kSpillBytes + lineBytes - 1) / lineBytes / 10 + 1;
    ASSERT_TRUE(waitFor([&] { return requests >= 2 * requestsPerChunk - 2; }, 30000));
    QTest::qWait(300);
    const qint64 stalled = requests;
    EXPECT_LE(stalled, 2 * requestsPerChunk + 1);
    QTest::qWait(300);
    EXPECT_EQ(requests, stalled);
    EXPECT_FALSE(outcome.has_value());
    gate.letOneThrough();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_EQ(outcome->ending, DownloadOutcome::Written) << outcome->error.toStdString();
    EXPECT_EQ(read(QStringLiteral("42-5.txt")), instrument->dataFile());
    EXPECT_LE(mostInMemory, RecordDownload::kSpillBytes + 6500);
}

TEST_F(SpilledDownload, CancelledItLeavesNothing) {
    onRequest = [&] {
        if (requests == 200) // past two chunks
            download->readData();
    };
    start(4000);
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 30000));
    EXPECT_EQ(outcome->ending, DownloadOutcome::Cancelled);
    EXPECT_EQ(outcome->discarded, 1990);
    services().queue.waitForIdle();
    EXPECT_EQ(leftInFolder(), QStringList());
}

// A real failure of the file system, not a simulated one: the process may not write files
// beyond 1 MB, so the first chunk cannot reach the temporary file.
TEST_F(SpilledDownload, ADiskThatFillsUpFailsItAndLeavesTheFileAsItWas) {
    const QByteArray before = QByteArray::number(kT0) + " AAAA\n";
    write(QStringLiteral("42-5.txt"), before);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of the process
    struct rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    start(2000);
    const bool ended = waitFor([&] { return outcome.has_value(); }, 30000);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_EQ(outcome->ending, DownloadOutcome::Failed);
    EXPECT_FALSE(outcome->instrumentFault);
    EXPECT_TRUE(outcome->error.contains(QLatin1String("File too large"))) << outcome->error.toStdString();
    EXPECT_EQ(read(QStringLiteral("42-5.txt")), before);
    services().queue.waitForIdle();
    EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("42-5.txt")});
}

TEST_F(SpilledDownload, ANameACrashLeftGoesAtTheNextStart) {
    write(QStringLiteral(".42-5.txt.download-abc123"), "1 AAAA\n");
    write(QStringLiteral(".notes.download-kept"), "not ours");
    start(30);
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(leftInFolder(), (QStringList{QStringLiteral(".notes.download-kept"),
                                           QStringLiteral(".vesk.lock"), QStringLiteral("42-5.txt")}));
}

} // namespace
