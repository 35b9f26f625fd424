/*
 * Runs one ffmpeg process at a time and turns its output and exit into progress and finished
 * signals. start() wires the handlers, prepares the output and launches ffmpeg on a work path;
 * stdout goes through the progress parser, while stderr is kept for error messages. The ways a run
 * can end meet in done(), which clears m_process, the pointer that also marks a run as active. The
 * written copy is committed only after a normal exit with status 0.
 */
#include "subtitles/ffmpeg_job.h"

#include "subtitles/subtitles_log.h"
#include "subtitles/video_check.h"
#include "subtitles/video_output.h"

#include <QProcess>

#include <algorithm>
#include <unistd.h>

namespace {
// ffmpeg's messages are kept for the error; a runaway log must not fill the memory.
constexpr qsizetype kStderrKept = 64 * 1024;

QString lastLines(const QByteArray& bytes, int count) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    // Lines that held only spaces or a carriage return are empty after trimming; dropping them
    // keeps them out of the count.
    lines.removeAll(QString());
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}
} // namespace

std::optional<double> FfmpegProgress::feed(const QByteArray& bytes) {
    // A read may end in the middle of a line, so the rest waits here: "out_time_us=15" followed by
    // "00000\n" is parsed as 1500000.
    m_pending += bytes;
    std::optional<double> fraction;
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline).trimmed();
        m_pending.remove(0, newline + 1);
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals), value = line.mid(equals + 1);
        // out_time_ms is microseconds too, an old misnomer ffmpeg keeps.
        if (key == "out_time_us" || key == "out_time_ms") {
            bool ok = false;
            const qint64 us = value.toLongLong(&ok);
            // A value that is no number, or a negative one, leaves the last good time in place.
            if (ok && us >= 0)
                m_outUs = us;
        } else if (key == "progress") {
            // With 1500000 us written of a 6000 ms video the fraction is 1500 / 6000 = 0.25.
            // Without a known length it stays 0 until "end". If several blocks arrive at once, the
            // last one's fraction is returned.
            if (value == "end")
                fraction = 1.0;
            else if (m_durationMs > 0)
                fraction = std::clamp(
                    static_cast<double>(m_outUs) / 1000.0 / static_cast<double>(m_durationMs), 0.0, 1.0);
            else
                fraction = 0.0;
        }
    }
    return fraction;
}

FfmpegJob::FfmpegJob(const Kind& kind, QObject* parent) : QObject(parent), m_kind(kind) {}

FfmpegJob::~FfmpegJob() {
    if (m_process) {
        // Disconnected first, so that the kill cannot call handlers on an object being destroyed;
        // the wait lets ffmpeg exit before its output is removed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    // m_output's end removes what ffmpeg wrote.
}

bool FfmpegJob::start(const FfmpegRequest& request) {
    if (m_process)
        return false;
    m_request = request;
    m_output = std::make_unique<VideoOutput>(request.output, request.replace);
    m_stderr.clear();
    m_cancelled = false;
    m_progress.emplace(request.durationMs);
    m_process = new QProcess(this);
    // Its own process group: Ctrl-C in a terminal reaches only us, and we stop ffmpeg and
    // remove its file in that order; ffmpeg on its own would finish a truncated video.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        if (const auto fraction = m_progress->feed(m_process->readAllStandardOutput()))
            emit progress(*fraction);
    });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_stderr += m_process->readAllStandardError();
        if (m_stderr.size() > kStderrKept)
            m_stderr = m_stderr.right(kStderrKept);
    });
    // QProcess sends no finished signal when the program fails to start, so the run must end here;
    // a crash is left to the finished handler.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(BurnResult::Status::Failed,
                 QStringLiteral("cannot run %1: %2").arg(m_request.ffmpeg, m_process->errorString()));
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Picks up what is still unread, so that the error message includes ffmpeg's last words.
        m_stderr += m_process->readAllStandardError();
        qCDebug(lcSubtitles).noquote() << QString::fromLatin1(m_kind.name) + QStringLiteral(": ffmpeg ended")
                                       << status << "with exit status" << exitCode;
        // Tested first, because a killed process would otherwise count as failed.
        if (m_cancelled) {
            done(BurnResult::Status::Cancelled, QString());
        } else if (status != QProcess::NormalExit || exitCode != 0) {
            const QString message = lastLines(m_stderr, 5);
            done(BurnResult::Status::Failed,
                 message.isEmpty() ? QStringLiteral("ffmpeg ended with exit status %1").arg(exitCode)
                                   : message);
        } else if (!m_output->commit(VideoExpectation{m_request.durationMs, m_kind.subtitleStreams},
                                     lastLines(m_stderr, 5), m_request.ffprobe)) {
            // ffmpeg says it finished, yet what it wrote is no whole video (a full disk, for one).
            done(BurnResult::Status::Failed, m_output->error());
        } else {
            done(BurnResult::Status::Done, QString());
        }
    });
    if (!m_output->prepare()) {
        // `finished` comes after start() returns, as for a program that cannot be started.
        QMetaObject::invokeMethod(
            this, [this] { done(BurnResult::Status::Failed, m_output->error()); }, Qt::QueuedConnection);
        return true;
    }
    const QStringList arguments = m_kind.arguments(request, m_output->workPath());
    qCDebug(lcSubtitles).noquote() << QString::fromLatin1(m_kind.name) + QLatin1Char(':') << request.ffmpeg
                                   << arguments.join(QLatin1Char(' '));
    m_process->start(request.ffmpeg, arguments);
    return true;
}

void FfmpegJob::cancel() {
    if (!m_process || m_cancelled)
        return;
    // Set before the kill, because the finished handler reads it to tell a cancelled run from a
    // crash.
    m_cancelled = true;
    m_process->kill();
}

void FfmpegJob::done(BurnResult::Status status, const QString& error) {
    // A run that has already ended is not reported twice.
    if (!m_process)
        return;
    QProcess* process = m_process;
    // Cleared before the signal goes out, so a slot on finished may call start() again. The
    // process may be the sender of the signal being handled, hence deleteLater() instead of
    // delete.
    m_process = nullptr;
    process->disconnect(this);
    process->deleteLater();
    if (status != BurnResult::Status::Done)
        m_output->discard();
    emit finished(
        BurnResult{status, status == BurnResult::Status::Done ? m_request.output : QString(), error});
}
