#include "store/record_download.h"

#include "shell/base64.h"
#include "shell/define.h"
#include "shell/memory.h"
#include "store/data_files.h"
#include "store/file_store.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// Time of the last (oldest) collected line, or nullopt when none was collected.
std::optional<qint64> oldestCollected(const QByteArray& downloaded) {
    const QByteArrayView text = QByteArrayView(downloaded).chopped(downloaded.endsWith('\n') ? 1 : 0);
    if (text.isEmpty())
        return std::nullopt;
    const QByteArrayView line = text.sliced(text.lastIndexOf('\n') + 1);
    const qsizetype space = line.indexOf(' ');
    bool ok = false;
    const qint64 t = (space < 0 ? line : line.first(space)).toLongLong(&ok);
    return ok ? std::optional<qint64>(t) : std::nullopt;
}

QString timeText(qint64 t, const Clock& clock) {
    try {
        return formatLocal(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"), clock);
    } catch (const std::out_of_range&) {
        return QString::number(t);
    }
}

} // namespace

RecordDownload::RecordDownload(TalkClass& talk, const DeviceClass& device, const FileStore& files,
                               const Clock& clock, QObject* parent)
    : QObject(parent), m_talk(talk), m_device(device), m_files(files), m_clock(clock) {}

void RecordDownload::readData(DownloadDone done) {
    if (isRunning(m_talk.command)) {
        // Nothing goes to the instrument: the reply still outstanding is dispatched to nothing,
        // and what was collected is never written.
        m_talk.command = QStringLiteral("cancel");
        const DownloadOutcome outcome = cancel(false);
        if (done)
            done(outcome);
        return;
    }
    const quint64 run = ++m_run;
    m_done = std::move(done);
    // "get" at once, so the read button changes its title and a second press during the
    // look-up cancels.
    m_talk.command = QStringLiteral("get");
    m_talk.nextIndex = m_device.writeIndex;
    m_talk.downloaded.clear();
    m_rejected.clear();
    m_rejectedCount = 0;
    m_collectedCount = 0;
    m_startedAt = m_clock.now();
    emit started();
    m_files.newestRecord(
        m_device.serialNumber, m_device.model, this,
        [this, run](const MyFileInfo& info) {
            // Read, read, read pressed quickly: the first look-up may return after the third press
            // started its own; sending for both would put two requests in flight and store the
            // records of one reply twice.
            if (run != m_run)
                return;
            m_talk.lastSavedTime = info.lastRecordTime;
            readAgain();
        },
        [this, run](const QString& error) {
            // Without the newest stored record the stop is unknown: reading on would store
            // records the file already holds.
            if (run == m_run)
                fail(QStringLiteral("cannot look up the data file's newest record: %1; nothing written")
                         .arg(error));
        });
}

std::optional<qint64> RecordDownload::abandon() {
    if (!isRunning(m_talk.command))
        return std::nullopt;
    // The exchange with the instrument that was asked is over: a half-framed block of it must
    // not mix with the next instrument's reply.
    m_talk.command.clear();
    m_talk.response.clear();
    m_talk.ok = false;
    m_talk.lineCount = 0;
    const DownloadOutcome outcome = cancel(true);
    m_talk.downloaded.clear();
    return outcome.discarded;
}

DownloadOutcome RecordDownload::cancel(bool abandoned) {
    // A look-up still pending for this download must not send its first request.
    ++m_run;
    DownloadOutcome outcome;
    outcome.ending = DownloadOutcome::Cancelled;
    outcome.abandoned = abandoned;
    outcome.fileName = dataFileName(m_device.serialNumber, m_device.model);
    outcome.discarded = m_talk.downloaded.count('\n');
    if (DownloadDone running = std::exchange(m_done, {}))
        running(outcome);
    emit ended(outcome);
    return outcome;
}

void RecordDownload::readAgain() {
    if (!isRunning(m_talk.command))
        return;
    qint64 index = m_talk.nextIndex - 1;
    if (index < 0)
        index = m_device.capacity - 1;
    emit request(QStringLiteral("get %1 -10").arg(index));
}

void RecordDownload::startBlock() {
    m_block = Block{};
}

bool RecordDownload::takeRecord(const RecordReply& reply) {
    m_talk.nextIndex = reply.index;
    if (m_block.more && (reply.time <= m_talk.lastSavedTime || reply.index == m_device.writeIndex)) {
        m_block.more = false;
        m_block.aroundRing = reply.time > m_talk.lastSavedTime;
        m_block.stopTime = reply.time;
    }
    return m_block.more;
}

void RecordDownload::keepRecord(qint64 time, QStringView payload) {
    const QByteArray payloadBytes = payload.toUtf8();
    const bool plausible = time > 0 && time < kLatestPlausibleTime &&
                           base64DecodedSize(std::string_view(payloadBytes.constData(),
                                                              static_cast<size_t>(payloadBytes.size())));
    if (plausible) {
        if (m_talk.downloaded.isEmpty())
            reserveCollected(20 + payloadBytes.size());
        collect(m_talk.downloaded, time, payloadBytes);
        ++m_collectedCount;
    } else {
        // Kept beside the data file rather than dropped: odd records are the user's to judge,
        // but one impossible record in the data file would silence it for the subtitles.
        collect(m_rejected, time, payloadBytes);
        ++m_rejectedCount;
    }
}

void RecordDownload::finishBlock() {
    if (m_block.more && m_device.capacity > 0 && m_collectedCount + m_rejectedCount > m_device.capacity) {
        fail(QStringLiteral("the instrument sent more records than its ring of %1 holds; nothing written")
                 .arg(m_device.capacity));
        return;
    }
    if (m_block.more) {
        readAgain();
        return;
    }

    DownloadDone done = std::exchange(m_done, {});
    // Once around the ring without meeting a stored record while the file had one: the ring
    // was overwritten past the file's last record before this download could read it.
    const bool overwritten = m_block.aroundRing && m_talk.lastSavedTime > 0;
    QString warningText;
    if (overwritten) {
        // The stop line's own record (in the slot written next) is not stored either.
        const qint64 oldest = oldestCollected(m_talk.downloaded).value_or(m_block.stopTime);
        warningText =
            QStringLiteral("warning: the download went once around the ring without meeting a stored "
                           "record: records newer than %1 and older than %2 may have been overwritten "
                           "on the instrument before they could be read")
                .arg(timeText(m_talk.lastSavedTime, m_clock), timeText(oldest, m_clock));
        emit warning(warningText);
    }
    m_talk.command.clear();
    processData([this, done = std::move(done), overwritten, warningText](const DownloadOutcome& written) {
        DownloadOutcome outcome = written;
        outcome.overwritten = overwritten;
        outcome.warning = warningText;
        if (done)
            done(outcome);
        emit ended(outcome);
    });
}

DownloadProgress RecordDownload::progress() const {
    // A read starts below the slot written next and can wrap past slot 0 back up to it.
    return DownloadProgress{m_collectedCount + m_rejectedCount, std::max<qint64>(m_device.capacity - 1, 0),
                            m_startedAt};
}

void RecordDownload::saveData(qint64 time, const QString& payload) {
    collect(m_talk.downloaded, time, payload.toUtf8());
}

void RecordDownload::reserveCollected(qsizetype lineBytes) {
    // The text grows towards the ring's size. Taken at once, with huge pages where the system
    // offers them, its growth costs no copies and not a page fault per 4 KB (which on a virtual
    // machine adds up to a tenth of a large download). Only address space: untouched pages
    // cost nothing, and a ring beyond this bound just grows as usual.
    constexpr qint64 kMaxReserved = qint64(256) << 20;
    const qint64 bytes = std::min(kMaxReserved, std::max<qint64>(m_device.capacity, 0) * lineBytes);
    if (bytes <= m_talk.downloaded.capacity())
        return;
    m_talk.downloaded.reserve(static_cast<qsizetype>(bytes));
    preferHugePages(m_talk.downloaded.data(), static_cast<size_t>(bytes));
}

void RecordDownload::collect(QByteArray& into, qint64 time, QByteArrayView payload) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, time).ptr;
    into.append(digits, end - digits);
    into.append(' ');
    into.append(payload);
    into.append('\n');
}

void RecordDownload::processData(DownloadDone done) {
    // Taken now: a new download may start at once and empties `downloaded`.
    const QByteArray text = m_talk.downloaded;
    const QString name = dataFileName(m_device.serialNumber, m_device.model);
    DownloadOutcome outcome;
    outcome.fileName = name;
    outcome.rejected = m_rejectedCount;
    if (text.isEmpty()) {
        writeRejected(outcome, std::move(done));
        return;
    }
    m_files.appendRecords(
        name, text, this,
        [this, name, done = std::move(done), outcome](const AppendedRecords& appended) mutable {
            if (!appended.result.ok) {
                outcome.ending = DownloadOutcome::Failed;
                outcome.error = appended.result.error;
                outcome.discarded = appended.records;
                if (done)
                    done(outcome);
                return;
            }
            outcome.records = appended.records;
            outcome.cutBytes = appended.result.cutBytes;
            outcome.cutText = appended.result.cutText;
            emit this->appended(name);
            writeRejected(outcome, std::move(done));
        });
}

void RecordDownload::writeRejected(DownloadOutcome outcome, DownloadDone done) {
    const QByteArray rejected = std::exchange(m_rejected, QByteArray());
    if (rejected.isEmpty()) {
        if (done)
            done(outcome);
        return;
    }
    outcome.rejectedFile = outcome.fileName + QStringLiteral(".rejected");
    m_files.appendRecords(outcome.rejectedFile, rejected, this,
                          [done = std::move(done), outcome](const AppendedRecords& appended) mutable {
                              if (!appended.result.ok) {
                                  // The data went in; only the side file failed. Say so, keep Written.
                                  outcome.error = appended.result.error;
                              }
                              if (done)
                                  done(outcome);
                          });
}

bool RecordDownload::guardBlock() {
    if (!isRunning(m_talk.command))
        return false;
    if (m_talk.lineCount <= kMaxBlockLines + 1 && m_talk.response.size() < kMaxBlockChars)
        return false;
    fail(QStringLiteral(
             "the instrument's reply block is longer than %1 lines or %2 characters; nothing written")
             .arg(kMaxBlockLines)
             .arg(kMaxBlockChars));
    return true;
}

void RecordDownload::fail(const QString& reason) {
    DownloadOutcome outcome;
    outcome.ending = DownloadOutcome::Failed;
    outcome.error = reason;
    outcome.instrumentFault = true;
    outcome.fileName = dataFileName(m_device.serialNumber, m_device.model);
    outcome.discarded = m_talk.downloaded.count('\n') + m_rejectedCount;
    // Idle at once: what is still on its way is dispatched to nothing, and nothing is written.
    m_talk.command.clear();
    m_talk.downloaded.clear();
    m_rejected.clear();
    emit failed(reason);
    if (DownloadDone done = std::exchange(m_done, {}))
        done(outcome);
    emit ended(outcome);
}
