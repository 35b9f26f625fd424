// The record download as a service: no page, no worker, no socket. A small fake instrument
// answers each request with a reply block, through the event loop as a real one would; the
// instrument session hands the block over as it does for the page and vesk-cli.
#include "store_test_util.h"

#include "link/instrument_session.h"
#include "store/data_files.h"
#include "store/record_download.h"

#include <QMap>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

constexpr qint64 kT0 = 1757000000000LL; // 2025-09-04 15:33:20 UTC
// Ten zero bytes: one second a record for model 7.
const QString kPayload = QStringLiteral("AAAAAAAAAAAAAA==");

// A ring of 20 slots of a model 7 instrument. Record r was written at kT0 + r seconds into
// slot r % 20; slots never written hold time 0.
class FakeInstrument {
  public:
    static constexpr qint64 kCapacity = 20;

    explicit FakeInstrument(qint64 records) { write(records); }
    // Writes records up to `records` - 1.
    void write(qint64 records) {
        for (qint64 r = m_records; r < records; ++r)
            m_slots[r % kCapacity] = r;
        m_records = records;
    }
    qint64 writeIndex() const { return m_records % kCapacity; }
    static qint64 timeOf(qint64 record) { return kT0 + record * 1000; }
    static QByteArray fileLine(qint64 record) {
        return QByteArray::number(timeOf(record)) + ' ' + kPayload.toLatin1() + '\n';
    }
    static QByteArray fileLines(qint64 first, qint64 last) {
        QByteArray out;
        for (qint64 r = first; r <= last; ++r)
            out += fileLine(r);
        return out;
    }

    // The reply to "get <index> -10": ten slots down from the index, as the body of an OK block.
    QString reply(const QString& request) const {
        qint64 index = request.split(QLatin1Char(' ')).value(1).toLongLong();
        QString body;
        for (int i = 0; i < 10; ++i, index = (index + kCapacity - 1) % kCapacity) {
            const auto r = m_slots.constFind(index);
            const qint64 time = r == m_slots.constEnd() ? 0 : timeOf(*r);
            body +=
                QStringLiteral("%1 %2 a ").arg(index, 0, 16).arg(time, 0, 16) + kPayload + QLatin1Char('\n');
        }
        return body;
    }

  private:
    QMap<qint64, qint64> m_slots; // slot -> record
    qint64 m_records = 0;
};

class Download : public StoreDir {
  protected:
    void SetUp() override {
        StoreDir::SetUp();
        device.serialNumber = 42;
        device.model = 7;
        device.capacity = FakeInstrument::kCapacity;
        session = std::make_unique<InstrumentSession>(talk, device, services().files, services().clock);
        download = &session->download();
        // As the page sends a request: it becomes the exchange's command; the reply block comes
        // back later, and only while the download still runs is it the download's.
        QObject::connect(download, &RecordDownload::request, download, [this](const QString& line) {
            talk.command = line;
            requests.append(line);
            if (!answer)
                return;
            QTimer::singleShot(0, download, [this, line] {
                if (talk.command == line && RecordDownload::isRunning(talk.command))
                    session->handOverRecords(instrument->reply(line));
            });
        });
        QObject::connect(download, &RecordDownload::warning, download,
                         [this](const QString& text) { warnings.append(text); });
        QObject::connect(download, &RecordDownload::appended, download,
                         [this](const QString& name) { appended.append(name); });
    }
    void TearDown() override {
        download = nullptr;
        session.reset();
        StoreDir::TearDown();
    }

    // Starts a download and waits for its report.
    DownloadOutcome run() {
        device.writeIndex = instrument->writeIndex();
        auto outcome = std::make_shared<std::optional<DownloadOutcome>>();
        download->readData([outcome](const DownloadOutcome& o) { *outcome = o; });
        EXPECT_TRUE(waitFor([&] { return outcome->has_value(); }));
        DownloadOutcome none;
        none.ending = DownloadOutcome::Failed;
        none.error = QStringLiteral("no report");
        return outcome->value_or(none);
    }

    TalkClass talk;
    DeviceClass device;
    std::unique_ptr<FakeInstrument> instrument;
    std::unique_ptr<InstrumentSession> session;
    RecordDownload* download = nullptr;
    bool answer = true;
    QStringList requests, warnings, appended;
};

TEST_F(Download, ReadsDownToTheWriteIndexThenOnlyWhatIsNew) {
    instrument = std::make_unique<FakeInstrument>(25); // write index 5: slots 5..19 and 0..4 hold 5..24
    DownloadOutcome first = run();
    EXPECT_EQ(first.ending, DownloadOutcome::Written);
    EXPECT_EQ(first.fileName, QStringLiteral("42-7.txt"));
    // The slot at the write index holds the oldest record, written over next: not stored.
    EXPECT_EQ(first.records, 19);
    EXPECT_FALSE(first.overwritten);
    EXPECT_EQ(requests, (QStringList{"get 4 -10", "get 14 -10"}));
    EXPECT_EQ(read(QStringLiteral("42-7.txt")), FakeInstrument::fileLines(6, 24));
    EXPECT_EQ(appended, QStringList{"42-7.txt"});
    EXPECT_TRUE(talk.command.isEmpty());

    instrument->write(27);
    requests.clear();
    DownloadOutcome second = run();
    EXPECT_EQ(second.records, 2);
    EXPECT_EQ(requests, QStringList{"get 6 -10"}); // stops at record 24, the file's newest
    EXPECT_EQ(read(QStringLiteral("42-7.txt")), FakeInstrument::fileLines(6, 26));

    // Nothing new: written, nothing appended, no signal.
    requests.clear();
    appended.clear();
    DownloadOutcome third = run();
    EXPECT_EQ(third.ending, DownloadOutcome::Written);
    EXPECT_EQ(third.records, 0);
    EXPECT_EQ(requests, QStringList{"get 6 -10"});
    EXPECT_TRUE(appended.isEmpty());
    EXPECT_EQ(read(QStringLiteral("42-7.txt")), FakeInstrument::fileLines(6, 26));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(Download, WarnsWhenTheRingWasOverwrittenPastTheFile) {
    write(QStringLiteral("42-7.txt"), FakeInstrument::fileLines(1, 3));
    instrument = std::make_unique<FakeInstrument>(25); // records 4 and 5 were overwritten
    const DownloadOutcome outcome = run();
    EXPECT_EQ(outcome.records, 19);
    EXPECT_TRUE(outcome.overwritten);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(outcome.warning, warnings[0]);
    // Between the file's last record (3) and the oldest one read (6).
    EXPECT_TRUE(warnings[0].contains(
        QStringLiteral("newer than 2025-09-04 15:33:23 and older than 2025-09-04 15:33:26")))
        << warnings[0].toStdString();
    EXPECT_EQ(read(QStringLiteral("42-7.txt")),
              FakeInstrument::fileLines(1, 3) + FakeInstrument::fileLines(6, 24));
}

TEST_F(Download, ReadAgainCancelsAndWritesNothing) {
    instrument = std::make_unique<FakeInstrument>(25);
    answer = false; // the first request stays outstanding
    device.writeIndex = instrument->writeIndex();
    auto first = std::make_shared<std::optional<DownloadOutcome>>();
    download->readData([first](const DownloadOutcome& o) { *first = o; });
    EXPECT_EQ(talk.command, QStringLiteral("get")); // running from the press on
    ASSERT_TRUE(waitFor([&] { return requests.size() == 1; }));
    session->handOverRecords(instrument->reply(requests[0])); // ten records collected
    EXPECT_FALSE(talk.downloaded.isEmpty());
    ASSERT_EQ(requests.size(), 2);

    auto second = std::make_shared<std::optional<DownloadOutcome>>();
    download->readData([second](const DownloadOutcome& o) { *second = o; });
    EXPECT_EQ(talk.command, QStringLiteral("cancel"));
    ASSERT_TRUE(first->has_value());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*first)->ending, DownloadOutcome::Cancelled);
    EXPECT_EQ((*second)->ending, DownloadOutcome::Cancelled);
    // The outstanding reply arrives: it is not the download's any more.
    download->readAgain();
    services().queue.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), 2);
    EXPECT_FALSE(exists(QStringLiteral("42-7.txt")));
    EXPECT_TRUE(appended.isEmpty());
}

TEST_F(Download, OnlyTheLatestStartsLookUpSends) {
    instrument = std::make_unique<FakeInstrument>(25);
    device.writeIndex = instrument->writeIndex();
    // Read, read, read before the first look-up returns: start, cancel, start.
    download->readData();
    download->readData();
    EXPECT_EQ(talk.command, QStringLiteral("cancel"));
    const DownloadOutcome outcome = run();
    EXPECT_EQ(outcome.records, 19);
    EXPECT_EQ(requests, (QStringList{"get 4 -10", "get 14 -10"}));
    EXPECT_EQ(read(QStringLiteral("42-7.txt")), FakeInstrument::fileLines(6, 24));
}

// An identity whose file name would read back as another (a negative serial: "-7-5.txt" is model
// 7 to the summary) is refused before anything is asked or written.
TEST_F(Download, AnIdentityWhoseNameDoesNotReadBackIsRefused) {
    instrument = std::make_unique<FakeInstrument>(25);
    for (const auto& [serial, model] : {std::pair<qint64, qint64>{-7, 5}, {42, -7}, {-1, -1}}) {
        device.serialNumber = serial;
        device.model = model;
        requests.clear();
        const DownloadOutcome outcome = run();
        EXPECT_EQ(outcome.ending, DownloadOutcome::Failed) << serial << ' ' << model;
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("does not read back")))
            << outcome.error.toStdString();
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_FALSE(RecordDownload::isRunning(talk.command));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    EXPECT_EQ(dataFileNameProblem(42, 7), QString());
    EXPECT_EQ(dataFileNameProblem(0, 3), QString());
}

TEST_F(Download, AFailedAppendIsReportedAndPrinted) {
    instrument = std::make_unique<FakeInstrument>(25);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("42-7.txt")))); // a folder where the file belongs
    ConsoleCapture console;
    const DownloadOutcome outcome = run();
    EXPECT_EQ(outcome.ending, DownloadOutcome::Failed);
    EXPECT_FALSE(outcome.error.isEmpty());
    // Said once, by whoever reports the outcome (the page's log, vesk-cli's stderr), not here too.
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(appended.isEmpty());
}

} // namespace
