// The page and vesk-cli download drive the same instrument session: one recorded exchange, played
// by a scripted instrument over a real socket to each in turn, gives both the same requests and
// the same data file.
#include "download_run.h"
#include "link/instrument_link.h"
#include "link/line_splitter.h"
#include "shell/page/home_state.h"
#include "test_support.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The instrument of the exchange: serial 321, model 5, a ring of 50 slots whose next write goes
// to slot 17, so slot 16 holds the newest record and slot 17 the oldest.
constexpr qint64 kFirstRecord = 1757000000000LL;
qint64 slotTime(int slot) {
    return kFirstRecord + ((slot + 50 - 17) % 50) * 2000;
}
QByteArray slotPayload(int slot) {
    return QByteArray(12, static_cast<char>(slot)).toBase64();
}
// A record line as the instrument sends it: index and time in hexadecimal, a word not used, the
// payload.
QByteArray replyLine(int slot) {
    return QByteArray::number(slot, 16) + ' ' + QByteArray::number(slotTime(slot), 16) + " 0 " +
           slotPayload(slot) + '\n';
}
// The record line of the data file.
QByteArray fileLine(int slot) {
    return QByteArray::number(slotTime(slot)) + ' ' + slotPayload(slot) + '\n';
}
QByteArray replyLines(int from, int downTo) {
    QByteArray out;
    for (int slot = from; slot >= downTo; --slot)
        out += replyLine(slot);
    return out;
}

const QString kDataFile = QStringLiteral("321-5.txt");
// The data file already holds the records of slots 0 to 2.
const QByteArray kStored = fileLine(0) + fileLine(1) + fileLine(2);

// The instrument's side of the exchange: the n-th reply answers the n-th line received, write by
// write. Each reply ends with a comment line that tells a waiting test it has been read.
QList<QList<QByteArray>> recordedReplies() {
    const QByteArray line11 = replyLine(11);
    return {
        // "info": the instrument is busy.
        {"ERR busy\n\n# reply 1\n"},
        // "info" again, then the first status line, a write of its own.
        {"OK\nVESK 2.3.1 2025-08-30 321 50 5\n\n", "^STAT 321 1757100000000 17 0 0\n# reply 2\n"},
        // "get 16 -10": a record line split across two writes, a status and a live line inside the
        // block, and a CR LF whose two bytes come in different writes.
        {"OK\n" + replyLines(16, 12) + line11.left(7),
         line11.mid(7) + "^STAT 321 1757100001000 17 0 0\n~ 00000064 000A\n" + replyLines(10, 8).chopped(1) +
             "\r",
         "\n" + replyLine(7) + "\n# reply 3\n"},
        // "get 6 -10": slot 2 is the file's last record, so the download stops there; the lines
        // after the stop are not read for a payload (slot 1's has none).
        {"OK\n" + replyLines(6, 2) + QByteArray::number(1, 16) + ' ' + QByteArray::number(slotTime(1), 16) +
         "\n" + replyLine(0) + replyLines(49, 47) + "\n# reply 4\n"},
    };
}

// Plays the recorded exchange: answers the n-th line it receives with the n-th reply, one write
// at a time with a pause between, so the other side reads them apart.
class ScriptedInstrument {
  public:
    explicit ScriptedInstrument(QList<QList<QByteArray>> replies) : m_replies(std::move(replies)) {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            QStringList lines;
            EXPECT_TRUE(m_splitter.feed(m_socket.readAll(), lines));
            for (const QString& line : lines) {
                if (received.size() < m_replies.size())
                    m_pending += m_replies[received.size()];
                received.append(line);
            }
            if (!m_writing)
                writeNext();
        });
    }

    bool connectTo(quint16 port) {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(5000))
            return false;
        // Each write its own segment, not held back to join the next one.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    // The lines received, in order.
    QStringList received;

  private:
    void writeNext() {
        m_writing = !m_pending.isEmpty();
        if (!m_writing)
            return;
        m_socket.write(m_pending.takeFirst());
        m_socket.flush();
        QTimer::singleShot(5, &m_socket, [this] { writeNext(); });
    }

    QList<QList<QByteArray>> m_replies;
    QList<QByteArray> m_pending;
    bool m_writing = false;
    QTcpSocket m_socket;
    LineSplitter m_splitter;
};

struct Played {
    QStringList requests;
    QString dataFile; // ASCII, as text so that a difference reads well
    std::optional<DownloadOutcome> outcome;
    QStringList lineFailures; // console lines of instrument lines that could not be handled
};

QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The page with its real worker: the ticker's "info" until the model is known, then the read
// button once the status line has given the write index.
Played playToThePage() {
    TempServices env(fixedUtcClock(1757100000000LL));
    writeFile(env.pathOf(kDataFile), kStored);
    ConsoleCapture console;
    Played played;
    {
        MyHomePageState page(env.services);
        page.daemonPort = 0;
        page.startServer();
        EXPECT_TRUE(waitFor([&] { return page.mainMessage && page.mainCommand; }));
        ScriptedInstrument instrument(recordedReplies());
        EXPECT_TRUE(instrument.connectTo(page.daemonWorker->port()));
        EXPECT_TRUE(waitFor([&] { return page.selectedClient != 0; }));
        const auto replyRead = [&](int n) {
            const QString marker = QStringLiteral("# reply %1").arg(n);
            return waitFor([&] { return page.logLines.contains(marker); });
        };
        // Two ticks of the ticker: the first "info" is answered with an error block.
        page.tick();
        EXPECT_TRUE(replyRead(1));
        EXPECT_EQ(page.device.model, 0);
        page.tick();
        EXPECT_TRUE(replyRead(2));
        EXPECT_EQ(page.device.model, 5);
        EXPECT_EQ(page.device.writeIndex, 17);
        auto outcome = std::make_shared<std::optional<DownloadOutcome>>();
        page.readData([outcome](const DownloadOutcome& o) { *outcome = o; });
        EXPECT_TRUE(waitFor([&] { return outcome->has_value(); }, 20000));
        EXPECT_TRUE(replyRead(4));
        played.outcome = *outcome;
        played.requests = instrument.received;
    }
    env.services.queue.waitForIdle();
    played.dataFile = readFile(env.pathOf(kDataFile));
    played.lineFailures = console.lines().filter(QStringLiteral("parseMessage"));
    return played;
}

// vesk-cli download: its own ticker and its own start of the download.
Played playToTheCli() {
    TempServices env(fixedUtcClock(1757100000000LL));
    writeFile(env.pathOf(kDataFile), kStored);
    ConsoleCapture console;
    ScriptedInstrument instrument(recordedReplies());
    DownloadRunOptions options;
    options.port = 0;
    options.timeoutMs = 20000;
    options.onListening = [&](quint16 port) { EXPECT_TRUE(instrument.connectTo(port)); };
    const DownloadRunResult result = runDownload(env.services, options);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    Played played;
    played.outcome = result.outcome;
    played.requests = instrument.received;
    env.services.queue.waitForIdle();
    played.dataFile = readFile(env.pathOf(kDataFile));
    played.lineFailures = console.lines().filter(QStringLiteral("parseMessage"));
    return played;
}

// vesk-cli download takes as the instrument the first connection whose "info" reply gives a
// model: one that never answers, and one that answers with model 0, are passed over.
TEST(InstrumentSession, CliDownloadPassesOverConnectionsThatAreNoInstrument) {
    TempServices env(fixedUtcClock(1757100000000LL));
    writeFile(env.pathOf(kDataFile), kStored);
    QTcpSocket silent;
    ScriptedInstrument noModel(QList<QList<QByteArray>>(8, {"OK\nVESK 2.3.1 2025-08-30 322 50 0\n\n"}));
    ScriptedInstrument instrument(recordedReplies());
    DownloadRunOptions options;
    options.port = 0;
    options.timeoutMs = 20000;
    options.onListening = [&](quint16 port) {
        silent.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(silent.waitForConnected(5000));
        EXPECT_TRUE(noModel.connectTo(port));
        EXPECT_TRUE(instrument.connectTo(port));
    };
    const DownloadRunResult result = runDownload(env.services, options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.outcome.records, 14);
    EXPECT_EQ(instrument.received, QStringList({"info", "info", "get 16 -10", "get 6 -10"}));
    EXPECT_EQ(noModel.received, QStringList({"info", "info"}));
    EXPECT_TRUE(silent.readAll().startsWith("info\n"));
    env.services.queue.waitForIdle();
    EXPECT_FALSE(QFile::exists(env.pathOf(QStringLiteral("322-0.txt"))));
    EXPECT_EQ(readFile(env.pathOf(kDataFile)).size(), kStored.size() + 14 * fileLine(3).size());
}

TEST(InstrumentSession, PageAndCliDownloadGiveTheSameRequestsAndRecords) {
    const Played page = playToThePage();
    const Played cli = playToTheCli();

    const QStringList requests{"info", "info", "get 16 -10", "get 6 -10"};
    QByteArray file = kStored;
    for (int slot = 3; slot <= 16; ++slot)
        file += fileLine(slot);
    for (const Played* played : {&page, &cli}) {
        const char* who = played == &page ? "page" : "vesk-cli";
        EXPECT_EQ(played->requests, requests) << who;
        EXPECT_EQ(played->dataFile, QString::fromLatin1(file)) << who;
        EXPECT_EQ(played->outcome ? played->outcome->ending : DownloadOutcome::Failed,
                  DownloadOutcome::Written)
            << who;
        EXPECT_EQ(played->outcome ? played->outcome->records : -1, 14) << who;
        EXPECT_EQ(played->lineFailures, QStringList()) << who;
    }
    EXPECT_EQ(page.requests, cli.requests);
    EXPECT_EQ(page.dataFile, cli.dataFile);
}

} // namespace
