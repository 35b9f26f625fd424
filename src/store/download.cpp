// The record download: reads the instrument's ring backwards from the newest record, ten
// records a request, until it meets a record the data file already holds or has gone once
// around the ring, then appends the new records, oldest first, to the data file. Its state is
// `talk.command`: beginning with "get" while it runs, "cancel" once read stopped it.
#include "link/parse_number.h"
#include "shell/define.h"
#include "shell/home_state.h"
#include "store/data_files.h"
#include "store/file_work_queue.h"
#include "store/upkeep.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

bool downloadRunning(const QString& command)
{
    return command.startsWith(QLatin1String("get"));
}

// Calls `f` with each line of `text`; a line ends at LF, CR LF or a lone CR, and the
// terminator of the last line gives no empty line after it.
template <class F>
void forEachLine(QStringView text, F&& f)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        f(text.sliced(start, end - start));
        if (end + 1 < n && text[end] == u'\r' && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

QStringView word(const QList<QStringView>& words, qsizetype index)
{
    if (index >= words.size())
        throw ProtocolError(QStringLiteral("record line of %1 words has no word %2").arg(words.size()).arg(index + 1));
    return words[index];
}

// Index and time are compared as signed 64-bit values; a larger hexadecimal number is no
// index or time at all.
qint64 hexWord(const QList<QStringView>& words, qsizetype index)
{
    const quint64 value = parseHex(word(words, index));
    if (value > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        throw ProtocolError(QStringLiteral("hexadecimal number out of range: \"%1\"").arg(words[index]));
    return static_cast<qint64>(value);
}

// The collected lines (newest first) as the data file receives them: oldest first, blank lines
// left out, each ended by a line feed, in UTF-8.
QByteArray oldestFirst(QStringView text, qint64& records)
{
    QByteArray out;
    out.reserve(text.size() + 1);
    records = 0;
    qsizetype end = text.size();
    for (;;) {
        const qsizetype feed = end > 0 ? text.lastIndexOf(u'\n', end - 1) : -1;
        const QStringView line = text.sliced(feed + 1, end - feed - 1);
        if (!line.trimmed().isEmpty()) {
            out += line.toUtf8();
            out += '\n';
            ++records;
        }
        if (feed < 0)
            break;
        end = feed;
    }
    return out;
}

// Time of the last (oldest) collected line, or nullopt when none was collected.
std::optional<qint64> oldestCollected(const QString& downloaded)
{
    const QStringView text = QStringView(downloaded).chopped(downloaded.endsWith(u'\n') ? 1 : 0);
    if (text.isEmpty())
        return std::nullopt;
    const QStringView line = text.sliced(text.lastIndexOf(u'\n') + 1);
    const qsizetype space = line.indexOf(u' ');
    bool ok = false;
    const qint64 t = (space < 0 ? line : line.left(space)).toLongLong(&ok);
    return ok ? std::optional<qint64>(t) : std::nullopt;
}

QString timeText(qint64 t, const Clock& clock)
{
    try {
        return formatLocal(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"), clock);
    } catch (const std::out_of_range&) {
        return QString::number(t);
    }
}

struct AppendJob {
    AppendResult result;
    qint64 records = 0;
};

} // namespace

void MyHomePageState::readData(DownloadDone done)
{
    if (downloadRunning(talk.command)) {
        // Nothing goes to the instrument: the reply still outstanding is dispatched to nothing,
        // and what was collected is never written.
        setState([&] { talk.command = QStringLiteral("cancel"); });
        DownloadOutcome outcome;
        outcome.ending = DownloadOutcome::Cancelled;
        outcome.fileName = dataFileName(device.serialNumber, device.model);
        if (DownloadDone running = std::exchange(m_downloadDone, {}))
            running(outcome);
        if (done)
            done(outcome);
        return;
    }
    const quint64 run = ++m_downloadRun;
    m_downloadDone = std::move(done);
    // "get" at once, so the read button changes its title and a second press during the
    // look-up cancels.
    setState([&] {
        talk.command = QStringLiteral("get");
        talk.nextIndex = device.writeIndex;
        talk.downloaded.clear();
    });
    const qint64 serial = device.serialNumber;
    const qint64 model = device.model;
    const QString folder = dataFolderPath();
    // In the data file's queue, so the look-up never reads half of an append still running
    // from the download before.
    FileWorkQueue::instance().post(
        folder + QLatin1Char('/') + dataFileName(serial, model),
        [folder, serial, model] { return getMyFileInfo(folder, serial, model, QString()); }, this,
        [this, run](const MyFileInfo& info) {
            // Read, read, read pressed quickly: the first look-up may return after the third
            // press started its own; sending for both would put two requests in flight and
            // store the records of one reply twice.
            if (run != m_downloadRun)
                return;
            talk.lastSavedTime = info.lastRecordTime;
            readAgain();
        });
}

void MyHomePageState::readAgain()
{
    if (!downloadRunning(talk.command))
        return;
    qint64 index = talk.nextIndex - 1;
    if (index < 0)
        index = device.capacity - 1;
    sendMessage(QStringLiteral("get %1 -10").arg(index));
}

void MyHomePageState::commandGet(const QString& body)
{
    bool more = true;
    // Why the download ends, for the overwrite warning.
    bool aroundRing = false;
    qint64 stopTime = 0;
    forEachLine(body, [&](QStringView line) {
        const QList<QStringView> words = line.split(u' ');
        const qint64 index = hexWord(words, 0);
        const qint64 time = hexWord(words, 1);
        talk.nextIndex = index;
        if (more && (time <= talk.lastSavedTime || index == device.writeIndex)) {
            more = false;
            aroundRing = time > talk.lastSavedTime;
            stopTime = time;
        }
        if (more)
            saveData(time, word(words, 3).toString());
    });
    if (more) {
        readAgain();
        return;
    }

    DownloadDone done = std::exchange(m_downloadDone, {});
    // Once around the ring without meeting a stored record while the file had one: the ring
    // was overwritten past the file's last record before this download could read it.
    const bool overwritten = aroundRing && talk.lastSavedTime > 0;
    QString warning;
    if (overwritten) {
        // The stop line's own record (in the slot written next) is not stored either.
        const qint64 oldest = oldestCollected(talk.downloaded).value_or(stopTime);
        warning = QStringLiteral("warning: the download went once around the ring without meeting a stored "
                                 "record: records newer than %1 and older than %2 may have been overwritten "
                                 "on the instrument before they could be read")
                      .arg(timeText(talk.lastSavedTime, clock), timeText(oldest, clock));
        log(warning);
    }
    setState([&] { talk.command.clear(); });
    processData([done = std::move(done), overwritten, warning](const DownloadOutcome& written) {
        if (!done)
            return;
        DownloadOutcome outcome = written;
        outcome.overwritten = overwritten;
        outcome.warning = warning;
        done(outcome);
    });
}

void MyHomePageState::saveData(qint64 time, const QString& payload)
{
    talk.downloaded += QString::number(time);
    talk.downloaded += QLatin1Char(' ');
    talk.downloaded += payload;
    talk.downloaded += QLatin1Char('\n');
}

void MyHomePageState::processData(DownloadDone done)
{
    // Taken now: a new download may start at once and empties `downloaded`.
    const QString text = talk.downloaded;
    const QString name = dataFileName(device.serialNumber, device.model);
    DownloadOutcome outcome;
    outcome.fileName = name;
    if (text.isEmpty()) {
        if (done)
            done(outcome);
        return;
    }
    const QString path = dataFolderPath() + QLatin1Char('/') + name;
    // The reversal runs with the append, off the page's thread; `text` shares the page's
    // buffer instead of copying it.
    FileWorkQueue::instance().post(
        path,
        [path, text] {
            AppendJob job;
            const QByteArray bytes = oldestFirst(text, job.records);
            // One write of the lines and their final line feed, then a sync: the file never
            // ends in the middle of a batch, and no empty line stands between batches.
            job.result = job.records > 0 ? appendBytesToDataFile(path, bytes) : AppendResult{true, {}};
            return job;
        },
        this,
        [this, name, done = std::move(done), outcome](const AppendJob& job) mutable {
            if (!job.result.ok) {
                storeConsole(job.result.error);
                outcome.ending = DownloadOutcome::Failed;
                outcome.error = job.result.error;
                if (done)
                    done(outcome);
                return;
            }
            refreshFileList();
            if (name == selectedFile)
                fetchFileContent(name);
            outcome.records = job.records;
            if (done)
                done(outcome);
        });
}
